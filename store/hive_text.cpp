/*
 * Parses the regedit-style text form of a hive into a HiveTree and writes a tree back as that
 * text. HiveTextParser walks the text line by line: each key line makes key_ the current key, and
 * the value lines after it are appended to that key unindexed, with their positions kept in
 * batch_. The batch is indexed when the next key line or the end of the text arrives. Writing
 * walks the tree depth-first and hands the text to a sink in pieces. Both directions share one
 * byte-class table, so strings that are written quoted are the same ones the parser reads back.
 */
#include "store/hive_text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "store/little_endian.h"
#include "store/registry.h"
#include "sys/text/text.h"

namespace kestrum::sys {

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kRootName = "HKEY_CURRENT_USER";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr char kHexDigits[] = "0123456789abcdef";

// How a byte is treated inside a quoted string; one table look-up per byte keeps
// big hives fast. Tab is the one control character a line can carry.
enum : std::uint8_t { kControl = 1, kEscaped = 2, kNonAscii = 4 };
// Bytes below 0x20 other than tab get kControl, the quote and the backslash get kEscaped, bytes
// from 0x80 up get kNonAscii, and every other byte gets 0, meaning it can stand in a quoted string
// unchanged.
constexpr std::array<std::uint8_t, 256> kByteClass = [] {
  std::array<std::uint8_t, 256> table{};
  for (int b = 0; b < 0x20; ++b) table[b] = b == '\t' ? 0 : kControl;
  table['"'] = kEscaped;
  table['\\'] = kEscaped;
  for (int b = 0x80; b < 0x100; ++b) table[b] = kNonAscii;
  return table;
}();

std::uint8_t ClassOf(char c) { return kByteClass[static_cast<unsigned char>(c)]; }

// Whether any of the 8 bytes at text might end a quoted run: a quote, a backslash
// or a byte below 0x20 (tab included; the byte-wise check lets it pass).
bool MayStopQuotedRun(const char* text) {
  // The code tests eight bytes at once. has_zero flags a word that holds a zero byte, and xor-ing
  // the word with a byte repeated eight times turns every copy of that byte into zero. A true
  // result only means the byte-wise loop has to look closer; a false result lets ParseQuoted skip
  // all eight bytes.
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  std::uint64_t word;
  // memcpy avoids an unaligned read. The caller makes sure eight bytes are available at text.
  std::memcpy(&word, text, 8);
  const auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  const std::uint64_t below_space = (word - 0x20 * kOnes) & ~word & kHigh;
  return (below_space | has_zero(word ^ ('"' * kOnes)) | has_zero(word ^ ('\\' * kOnes))) != 0;
}

// The classes of all bytes, or-ed together.
std::uint8_t Classes(std::string_view text) {
  std::uint8_t all = 0;
  for (char c : text) all |= ClassOf(c);
  return all;
}

// One pass over the string, used to reject key names that carry a control character.
bool HasControl(std::string_view text) { return (Classes(text) & kControl) != 0; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses 1 to 8 hex digits; false for anything else.
bool ParseHex32(std::string_view digits, std::uint32_t& value) {
  if (digits.empty() || digits.size() > 8) return false;
  value = 0;
  for (char c : digits) {
    const int v = HexValue(c);
    if (v < 0) return false;
    // At most 8 digits are accepted, so the shifts cannot overflow 32 bits. For example, "1a"
    // gives 0x1a.
    value = value << 4 | static_cast<std::uint32_t>(v);
  }
  return true;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreAsciiCase(text.substr(0, prefix.size()), prefix);
}

void AppendQuoted(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The backslash is written before the byte, and start stays at i, so the byte itself is copied
    // with the next run. For example, a"b is written as "a\"b".
    if (ClassOf(text[i]) & kEscaped) {
      out.append(text, start, i - start);
      out.push_back('\\');
      start = i;
    }
  }
  out.append(text, start, text.size() - start);
  out.push_back('"');
}

void AppendHexBytes(std::string& out, std::string_view bytes) {
  // With no bytes the early return matters: the size below, bytes.size() * 3 - 1, would wrap
  // around.
  if (bytes.empty()) return;
  std::size_t at = out.size();
  // Each byte takes two digits and all but the first take a comma before them, so 3 bytes need 8
  // characters ("01,00,ff"). The loop then fills the space in place.
  out.resize(at + bytes.size() * 3 - 1);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (i > 0) out[at++] = ',';
    out[at++] = kHexDigits[b >> 4];
    out[at++] = kHexDigits[b & 0x0F];
  }
}

void AppendHex32(std::string& out, std::uint32_t value, bool pad) {
  char digits[8];
  // Digits are filled from the right, so digits always holds all 8 of them. A dword is written
  // padded, for example 10 as 0000000a.
  for (int i = 7; i >= 0; --i, value >>= 4) digits[i] = kHexDigits[value & 0x0F];
  std::string_view text(digits, 8);
  if (!pad) {
    const std::size_t first = text.find_first_not_of('0');
    // Without padding the leading zeros are dropped, so type 2 becomes "2". A value of 0 keeps its
    // last digit, "0".
    text.remove_prefix(first == std::string_view::npos ? 7 : first);
  }
  out.append(text);
}

bool IsQuotable(std::string_view text) {
  const std::uint8_t all = Classes(text);
  // UTF-8 validation runs only when some byte is non-ASCII, so all-ASCII data costs one table
  // pass.
  return (all & kControl) == 0 && ((all & kNonAscii) == 0 || IsValidUtf8(text));
}

void AppendValue(std::string& out, const HiveValue& value) {
  // An empty name can only be written as '@'. The parser reads it back the same way, and also
  // reads ""= as an empty name.
  if (value.name.empty()) {
    out.push_back('@');
  } else {
    AppendQuoted(out, value.name);
  }
  out.push_back('=');
  if (value.type == kRegSz && IsQuotable(value.data)) {
    AppendQuoted(out, value.data);
  } else if (value.type == kRegDword && value.data.size() == 4) {
    out.append("dword:");
    AppendHex32(out, DecodeLe32(value.data.data()), true);
  } else {
    if (value.type == kRegBinary) {
      out.append("hex:");
    } else {
      out.append("hex(");
      AppendHex32(out, value.type, false);
      out.append("):");
    }
    AppendHexBytes(out, value.data);
  }
  out.push_back('\n');
}

}  // namespace

class HiveTextParser {
 public:
  HiveTextParser(std::string_view text, std::string_view source) : text_(text), source_(source) {}

  HiveTree Run() {
    // The BOM is stripped before the header check, so the header comparison sees the first line's
    // text alone.
    if (text_.substr(0, kUtf8Bom.size()) == kUtf8Bom) text_.remove_prefix(kUtf8Bom.size());
    std::string_view line;
    if (!NextLine(line) || TrimBlanks(line) != kHeader) {
      Fail(1, "not a registry file: the first line must be \"" + std::string(kHeader) + "\"");
    }
    while (NextLine(line)) {
      line = TrimBlanks(line);
      if (line.empty() || line.front() == ';') continue;
      if (line.front() == '[') {
        // Values read for the previous key are indexed before key_ moves on. The call after the
        // loop does the same for the last section.
        IndexBatch();
        ParseKeyLine(line);
      } else if (line.front() == '"' || line.front() == '@') {
        if (key_ == nullptr) Fail(line_no_, "value outside any key");
        ParseValueLine(line);
      } else {
        Fail(line_no_, "unexpected text");
      }
    }
    IndexBatch();
    return std::move(tree_);
  }

 private:
  bool NextLine(std::string_view& line) {
    // Text ending in '\n' leaves pos_ equal to the size, so no empty last line is reported. Text
    // without a final newline sets pos_ one past the size.
    if (pos_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(pos_, end - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos_ = end + 1;
    // line_no_ counts physical lines from 1 and is used in every error message.
    ++line_no_;
    return true;
  }

  [[noreturn]] void Fail(std::size_t line, const std::string& what) const {
    throw RegistryError(std::string(source_) + ":" + std::to_string(line) + ": " + what);
  }

  void ParseKeyLine(std::string_view line) {
    if (line.size() < 2 || line.back() != ']') Fail(line_no_, "a key line must end with ']'");
    const std::string_view path = line.substr(1, line.size() - 2);
    if (!path.empty() && path.front() == '-') Fail(line_no_, "deleting keys is not supported");
    if (HasControl(path)) Fail(line_no_, "control character in a key name");
    std::size_t sep = path.find('\\');
    // With no backslash, sep is npos and the whole path is compared, so [HKEY_CURRENT_USER]
    // selects the root itself.
    if (!EqualsIgnoreAsciiCase(path.substr(0, sep), kRootName)) {
      Fail(line_no_, "unknown root key: only HKEY_CURRENT_USER is allowed");
    }
    HiveKey* key = &tree_.root();
    while (sep != std::string_view::npos) {
      const std::size_t start = sep + 1;
      sep = path.find('\\', start);
      const std::string_view part = path.substr(start, sep == std::string_view::npos ? sep : sep - start);
      // A doubled or trailing backslash produces an empty part and fails, for example
      // [HKEY_CURRENT_USER\A\\B].
      if (part.empty()) Fail(line_no_, "empty key name");
      key = &tree_.CreateSubKey(*key, part);
    }
    key_ = key;
    // The count only sizes the reservations; the values themselves are appended by ParseValueLine.
    const std::size_t count = CountValueLinesAhead();
    key_->values_.Reserve(count);
    batch_.reserve(count);
  }

  void IndexBatch() {
    if (key_ == nullptr || batch_.empty()) return;
    key_->values_.IndexBatch(batch_);
  }

  // The value lines before the next key line: cheaper than growing a big key step by step.
  std::size_t CountValueLinesAhead() const {
    std::size_t count = 0;
    for (std::size_t pos = pos_; pos < text_.size();) {
      while (pos < text_.size() && (text_[pos] == ' ' || text_[pos] == '\t')) ++pos;
      if (pos == text_.size() || text_[pos] == '[') break;
      // Only lines whose first non-blank byte is a quote or '@' count. Comment lines and hex
      // continuation lines are skipped, and the first key line ends the count.
      if (text_[pos] == '"' || text_[pos] == '@') ++count;
      pos = text_.find('\n', pos);
      if (pos != std::string_view::npos) ++pos;
    }
    return count;
  }

  void ParseValueLine(std::string_view line) {
    std::size_t pos = 0;
    std::string name;
    if (line.front() == '@') {
      pos = 1;
    } else {
      ParseQuoted(line, pos, name);
    }
    pos = SkipBlanks(line, pos);
    if (pos >= line.size() || line[pos] != '=') Fail(line_no_, "'=' expected after the value name");
    // Blanks on either side of '=' are allowed. data runs to the end of the already-trimmed line.
    const std::string_view data = line.substr(SkipBlanks(line, pos + 1));

    std::uint32_t type = kRegSz;
    std::string bytes;
    if (data.empty()) {
      Fail(line_no_, "value data missing");
    } else if (data.front() == '"') {
      std::size_t end = 0;
      ParseQuoted(data, end, bytes);
      if (end != data.size()) Fail(line_no_, "unexpected text after the string");
    } else if (StartsWithIgnoreCase(data, "dword:")) {
      std::uint32_t number = 0;
      // The 6 skipped bytes are the prefix "dword:". An empty or over-long digit run is rejected,
      // for example "dword:" or "dword:123456789".
      if (!ParseHex32(data.substr(6), number)) Fail(line_no_, "a dword needs 1 to 8 hex digits");
      type = kRegDword;
      bytes = EncodeLe32(number);
    } else if (StartsWithIgnoreCase(data, "hex")) {
      std::size_t p = 3;
      type = kRegBinary;
      if (p < data.size() && data[p] == '(') {
        const std::size_t close = data.find(')', p);
        // The type inside the parentheses follows the same 1-to-8-digit rule, so "hex()" fails.
        // The ':' must come right after the ')'.
        if (close == std::string_view::npos || !ParseHex32(data.substr(p + 1, close - p - 1), type)) {
          Fail(line_no_, "hex(N) needs a type of 1 to 8 hex digits");
        }
        p = close + 1;
      }
      if (p >= data.size() || data[p] != ':') Fail(line_no_, "':' expected after hex");
      bytes = ParseHexData(data.substr(p + 1));
    } else if (data == "-") {
      Fail(line_no_, "deleting values is not supported");
    } else {
      Fail(line_no_, "unknown kind of value data");
    }
    // batch_ keeps track of the appended values until IndexBatch runs at the next key line or at
    // the end of the text.
    key_->values_.AppendUnindexed({std::move(name), type, std::move(bytes)}, batch_);
  }

  static std::size_t SkipBlanks(std::string_view line, std::size_t pos) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    return pos;
  }

  // line[pos] is the opening quote; pos ends after the closing one. Appends to out.
  void ParseQuoted(std::string_view line, std::size_t& pos, std::string& out) {
    // start marks the beginning of the run that has not been copied yet. Runs are appended whole,
    // not byte by byte.
    std::size_t start = ++pos;
    while (pos < line.size()) {
      while (pos + 8 <= line.size() && !MayStopQuotedRun(line.data() + pos)) pos += 8;
      while (pos < line.size() && (ClassOf(line[pos]) & (kControl | kEscaped)) == 0) ++pos;
      if (pos == line.size()) break;
      const char c = line[pos];
      if (c == '"') {
        out.append(line, start, pos - start);
        ++pos;
        return;
      }
      if (c == '\\') {
        out.append(line, start, pos - start);
        // A backslash as the last byte of the line breaks out of the loop and is reported as an
        // unterminated string.
        if (pos + 1 >= line.size()) break;
        const char escaped = line[pos + 1];
        if (escaped != '\\' && escaped != '"') {
          std::string what = "invalid escape sequence in a string";
          // Only printable ASCII is echoed, so a raw control byte or a non-ASCII byte never ends
          // up in the message.
          if (escaped > 0x20 && escaped < 0x7F) what += std::string(": \\") + escaped;
          Fail(line_no_, what);
        }
        out.push_back(escaped);
        pos += 2;
        start = pos;
        continue;
      }
      if (ClassOf(c) & kControl) Fail(line_no_, "control character in a string");
      ++pos;
    }
    Fail(line_no_, "unterminated string");
  }

  // Comma-separated bytes, continued on the next lines while a line ends in '\'.
  std::string ParseHexData(std::string_view first) {
    if (first.empty() || first.back() != '\\') return ParseHexBytes(first, nullptr);
    std::string joined;
    // Each entry records where a physical line's bytes start in joined and that line's number, so
    // an error can name the right line.
    std::vector<std::pair<std::size_t, std::size_t>> lines;  // offset in joined -> line number
    std::string_view part = first;
    for (;;) {
      lines.emplace_back(joined.size(), line_no_);
      if (part.empty() || part.back() != '\\') {
        joined.append(part);
        break;
      }
      // The trailing backslash is dropped, and the next line is trimmed before it is joined. For
      // example, "01,02,\" followed by "  03" joins to "01,02,03".
      joined.append(part.substr(0, part.size() - 1));
      if (!NextLine(part)) Fail(line_no_, "hex data continues past the end of the file");
      part = TrimBlanks(part);
    }
    return ParseHexBytes(joined, &lines);
  }

  // lines maps offsets of joined continuation lines to line numbers; null for one line.
  std::string ParseHexBytes(std::string_view text, const std::vector<std::pair<std::size_t, std::size_t>>* lines) {
    std::string out;
    // Empty data such as "hex:" gives an empty value and is not an error.
    if (text.empty()) return out;
    out.reserve(text.size() / 3 + 1);
    std::size_t pos = 0;
    for (;;) {
      std::size_t end = text.find(',', pos);
      if (end == std::string_view::npos) end = text.size();
      const std::string_view token = TrimBlanks(text.substr(pos, end - pos));
      // Every token between commas must be exactly two hex digits after trimming, so a trailing
      // comma ("01,") fails on its empty token.
      const int hi = token.size() == 2 ? HexValue(token[0]) : -1;
      const int lo = token.size() == 2 ? HexValue(token[1]) : -1;
      if (hi < 0 || lo < 0) {
        std::size_t line = line_no_;
        if (lines != nullptr) {
          const auto after = std::upper_bound(lines->begin(), lines->end(), std::make_pair(pos, ~std::size_t{0}));
          line = std::prev(after)->second;
        }
        Fail(line, "invalid hex data: bytes must be two hex digits separated by commas");
      }
      out.push_back(static_cast<char>(hi << 4 | lo));
      if (end == text.size()) return out;
      pos = end + 1;
    }
  }

  std::string_view text_;
  std::string_view source_;
  std::size_t pos_ = 0;
  std::size_t line_no_ = 0;
  HiveTree tree_;
  HiveKey* key_ = nullptr;
  std::vector<std::uint64_t> batch_;  // values of key_ read in this section, not yet indexed
};

HiveTree ParseHiveText(std::string_view text, std::string_view source) { return HiveTextParser(text, source).Run(); }

std::string FormatHiveText(const HiveTree& tree) {
  std::string out;
  WriteHiveText(tree, [&out](std::string_view piece) { out.append(piece); });
  return out;
}

void WriteHiveText(const HiveTree& tree, const std::function<void(std::string_view)>& sink) {
  // Text is handed to the sink each time the buffer reaches 256 KiB. The extra reserve covers the
  // value that pushes the buffer past that size.
  constexpr std::size_t kPiece = 256 * 1024;
  std::string out;
  out.reserve(kPiece + 4096);
  const auto hand_out_when_full = [&] {
    if (out.size() < kPiece) return;
    sink(out);
    out.clear();
  };
  out.append(kHeader);
  out.append("\n\n");

  // Depth-first without recursion: a hive may nest keys arbitrarily deep.
  struct Pending {
    const HiveKey* key;
    std::size_t parent_path_size;
  };
  // Each pending key records the length of its parent's path, so a single path string is cut back
  // and extended instead of being rebuilt for every key.
  std::vector<Pending> pending{{&tree.root(), 0}};
  std::string path;
  while (!pending.empty()) {
    const Pending next = pending.back();
    pending.pop_back();
    path.resize(next.parent_path_size);
    if (next.parent_path_size == 0) {
      path.append(kRootName);
    } else {
      path.push_back('\\');
      path.append(next.key->name());
    }
    // A key with sub-keys and no values gets no line of its own, because its children's lines
    // create it when the text is read.
    if (!next.key->values().empty() || next.key->sub_keys_.empty()) {
      out.push_back('[');
      out.append(path);
      out.append("]\n");
      for (const HiveValue& value : next.key->values()) {
        // A name the index does not lead back to this value is there twice (or the index
        // is not this tree's): readers would take the later line, so nothing is written.
        if (next.key->FindValue(value.name) != &value) {
          throw std::system_error(EINVAL, std::generic_category(),
                                  "value \"" + value.name + "\" twice in [" + path + "]");
        }
        AppendValue(out, value);
        hand_out_when_full();
      }
      out.push_back('\n');
      hand_out_when_full();
    }
    // Sub-keys are pushed in reverse, so the first one is popped first and the text keeps their
    // enumeration order.
    for (auto it = next.key->sub_keys_.rbegin(); it != next.key->sub_keys_.rend(); ++it) {
      pending.push_back({it->second, path.size()});
    }
  }
  // out always holds at least the header, so the sink is called at least once.
  sink(out);
}

// Names use the same test as REG_SZ data, so any name accepted here can be written quoted.
bool IsStorableName(std::string_view name) { return IsQuotable(name); }

}  // namespace kestrum::sys
