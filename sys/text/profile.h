#pragma once
// Reader and writer of INI-format ("private profile") files: "[section]" lines, each followed by
// "key=value" lines.
//
// | behaviour                          | rule                                                    |
// |------------------------------------|---------------------------------------------------------|
// | section and key names              | match ignoring ASCII letter case                        |
// | blanks (space, tab)                | ignored around section names, keys and values           |
// | one pair of enclosing quotes       | " or ', removed on reading                              |
// | lines that are not keys            | without "=", starting with ";" or "#", or before the    |
// |                                    | first section: never read, kept as they are             |
// | duplicate sections or keys         | the first one is read and written; later ones are kept  |
// | line ends, byte-order mark         | LF and CRLF read; a UTF-8 BOM is skipped and kept       |
// | missing file, section or key       | the caller's default; reading creates nothing           |
// | text longer than the buffer        | cut to buffer size less one byte, whole characters; the |
// |                                    | default too; a NUL in the file ends the value           |
// | integer                            | blanks, sign, decimal digits up to the first other byte;|
// |                                    | no digits 0; clamped to 32 bits; empty value: default   |
// | writing a key                      | replaces its line by "key=value" (the key's spelling    |
// |                                    | kept), or adds it after the section's last key, or adds |
// |                                    | the section at the end after a blank line, or the file  |
// | empty value                        | written as "key=" and kept                              |
// | other lines                        | kept byte for byte, in their order                      |
// | line ends of a write               | those of the file's first line; LF for a new file       |
// | file that is not UTF-8             | read as CP932, bytes that are not CP932 as U+FFFD; a    |
// |                                    | write stores its line in CP932 and keeps every other    |
// |                                    | byte; refused when CP932 cannot hold the line or the    |
// |                                    | file is not CP932 either                                |
// | names or value that would not read | refused: line breaks or NUL anywhere, bytes that are    |
// | back as the same key               | not UTF-8, "]" in a section, a key that is empty, holds |
// |                                    | "=" or starts with [ ; or #                             |
// | write                              | under an exclusive lock, so concurrent writers lose     |
// |                                    | nothing; replaced as sys/files/file_io.h does, permission bits   |
// |                                    | and symbolic links kept, leftovers of writers that died |
// |                                    | removed; a file without any write permission is never   |
// |                                    | replaced; on failure false and the old file is whole    |

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kestrum::sys {

// A file's text parsed once, by the rules above: every read answers from memory.
class ProfileText {
 public:
  // A missing file: every read gives its default.
  ProfileText() = default;
  // The text of a file, its bytes as stored.
  explicit ProfileText(std::string_view bytes);
  // The file at path as it is now; a missing or unreadable file reads as missing.
  static ProfileText Load(const std::string& path);

  // The value of section/key, or def; at most buffer_size - 1 bytes.
  std::string ReadString(std::string_view section, std::string_view key, std::string_view def,
                         std::size_t buffer_size) const;
  // The value of section/key as a decimal integer, or def when the key is missing or empty.
  std::int32_t ReadInt(std::string_view section, std::string_view key, std::int32_t def) const;

 private:
  std::optional<std::string_view> LookUp(std::string_view section, std::string_view key) const;

  // Section and key names folded to ASCII lower case; values unquoted, cut at a NUL.
  std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> sections_;
};

// The value of section/key, or def; at most buffer_size - 1 bytes.
std::string ReadProfileString(std::string_view section, std::string_view key, std::string_view def,
                              std::size_t buffer_size, const std::string& path);
// The value of section/key as a decimal integer, or def when the key is missing or empty.
std::int32_t ReadProfileInt(std::string_view section, std::string_view key, std::int32_t def,
                            const std::string& path);
// Sets section/key to value; false when the file could not be written (callers may ignore it).
// When written and text_after is given, it gets the file's whole text as the write left it.
bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        const std::string& path, std::string* text_after = nullptr);

}  // namespace kestrum::sys
