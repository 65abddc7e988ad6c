#pragma once
// Hive file text for fixtures, written section by section as the program writes it:
//
//   HiveFileText().Key(kInternetSettings, "\"EnableAutodial\"=hex:00,00,00,00\n").Key("RemoteAccess")
//
// gives the header line and a blank line, then per key "[HKEY_CURRENT_USER\<path>]", its
// value lines as given and a blank line (none after a KeyWithoutBlankLine).

#include <string>
#include <string_view>

namespace kestrum::test {

// The first line of a hive file and the blank line after it.
inline constexpr const char* kHiveHeader = "Windows Registry Editor Version 5.00\n\n";

// The line that opens the section of the key at path below HKEY_CURRENT_USER.
std::string SectionLine(std::string_view path);

class HiveFileText {
 public:
  // A section: value_lines is zero or more lines, each ending in a line feed.
  HiveFileText& Key(std::string_view path, std::string_view value_lines = "");
  // A section as a hand-written file may hold it, with no blank line after it.
  HiveFileText& KeyWithoutBlankLine(std::string_view path, std::string_view value_lines = "");
  // Lines as they are, for what a section does not hold (a comment, a broken line).
  HiveFileText& Lines(std::string_view lines);

  const std::string& str() const { return text_; }
  operator const std::string&() const { return text_; }

 private:
  std::string text_ = kHiveHeader;
};

}  // namespace kestrum::test
