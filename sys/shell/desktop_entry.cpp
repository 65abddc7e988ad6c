/*
 * Turns a DesktopEntry into the text of a Desktop Entry file and writes it. FormatExec first
 * checks each argument for control characters and for UTF-8. It then quotes each argument where
 * needed, doubles its percent signs, joins the arguments with blanks and escapes the whole line.
 * FormatDesktopEntry checks every text field, then builds the file with only the keys that are not
 * empty. WriteDesktopEntry replaces the file and turns a system_error into false.
 */
#include "sys/shell/desktop_entry.h"

#include <system_error>

#include "sys/files/file_io.h"
#include "sys/text/text.h"

namespace kestrum::sys {

namespace {

constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
constexpr std::string_view kEscapedInQuotes = "\"`$\\";

// Control characters have no place in a one-line value, and a desktop file is UTF-8.
bool IsWritableText(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return IsValidUtf8(text);
}

std::string QuoteArgument(std::string_view argument) {
  std::string out;
  // An empty argument is quoted too, so that "" still stands as an argument of its own.
  if (!argument.empty() && argument.find_first_of(kReserved) == std::string_view::npos) {
    out = argument;
  } else {
    out = "\"";
    for (const char c : argument) {
      if (kEscapedInQuotes.find(c) != std::string_view::npos) out += '\\';
      out += c;
    }
    out += '"';
  }
  // Percent doubling runs after quoting, on quoted and bare text alike: a%b is written a%%b.
  std::string with_percent;
  for (const char c : out) {
    with_percent += c;
    if (c == '%') with_percent += '%';
  }
  return with_percent;
}

// The escapes of a string value. Blanks at either end are written \s so that a
// reader that trims values keeps them.
std::string EscapeString(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      out += "\\\\";
    } else if (text[i] == ' ' && (i == 0 || i + 1 == text.size())) {
      out += "\\s";
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> FormatExec(const std::vector<std::string>& argv) {
  if (argv.empty() || argv.front().empty() || argv.front().find('=') != std::string::npos) return std::nullopt;
  std::string line;
  for (const std::string& argument : argv) {
    if (!IsWritableText(argument)) return std::nullopt;
    if (!line.empty()) line += ' ';
    line += QuoteArgument(argument);
  }
  // Backslash doubling runs last, over the quoted line: the argument a"b is quoted as "a\"b", then
  // written "a\\"b".
  return EscapeString(line);
}

std::optional<std::string> FormatDesktopEntry(const DesktopEntry& entry) {
  const auto exec = FormatExec(entry.exec);
  if (!exec || entry.name.empty()) return std::nullopt;
  for (const std::string* text :
       {&entry.name, &entry.path, &entry.icon, &entry.try_exec, &entry.categories, &entry.startup_wm_class}) {
    // The optional fields are checked even when empty; an empty field passes and is then left out
    // of the file.
    if (!IsWritableText(*text)) return std::nullopt;
  }
  std::string file = "[Desktop Entry]\nType=Application\n";
  file += "Name=" + EscapeString(entry.name) + "\n";
  file += "Exec=" + *exec + "\n";
  if (!entry.try_exec.empty()) file += "TryExec=" + EscapeString(entry.try_exec) + "\n";
  if (!entry.path.empty()) file += "Path=" + EscapeString(entry.path) + "\n";
  if (!entry.icon.empty()) file += "Icon=" + EscapeString(entry.icon) + "\n";
  if (!entry.categories.empty()) file += "Categories=" + EscapeString(entry.categories) + "\n";
  if (!entry.startup_wm_class.empty()) file += "StartupWMClass=" + EscapeString(entry.startup_wm_class) + "\n";
  return file;
}

bool WriteDesktopEntry(const std::string& file, const DesktopEntry& entry) {
  const auto text = FormatDesktopEntry(entry);
  if (!text || file.empty()) return false;
  try {
    // Executable, as desktops want of a launcher they trust; the umask has its say, as with cp.
    ReplaceFile(ReplacementTarget(file), FileMode::New(0777), *text);
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace kestrum::sys
