/*
 * Writes shortcuts as Desktop Entry files and reads Exec values back. FormatExec quotes each
 * argument, doubles every percent sign and then applies the string escapes. ParseExec undoes these
 * steps in reverse order and rejects malformed quoting, unknown escapes, reserved characters
 * outside quotes and field codes. CreateShortcut derives the entry's name, program, TryExec,
 * working folder and icon. FormatDesktopEntry checks and lays out the keys, and WriteDesktopEntry
 * replaces the file with executable bits.
 */
#include "sys/desktop_entry.h"

#include <system_error>

#include "sys/file_io.h"
#include "sys/text.h"

namespace kestrum::sys {

namespace {

// Any of these puts an argument in double quotes. ParseExec refuses them in an unquoted argument.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
// Inside quotes these four, and only these, take a backslash. ParseExec refuses a backslash before
// any other character.
constexpr std::string_view kEscapedInQuotes = "\"`$\\";
constexpr const char* kEnv = "/usr/bin/env";

// Control characters have no place in a one-line value, and a desktop file is UTF-8.
bool IsWritableText(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Tab and newline fall below 0x20 too, so nothing can break the one-line value.
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return IsValidUtf8(text);
}

// Quoting comes before percent doubling, so a % inside quotes is doubled as well: a%b c becomes
// "a%%b c", quotes included. An empty argument becomes "" so it still counts as an argument.
std::string QuoteArgument(std::string_view argument) {
  std::string out;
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

// A trailing lone backslash or an unknown escape makes the whole value nullopt instead of letting
// the backslash through.
std::optional<std::string> UnescapeString(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: return std::nullopt;
    }
  }
  return out;
}

// %% is a literal percent sign; every other field code is refused.
std::optional<std::string> ExpandPercent(std::string_view argument) {
  std::string out;
  for (std::size_t i = 0; i < argument.size(); ++i) {
    if (argument[i] == '%') {
      if (i + 1 == argument.size() || argument[i + 1] != '%') return std::nullopt;
      ++i;
    }
    out += argument[i];
  }
  return out;
}

std::string LinkName(std::string_view link_path) {
  // For a bare name rfind gives npos, and npos + 1 wraps to 0, so the whole string is the name.
  std::string_view name = link_path.substr(link_path.rfind('/') + 1);
  for (const std::string_view extension : {std::string_view(".lnk"), std::string_view(".desktop")}) {
    // The test is strictly greater, so a file named just ".desktop" keeps that as its name rather
    // than ending up empty.
    if (name.size() > extension.size() && name.substr(name.size() - extension.size()) == extension) {
      name.remove_suffix(extension.size());
      break;
    }
  }
  return std::string(name);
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
  return EscapeString(line);
}

// Blanks between arguments may come in runs and are skipped. A quoted argument may hold blanks and
// reserved characters. A value that yields no argument at all is nullopt.
std::optional<std::vector<std::string>> ParseExec(std::string_view value) {
  const auto line = UnescapeString(value);
  if (!line) return std::nullopt;
  std::vector<std::string> argv;
  std::size_t i = 0;
  while (true) {
    while (i < line->size() && (*line)[i] == ' ') ++i;
    if (i == line->size()) break;
    std::string argument;
    if ((*line)[i] == '"') {
      for (++i;; ++i) {
        if (i == line->size()) return std::nullopt;  // the quote is never closed
        const char c = (*line)[i];
        if (c == '"') break;
        if (c == '\\') {
          if (i + 1 == line->size() || kEscapedInQuotes.find((*line)[i + 1]) == std::string_view::npos) {
            return std::nullopt;
          }
          ++i;
        }
        argument += (*line)[i];
      }
      ++i;
      // Arguments are quoted in whole: the closing quote ends the argument.
      if (i < line->size() && (*line)[i] != ' ') return std::nullopt;
    } else {
      for (; i < line->size() && (*line)[i] != ' '; ++i) {
        if (kReserved.find((*line)[i]) != std::string_view::npos) return std::nullopt;
        argument += (*line)[i];
      }
    }
    const auto expanded = ExpandPercent(argument);
    if (!expanded) return std::nullopt;
    argv.push_back(*expanded);
  }
  if (argv.empty()) return std::nullopt;
  return argv;
}

std::optional<std::string> FormatDesktopEntry(const DesktopEntry& entry) {
  const auto exec = FormatExec(entry.exec);
  // Name is the only required text. Every other field is checked here but written only when
  // non-empty.
  if (!exec || entry.name.empty()) return std::nullopt;
  for (const std::string* text :
       {&entry.name, &entry.path, &entry.icon, &entry.try_exec, &entry.categories, &entry.startup_wm_class}) {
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

std::string ShortcutFilePath(std::string_view link_path) {
  std::string path(link_path);
  constexpr std::string_view kLnk = ".lnk";
  constexpr std::string_view kDesktop = ".desktop";
  // Only a .lnk suffix is swapped. A path already ending in .desktop is returned as is, and any
  // other gets .desktop appended: Name.lnk → Name.desktop, Name → Name.desktop.
  if (path.size() >= kLnk.size() && std::string_view(path).substr(path.size() - kLnk.size()) == kLnk) {
    path.resize(path.size() - kLnk.size());
  } else if (path.size() >= kDesktop.size() &&
             std::string_view(path).substr(path.size() - kDesktop.size()) == kDesktop) {
    return path;
  }
  return path + std::string(kDesktop);
}

std::string TargetFolder(std::string_view target) {
  const std::size_t slash = target.rfind('/');
  if (slash == std::string_view::npos) return {};
  std::string folder(target.substr(0, slash + 1));
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string IconFileFor(std::string_view program, int index) {
  const std::string folder = TargetFolder(program);
  const std::string_view name = program.substr(program.rfind('/') + 1);
  // The three cases put exactly one slash before icons. "/opt/k/Kestrum" with index 2 gives
  // "/opt/k/icons/kestrum-2.svg", "/Kestrum" gives "/icons/…", and a bare name gives the relative
  // "icons/…".
  const std::string icons = folder.empty() ? "icons/" : folder == "/" ? "/icons/" : folder + "/icons/";
  return icons + AsciiLower(name) + "-" + std::to_string(index) + ".svg";
}

bool CreateShortcut(const Shortcut& shortcut) {
  if (shortcut.link_path.empty() || shortcut.target.empty()) return false;
  // No launcher may be handed a program whose name holds "=", not even through env below.
  if (shortcut.target.find('=') != std::string::npos) return false;
  DesktopEntry entry;
  entry.name = LinkName(shortcut.link_path);
  // GLib looks for the program before it reads %% as %, so it would never find a
  // program whose path holds a percent sign: such a program is started through env.
  if (shortcut.target.find('%') != std::string::npos) entry.exec.push_back(kEnv);
  entry.exec.push_back(shortcut.target);
  entry.try_exec = shortcut.target;
  entry.exec.insert(entry.exec.end(), shortcut.arguments.begin(), shortcut.arguments.end());
  // Only nullopt falls back to the target's folder. An explicit empty directory stays empty, so no
  // Path= line is written, and a bare target name also gives an empty folder.
  entry.path = shortcut.working_directory.value_or(TargetFolder(shortcut.target));
  // icon_index counts only together with icon_file. Without a file, the target's icon 0 is used
  // whatever the index.
  entry.icon = shortcut.icon_file ? IconFileFor(*shortcut.icon_file, shortcut.icon_index)
                                  : IconFileFor(shortcut.target, 0);
  entry.categories = shortcut.categories;
  entry.startup_wm_class = shortcut.startup_wm_class;
  return WriteDesktopEntry(ShortcutFilePath(shortcut.link_path), entry);
}

}  // namespace kestrum::sys
