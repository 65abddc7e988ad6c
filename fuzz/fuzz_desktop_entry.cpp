// Shortcut files: the input is a target path, a working folder and arguments,
// separated by 0x1F bytes. The Desktop Entry written for them, read back the way
// launchers read it, must start exactly that program with exactly those arguments
// (through /usr/bin/env for a target holding "%") in that folder; or the shortcut
// is refused for a documented reason and no file is left.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "sys/shell/shortcut.h"
#include "sys/text/text.h"
#include "tests/support/exec_value.h"

namespace {

namespace fs = std::filesystem;
using kestrum::fuzz::Quoted;
using Argv = std::vector<std::string>;

constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// The escapes every string value may hold.
std::optional<std::string> UnescapeValue(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      out += value[i];
      continue;
    }
    if (++i == value.size()) return std::nullopt;
    switch (value[i]) {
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

// "%%" is a percent sign; any other field code would be replaced by a launcher.
std::optional<std::string> ExpandFieldCodes(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && (i + 1 == text.size() || text[++i] != '%')) return std::nullopt;
    out += text[i];
  }
  return out;
}

// The Exec rules as the Desktop Entry Specification words them: string escapes,
// then quoting undone argument by argument, then field codes.
std::optional<Argv> SpecificationArgv(std::string_view exec) {
  const auto line = UnescapeValue(exec);
  if (!line) return std::nullopt;
  Argv argv;
  std::size_t i = 0;
  for (;;) {
    while (i < line->size() && (*line)[i] == ' ') ++i;
    if (i == line->size()) break;
    std::string argument;
    if ((*line)[i] == '"') {
      for (++i; i < line->size() && (*line)[i] != '"'; ++i) {
        if ((*line)[i] == '\\') {
          if (++i == line->size() || std::string_view("\"`$\\").find((*line)[i]) == std::string_view::npos) {
            return std::nullopt;
          }
        }
        argument += (*line)[i];
      }
      if (i == line->size()) return std::nullopt;
      ++i;
      if (i < line->size() && (*line)[i] != ' ') return std::nullopt;  // quoted in whole
    } else {
      for (; i < line->size() && (*line)[i] != ' '; ++i) {
        if (kReserved.find((*line)[i]) != std::string_view::npos) return std::nullopt;
        argument += (*line)[i];
      }
    }
    const auto expanded = ExpandFieldCodes(argument);
    if (!expanded) return std::nullopt;
    argv.push_back(*expanded);
  }
  return argv;
}

// The way GLib launches: string escapes, then field codes over the whole line, then
// the line split like a POSIX shell's words (no expansions; an operator character
// outside quotes would be the shell's, so it is an error here).
std::optional<Argv> ShellArgv(std::string_view exec) {
  const auto unescaped = UnescapeValue(exec);
  if (!unescaped) return std::nullopt;
  const auto line = ExpandFieldCodes(*unescaped);
  if (!line) return std::nullopt;
  Argv argv;
  std::optional<std::string> word;
  for (std::size_t i = 0; i < line->size(); ++i) {
    const char c = (*line)[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (word) argv.push_back(*word);
      word.reset();
    } else if (c == '#' && !word) {
      break;  // a comment
    } else if (c == '\'') {
      const std::size_t close = line->find('\'', i + 1);
      if (close == std::string::npos) return std::nullopt;
      word = word.value_or("") + line->substr(i + 1, close - i - 1);
      i = close;
    } else if (c == '"') {
      std::string part;
      for (++i; i < line->size() && (*line)[i] != '"'; ++i) {
        if ((*line)[i] == '\\' && i + 1 < line->size() && std::string_view("\"`$\\\n").find((*line)[i + 1]) != std::string_view::npos) {
          ++i;
        } else if ((*line)[i] == '$' || (*line)[i] == '`') {
          return std::nullopt;  // an expansion
        }
        part += (*line)[i];
      }
      if (i == line->size()) return std::nullopt;
      word = word.value_or("") + part;
    } else if (c == '\\') {
      if (++i == line->size()) return std::nullopt;
      word = word.value_or("") + (*line)[i];
    } else if (std::string_view("|&;<>()$`*?~").find(c) != std::string_view::npos) {
      return std::nullopt;
    } else {
      word = word.value_or("") + c;
    }
  }
  if (word) argv.push_back(*word);
  return argv;
}

// Whether the header's rules let this shortcut be refused.
bool MayBeRefused(const std::string& target, const std::optional<std::string>& folder, const Argv& arguments) {
  const auto unwritable = [](std::string_view text) {
    for (const char c : text) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    }
    return !kestrum::sys::IsValidUtf8(text);
  };
  if (target.empty() || target.find('=') != std::string::npos || unwritable(target)) return true;
  if (folder && unwritable(*folder)) return true;
  for (const std::string& argument : arguments) {
    if (unwritable(argument)) return true;
  }
  return false;
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> fields;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (;;) {
    const std::size_t separator = input.find(kestrum::fuzz::kFieldSeparator);
    fields.emplace_back(input.substr(0, separator));
    if (separator == std::string_view::npos) break;
    input.remove_prefix(separator + 1);
  }
  kestrum::sys::Shortcut shortcut;
  shortcut.target = fields[0];
  shortcut.icon = shortcut.target + ".svg";
  if (fields.size() > 1) shortcut.working_directory = fields[1];
  if (fields.size() > 2) shortcut.arguments.assign(fields.begin() + 2, fields.end());

  const fs::path& dir = kestrum::fuzz::ScratchDir();
  shortcut.link_path = (dir / "Kestrum.lnk").string();
  const fs::path file = dir / "Kestrum.desktop";
  std::error_code ignored;
  fs::remove(file, ignored);

  std::string what = "target " + Quoted(shortcut.target) + " folder " +
                     (shortcut.working_directory ? Quoted(*shortcut.working_directory) : "(none)") + " arguments";
  for (const std::string& argument : shortcut.arguments) what += " " + Quoted(argument);

  if (!kestrum::sys::CreateShortcut(shortcut)) {
    KESTRUM_FUZZ_CHECK(MayBeRefused(shortcut.target, shortcut.working_directory, shortcut.arguments),
                       "refused without a reason: " + what);
    KESTRUM_FUZZ_CHECK(fs::is_empty(dir), "a refused shortcut left a file: " + what);
    return 0;
  }
  const std::string text = ReadBytes(file);
  what += "\nfile " + Quoted(text);
  KESTRUM_FUZZ_CHECK(kestrum::sys::IsValidUtf8(text), what);
  struct stat st {};
  KESTRUM_FUZZ_CHECK(::stat(file.c_str(), &st) == 0 && (st.st_mode & 07777) == 0755, what);

  // One group, each key once, no line that is not a key.
  KESTRUM_FUZZ_CHECK(text.starts_with("[Desktop Entry]\n") && text.ends_with("\n"), what);
  std::map<std::string, std::string> keys;
  std::istringstream lines(text.substr(text.find('\n') + 1));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t equals = line.find('=');
    KESTRUM_FUZZ_CHECK(equals != std::string::npos && equals > 0, what);
    for (const char c : line) KESTRUM_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, what);
    KESTRUM_FUZZ_CHECK(keys.emplace(line.substr(0, equals), line.substr(equals + 1)).second, what);
  }
  KESTRUM_FUZZ_CHECK(keys["Type"] == "Application", what);
  KESTRUM_FUZZ_CHECK(keys["Name"] == "Kestrum", what);
  KESTRUM_FUZZ_CHECK(UnescapeValue(keys["Icon"]) == shortcut.icon, what);

  Argv expected;
  if (shortcut.target.find('%') != std::string::npos) expected.push_back("/usr/bin/env");
  expected.push_back(shortcut.target);
  expected.insert(expected.end(), shortcut.arguments.begin(), shortcut.arguments.end());
  const std::string& exec = keys["Exec"];
  const auto by_specification = SpecificationArgv(exec);
  KESTRUM_FUZZ_CHECK(by_specification == expected, what);
  const auto by_shell = ShellArgv(exec);
  KESTRUM_FUZZ_CHECK(by_shell == expected, what);
  KESTRUM_FUZZ_CHECK(kestrum::test::ParseExec(exec) == expected, what);

  const std::string folder = shortcut.working_directory.value_or(kestrum::sys::TargetFolder(shortcut.target));
  if (folder.empty()) {
    KESTRUM_FUZZ_CHECK(keys.count("Path") == 0, what);
  } else {
    KESTRUM_FUZZ_CHECK(keys.count("Path") == 1 && UnescapeValue(keys["Path"]) == folder, what);
  }
  return 0;
}
