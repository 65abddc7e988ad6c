#pragma once
// Reader and writer of INI-format ("private profile") files.
//
// | behaviour                          | rule                                               |
// |------------------------------------|----------------------------------------------------|
// | section and key names              | match ignoring ASCII letter case                   |
// | blanks around keys and values      | ignored                                            |
// | one pair of enclosing quotes       | removed on reading                                 |
// | missing file, section or key       | the caller's default; reading creates nothing      |
// | text longer than the buffer        | cut to buffer size less one byte, whole characters |
// | writing a key                      | replaces its value, or adds key, section and file  |
// | empty value                        | written as "key=" and kept                         |
// | other lines                        | kept, in their order                               |
// | file that is not UTF-8             | read as CP932; every write stores UTF-8            |
// | write                              | replaces the file atomically; failures are silent  |

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrum::sys {

// The value of section/key, or def; at most buffer_size - 1 bytes.
std::string ReadProfileString(std::string_view section, std::string_view key, std::string_view def,
                              std::size_t buffer_size, const std::string& path);
// The value of section/key as a decimal integer, or def when the key is missing or empty.
std::int32_t ReadProfileInt(std::string_view section, std::string_view key, std::int32_t def,
                            const std::string& path);
// Sets section/key to value; false when the file could not be written (callers may ignore it).
bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        const std::string& path);

}  // namespace kestrum::sys
