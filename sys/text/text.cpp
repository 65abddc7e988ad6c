/*
 * Byte-level text helpers: trimming by byte class, ASCII-only case mapping and comparison, and
 * UTF-8 checking and cutting. The last two share one sequence-length check that accepts only
 * well-formed UTF-8 and returns 0 for anything else, so a malformed byte can be refused or stepped
 * over one byte at a time.
 */
#include "sys/text/text.h"

#include <algorithm>

namespace kestrum::sys {

namespace {

// This matches every byte up to 0x20, which is space plus all C0 controls, tab, CR and LF
// included. DEL and bytes above 0x7F are never trimmed.
bool IsControlOrBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// Only A..Z change, so the bytes of UTF-8 multibyte characters, all above 0x7F, pass through
// untouched.
char AsciiLowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Length of the well-formed UTF-8 sequence starting at text[pos], or 0.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  std::size_t len = 0;
  // lo and hi bound only the second byte. E0 and F0 raise the floor to exclude overlong forms, ED
  // lowers the ceiling to exclude surrogates, and F4 lowers it to stay within U+10FFFF. Later
  // bytes use 80..BF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 < 0x80) return 1;
  // C0 and C1 are left out because they could only start overlong forms. Continuation bytes 80..BF
  // and F5..FF reach the else branch and give 0.
  if (b0 >= 0xC2 && b0 <= 0xDF) len = 2;
  else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text counts as malformed, so a lone E3 as the last byte
  // gives 0.
  if (pos + len > text.size()) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(text[pos + i]);
    if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) return 0;
  }
  return len;
}

}  // namespace

std::string_view TrimControl(std::string_view text) {
  while (!text.empty() && IsControlOrBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsControlOrBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), AsciiLowerChar);
  return out;
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return AsciiLowerChar(x) == AsciiLowerChar(y); });
}

std::string_view CutUtf8(std::string_view text, std::size_t max_bytes) {
  // Text that is short enough comes back whole without being scanned, even when it is not UTF-8.
  if (text.size() <= max_bytes) return text;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // A malformed byte gives length 0 and is counted as a one-byte character, so the loop always
    // advances. Example: "aé" is 61 C3 A9; with max_bytes 2, 'a' moves pos to 1, then é needs 1+2
    // > 2, so the result is "a".
    const std::size_t len = std::max<std::size_t>(Utf8SequenceLength(text, pos), 1);
    if (pos + len > max_bytes) break;
    pos += len;
  }
  return text.substr(0, pos);
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t len = Utf8SequenceLength(text, pos);
    if (len == 0) return false;
    pos += len;
  }
  return true;
}

}  // namespace kestrum::sys
