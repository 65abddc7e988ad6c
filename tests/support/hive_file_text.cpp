/*
 * Builds hive file text for fixtures by appending to one string that starts with the header. Key
 * adds a section line, the value lines and a blank line. KeyWithoutBlankLine leaves out the blank
 * line, and Lines appends text as given.
 */
#include "tests/support/hive_file_text.h"

namespace kestrum::test {

// Path "Software\\X" gives "[HKEY_CURRENT_USER\\Software\\X]" and a line feed.
std::string SectionLine(std::string_view path) { return "[HKEY_CURRENT_USER\\" + std::string(path) + "]\n"; }

HiveFileText& HiveFileText::Key(std::string_view path, std::string_view value_lines) {
  KeyWithoutBlankLine(path, value_lines);
  text_ += '\n';
  return *this;
}

HiveFileText& HiveFileText::KeyWithoutBlankLine(std::string_view path, std::string_view value_lines) {
  text_ += SectionLine(path);
  text_ += value_lines;
  return *this;
}

HiveFileText& HiveFileText::Lines(std::string_view lines) {
  text_ += lines;
  return *this;
}

}  // namespace kestrum::test
