#include "tests/support/exec_value.h"

namespace kestrum::test {

namespace {

// The characters the Desktop Entry rules reserve outside quotes, and those that take
// a backslash inside them; spelled out here, not taken from the writer, so that a
// slip in the writer's lists shows up as a failed round trip.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
constexpr std::string_view kEscapedInQuotes = "\"`$\\";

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

}  // namespace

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

}  // namespace kestrum::test
