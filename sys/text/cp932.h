#pragma once
// Conversion between CP932 text (settings files brought over from Japanese Windows) and UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace kestrum::sys {

// The UTF-8 form of CP932 bytes, or nothing when the bytes are not valid CP932.
std::optional<std::string> Cp932ToUtf8(std::string_view bytes);
// The UTF-8 form of CP932 bytes; each byte that starts no valid CP932 character becomes U+FFFD.
std::string Cp932ToUtf8Lossy(std::string_view bytes);
// The CP932 form of UTF-8 text, or nothing when CP932 cannot hold it.
std::optional<std::string> Utf8ToCp932(std::string_view text);

}  // namespace kestrum::sys
