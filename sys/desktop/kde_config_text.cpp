#include "sys/desktop/kde_config_text.h"

#include <algorithm>
#include <vector>

namespace kestrum::sys {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view TrimLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return TrimBlanks(line);
}

// The group named by a "[group]" line, or nullopt for other lines.
std::optional<std::string_view> GroupOf(std::string_view line) {
  line = TrimLine(line);
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  return line.substr(1, line.size() - 2);
}

// The key of a "key=value" line, or empty.
std::string_view KeyOf(std::string_view line) {
  line = TrimLine(line);
  const std::size_t equals = line.find('=');
  if (line.empty() || line.front() == '#' || equals == std::string_view::npos) return {};
  return TrimBlanks(line.substr(0, equals));
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A value as KDE writes it: backslash escapes for the control characters and the
// backslash, and "\\s" for a space at either end, which KDE's reader would trim.
std::string KdeEscape(std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    } else if (c == ' ' && (i == 0 || i + 1 == value.size())) {
      out += "\\s";
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A value's text after "=" as KDE reads it: blanks at either end trimmed, then the
// escapes decoded. "\\;" and "\\," stay as they are, for KDE's list reader; a bad
// escape is read as KDE reads it.
std::string KdeUnescape(std::string_view text) {
  text = TrimBlanks(text);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) break;  // a backslash at the end is dropped
    switch (text[i]) {
      case 's': out += ' '; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      case ';':
      case ',':
        out += '\\';
        out += text[i];
        break;
      case 'x': {
        const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
          out += 'x';
          i = std::min(i + 2, text.size() - 1);
          break;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default: out += '\\'; break;
    }
  }
  return out;
}

}  // namespace

std::map<std::string, std::string> KdeGroupEntries(std::string_view text, std::string_view group) {
  std::map<std::string, std::string> entries;
  bool inside = false;
  for (std::string_view line : Lines(text)) {
    if (const auto name = GroupOf(line)) {
      inside = *name == group;
      continue;
    }
    const std::string_view key = KeyOf(line);
    if (!inside || key.empty()) continue;
    // A group can be there twice: KDE joins them, a later key winning.
    const std::string_view trimmed = TrimLine(line);
    entries.insert_or_assign(std::string(key), KdeUnescape(trimmed.substr(trimmed.find('=') + 1)));
  }
  return entries;
}

std::string EditKdeGroup(std::string_view text, std::string_view group,
                         const std::map<std::string, std::optional<std::string>>& entries) {
  const std::vector<std::string_view> lines = Lines(text);
  // Every line of the key is changed, in each occurrence of the group, so that KDE
  // reads the value whichever it reads last; keys not there yet go to the last one.
  std::size_t last_group = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (const auto name = GroupOf(lines[i]); name && *name == group) last_group = i;
  }
  std::map<std::string, std::optional<std::string>> missing = entries;
  const auto entry_line = [](const std::string& key, const std::string& value) {
    return key + "=" + KdeEscape(value) + "\n";
  };
  const auto missing_lines = [&missing, &entry_line] {
    std::string added;
    for (const auto& [key, value] : missing) {
      if (value) added += entry_line(key, *value);
    }
    missing.clear();
    return added;
  };

  std::string out;
  bool inside = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (const auto name = GroupOf(line)) {
      if (inside && i > last_group) out += missing_lines();
      inside = *name == group;
      out += std::string(line) + "\n";
      continue;
    }
    if (inside) {
      const auto it = entries.find(std::string(KeyOf(line)));
      if (it != entries.end()) {
        if (it->second) out += entry_line(it->first, *it->second);
        missing.erase(it->first);
        continue;
      }
    }
    out += std::string(line) + "\n";
  }
  if (last_group == lines.size()) {
    const std::string added = missing_lines();
    if (!added.empty()) {
      if (!out.empty()) out += "\n";
      out += "[" + std::string(group) + "]\n" + added;
    }
  } else {
    out += missing_lines();
  }
  return out;
}

}  // namespace kestrum::sys
