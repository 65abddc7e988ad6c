#include "sys/text/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "sys/text/cp932.h"
#include "sys/files/file_io.h"
#include "sys/text/text.h"

namespace kestrum::sys {

namespace {

// ---- Parsing ---------------------------------------------------------------------------------

constexpr std::string_view kBom = "\xEF\xBB\xBF";

struct Line {
  std::string_view text;  // without its line end
  std::size_t begin;      // offset of the line's first byte
  std::size_t end;        // offset just past its line end
};

Line LineAt(std::string_view body, std::size_t pos) {
  const std::size_t newline = body.find('\n', pos);
  const std::size_t stop = newline == std::string_view::npos ? body.size() : newline;
  std::string_view text = body.substr(pos, stop - pos);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return {text, pos, newline == std::string_view::npos ? stop : stop + 1};
}

// The name of a "[name]" line; text after the first "]" is ignored.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = TrimBlanks(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return TrimBlanks(line.substr(1, close - 1));
}

bool IsComment(std::string_view line) {
  line = TrimBlanks(line);
  return !line.empty() && (line.front() == ';' || line.front() == '#');
}

struct KeyLine {
  std::string_view key;
  std::string_view value;  // blanks trimmed, quotes still on
};

// Splits "key = value" at the first "="; lines without one, or without a name before it, are not keys.
std::optional<KeyLine> SplitKey(std::string_view line) {
  if (IsComment(line)) return std::nullopt;
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const KeyLine key_line{TrimBlanks(line.substr(0, equals)), TrimBlanks(line.substr(equals + 1))};
  if (key_line.key.empty()) return std::nullopt;
  return key_line;
}

// Removes one pair of matching double or single quotes around the whole value.
std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\'')) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

struct Entry {
  bool section_found = false;
  std::size_t insert_at = 0;  // where a new key of the section goes: after its last key, else its header
  std::optional<Line> line;   // the key's line
  std::string_view key;       // the key as spelled in the file
  std::string_view value;     // the key's value, trimmed, quotes still on
};

// Only the first section of a name counts, and in it the first key of a name; later duplicates
// are kept in the file but never read or written. A CP932 body is searched line by line in
// its UTF-8 form, so that the offsets stay those of its own bytes; entry.key is the key's
// spelling in the body's own bytes.
Entry FindEntry(std::string_view body, std::string_view section, std::string_view key, bool cp932) {
  Entry entry;
  bool inside = false;
  std::string decoded;
  for (std::size_t pos = 0; pos < body.size();) {
    const Line line = LineAt(body, pos);
    pos = line.end;
    std::string_view text = line.text;
    // ASCII reads the same in both encodings; only other lines need converting.
    if (cp932 && std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; })) {
      decoded = Cp932ToUtf8Lossy(text);
      text = decoded;
    }
    if (const auto name = SectionName(text)) {
      if (inside) break;
      inside = EqualsIgnoreAsciiCase(*name, section);
      if (inside) {
        entry.section_found = true;
        entry.insert_at = line.end;
      }
      continue;
    }
    if (!inside) continue;
    const auto key_line = SplitKey(text);
    if (!key_line) continue;
    if (EqualsIgnoreAsciiCase(key_line->key, key)) {
      // "=" and blanks are never the second byte of a CP932 character: the split holds in the bytes.
      const auto own = SplitKey(line.text);
      entry.line = line;
      entry.key = own ? own->key : key_line->key;
      entry.value = own ? own->value : key_line->value;
      break;
    }
    entry.insert_at = line.end;
  }
  return entry;
}

std::string_view WithoutBom(std::string_view text) {
  return text.substr(0, kBom.size()) == kBom ? text.substr(kBom.size()) : text;
}

// ---- Files -----------------------------------------------------------------------------------

// The file's text as UTF-8: a file that is not UTF-8 came from the legacy program in CP932;
// bytes that are not CP932 either read as U+FFFD so that the rest of the file still reads.
std::string DecodeForReading(std::string bytes) {
  if (IsValidUtf8(bytes)) return bytes;
  return Cp932ToUtf8Lossy(bytes);
}

// Decimal digits after optional blanks and sign, up to the first other byte; clamped to 32 bits.
std::int32_t ParseInt(std::string_view text) {
  text = TrimBlanks(text);
  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    magnitude = std::min(magnitude * 10 + (text[pos] - '0'), kLimit);
  }
  const std::int64_t signed_value = negative ? -magnitude : std::min(magnitude, kLimit - 1);
  return static_cast<std::int32_t>(signed_value);
}

// ---- Writing ---------------------------------------------------------------------------------

// Whether the names and the value fit on one line and read back as the same key.
bool IsWritable(std::string_view section, std::string_view key, std::string_view value) {
  constexpr std::string_view kLineBreaks("\r\n\0", 3);
  const auto breaks_line = [&](std::string_view text) {
    return text.find_first_of(kLineBreaks) != std::string_view::npos;
  };
  if (breaks_line(section) || breaks_line(key) || breaks_line(value)) return false;
  // The file is stored as UTF-8: other bytes would make the whole file read as CP932.
  if (!IsValidUtf8(section) || !IsValidUtf8(key) || !IsValidUtf8(value)) return false;
  if (section.find(']') != std::string_view::npos) return false;
  return !key.empty() && key.find('=') == std::string_view::npos && key.front() != '[' && !IsComment(key);
}

// The line end of the file's first line; LF for a file without one.
std::string_view LineEndOf(std::string_view body) {
  const std::size_t newline = body.find('\n');
  const bool crlf = newline != std::string_view::npos && newline > 0 && body[newline - 1] == '\r';
  return crlf ? "\r\n" : "\n";
}

// True when the last line of a text that ends in a line end is blank.
bool EndsWithBlankLine(std::string_view body) {
  body.remove_suffix(1);
  if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
  const std::size_t newline = body.rfind('\n');
  const std::string_view last = newline == std::string_view::npos ? body : body.substr(newline + 1);
  return TrimBlanks(last).empty();
}

// The file's bytes with section/key set to value; every other byte stays as it was. A file that
// is not UTF-8 is CP932 and gets its new line in CP932: nothing when CP932 cannot hold it, or
// when the file is not CP932 either (a line of it could not be told from its neighbours). When
// the key's own line held the file's only bytes that are not UTF-8, the file becomes UTF-8.
std::optional<std::string> SetValue(std::string_view text, std::string_view section, std::string_view key,
                                    std::string_view value) {
  const std::string_view body = WithoutBom(text);
  const std::string_view eol = LineEndOf(body);
  bool cp932 = !IsValidUtf8(text);
  if (cp932 && !Cp932ToUtf8(text)) return std::nullopt;
  const Entry entry = FindEntry(body, section, key, cp932);
  std::string key_spelling(entry.line ? entry.key : key);
  if (cp932 && entry.line && IsValidUtf8(body.substr(0, entry.line->begin)) &&
      IsValidUtf8(body.substr(entry.line->begin + entry.line->text.size()))) {
    cp932 = false;
    key_spelling = Cp932ToUtf8(entry.key).value_or(std::string(entry.key));
  }
  std::optional<std::string> section_bytes(section), key_bytes(key_spelling), value_bytes(value);
  if (cp932) {
    section_bytes = Utf8ToCp932(section);
    if (!entry.line) key_bytes = Utf8ToCp932(key);
    value_bytes = Utf8ToCp932(value);
    if (!section_bytes || !key_bytes || !value_bytes) return std::nullopt;
  }
  std::string out(text.substr(0, text.size() - body.size()));
  out.reserve(text.size() + section_bytes->size() + key_bytes->size() + value_bytes->size() + 8);
  const auto append_key = [&] { out.append(*key_bytes).append("=").append(*value_bytes); };
  if (entry.line) {
    out += body.substr(0, entry.line->begin);
    append_key();
    out += body.substr(entry.line->begin + entry.line->text.size());  // the old line end and the rest
  } else if (entry.section_found) {
    out += body.substr(0, entry.insert_at);
    if (entry.insert_at > 0 && body[entry.insert_at - 1] != '\n') out += eol;
    append_key();
    out += eol;
    out += body.substr(entry.insert_at);
  } else {
    out += body;
    if (!body.empty()) {
      if (body.back() != '\n') out += eol;
      if (!EndsWithBlankLine(out)) out += eol;
    }
    out.append("[").append(*section_bytes).append("]").append(eol);
    append_key();
    out += eol;
  }
  return out;
}

struct LockedFile {
  FileDescriptor fd;
  struct stat st;
  bool created;  // by this write, so a failed write removes it again
};

// Opens the file, creating it when missing, and takes the writers' lock on it. Another writer may
// have replaced the file between our open and our lock; we then start over with the new file.
std::optional<LockedFile> LockFile(const std::string& path) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    bool created = false;
    int raw = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (raw < 0 && errno == ENOENT) {
      raw = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK, 0666);
      if (raw < 0 && errno == EEXIST) continue;
      created = raw >= 0;
    }
    if (raw < 0) return std::nullopt;
    FileDescriptor fd(raw);
    while (::flock(fd.get(), LOCK_EX) != 0) {
      if (errno != EINTR) return std::nullopt;
    }
    struct stat held {}, now {};
    if (::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) return std::nullopt;
    if (::stat(path.c_str(), &now) != 0 || now.st_dev != held.st_dev || now.st_ino != held.st_ino) continue;
    // A file without any write permission is read-only, even for the superuser who may open it.
    if (!created && (held.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return std::nullopt;
    return LockedFile{std::move(fd), held, created};
  }
  return std::nullopt;
}

}  // namespace

ProfileText::ProfileText(std::string_view bytes) {
  const std::string text = DecodeForReading(std::string(bytes));
  const std::string_view body = WithoutBom(text);
  // Only the first section of a name counts, and in it the first key of a name.
  std::map<std::string, std::string, std::less<>>* keys = nullptr;
  for (std::size_t pos = 0; pos < body.size();) {
    const Line line = LineAt(body, pos);
    pos = line.end;
    if (const auto name = SectionName(line.text)) {
      const auto [section, added] = sections_.try_emplace(AsciiLower(*name));
      keys = added ? &section->second : nullptr;
      continue;
    }
    if (keys == nullptr) continue;
    const auto key_line = SplitKey(line.text);
    if (!key_line) continue;
    const std::string_view value = Unquote(key_line->value);
    // Callers hand values on as C strings, where a NUL would end them anyway.
    keys->try_emplace(AsciiLower(key_line->key), value.substr(0, value.find('\0')));
  }
}

ProfileText ProfileText::Load(const std::string& path) {
  std::optional<std::string> bytes;
  try {
    bytes = ReadRegularFile(path);
  } catch (const std::system_error&) {
    // Unreadable reads as missing: the caller's default.
  }
  return bytes ? ProfileText(*bytes) : ProfileText();
}

std::optional<std::string_view> ProfileText::LookUp(std::string_view section, std::string_view key) const {
  const auto found_section = sections_.find(AsciiLower(TrimBlanks(section)));
  if (found_section == sections_.end()) return std::nullopt;
  const auto found_key = found_section->second.find(AsciiLower(TrimBlanks(key)));
  if (found_key == found_section->second.end()) return std::nullopt;
  return found_key->second;
}

std::string ProfileText::ReadString(std::string_view section, std::string_view key, std::string_view def,
                                    std::size_t buffer_size) const {
  if (buffer_size == 0) return {};
  return std::string(CutUtf8(LookUp(section, key).value_or(def), buffer_size - 1));
}

std::int32_t ProfileText::ReadInt(std::string_view section, std::string_view key, std::int32_t def) const {
  const auto value = LookUp(section, key);
  return value && !value->empty() ? ParseInt(*value) : def;
}

std::string ReadProfileString(std::string_view section, std::string_view key, std::string_view def,
                              std::size_t buffer_size, const std::string& path) {
  if (buffer_size == 0) return {};
  return ProfileText::Load(path).ReadString(section, key, def, buffer_size);
}

std::int32_t ReadProfileInt(std::string_view section, std::string_view key, std::int32_t def,
                            const std::string& path) {
  return ProfileText::Load(path).ReadInt(section, key, def);
}

bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        const std::string& path, std::string* text_after) {
  section = TrimBlanks(section);
  key = TrimBlanks(key);
  if (!IsWritable(section, key, value)) return false;
  bool written = false;
  bool created = false;
  try {
    // A settings file kept elsewhere behind a symbolic link stays linked.
    const std::filesystem::path target = ReplacementTarget(path);
    auto file = LockFile(target.string());
    if (!file) return false;
    created = file->created;
    const std::string bytes = ReadAll(file->fd.get(), target);
    if (const auto updated = SetValue(bytes, section, key, value)) {
      if (*updated != bytes) {
        RemoveLeftovers(target);
        ReplaceFile(target, FileMode::Exactly(file->st.st_mode), *updated);
      }
      written = true;
      if (text_after != nullptr) *text_after = *updated;
    }
    if (!written && created) ::unlink(target.c_str());
  } catch (const std::exception&) {
    // Out of memory or a failed replacement: the old file is whole; one made here goes again.
    if (created) ::unlink(ReplacementTarget(path).c_str());
  }
  return written;  // the lock goes with the descriptor, after the rename
}

}  // namespace kestrum::sys
