#pragma once
// Byte-string helpers shared by every layer. All text is UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrum::sys {

// Removes every byte of value 0x20 or less from both ends.
std::string_view TrimControl(std::string_view text);
// Removes blanks (space, tab) from both ends.
std::string_view TrimBlanks(std::string_view text);
// Lower-cases ASCII letters only; other bytes stay as they are.
std::string AsciiLower(std::string_view text);
// Upper-cases ASCII letters only; other bytes stay as they are.
std::string AsciiUpper(std::string_view text);
// Compares ignoring the case of ASCII letters.
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);
// The longest prefix of at most max_bytes bytes that does not split a UTF-8
// character (bytes that are not UTF-8 count as characters of their own).
std::string_view CutUtf8(std::string_view text, std::size_t max_bytes);
// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

}  // namespace kestrum::sys
