// Settings file: the input is the file's content, then section, key and value, each
// after a 0x1F byte. Writing the key must read back as the value (blanks around it
// and one pair of enclosing quotes removed, cut to the buffer) and change no other
// key, or be refused for a documented reason and leave the file as it was.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "sys/text/cp932.h"
#include "sys/text/profile.h"
#include "sys/text/text.h"

namespace {

namespace fs = std::filesystem;
using kestrum::fuzz::Quoted;

std::optional<std::string> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) kestrum::fuzz::Fail("writing the settings file", path);
}

// The value as a reader gets it back: blanks trimmed, then one pair of matching quotes removed.
std::string_view AsRead(std::string_view value) {
  value = kestrum::sys::TrimBlanks(value);
  if (value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\'')) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

// Decimal digits after blanks and a sign, up to the first other byte, clamped to 32 bits;
// no digits 0, an empty value the default.
std::int32_t AsInteger(std::string_view value, std::int32_t def) {
  if (value.empty()) return def;
  value = kestrum::sys::TrimBlanks(value);
  std::size_t i = 0;
  const bool negative = i < value.size() && value[i] == '-';
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) ++i;
  long double magnitude = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) magnitude = magnitude * 10 + (value[i] - '0');
  const long double number = negative ? -magnitude : magnitude;
  if (number > INT32_MAX) return INT32_MAX;
  if (number < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(number);
}

// Whether the header's table lets a write of these names and value be refused.
bool MayBeRefused(std::string_view section, std::string_view key, std::string_view value,
                  const std::optional<std::string>& file) {
  const auto breaks_line = [](std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != text.npos; };
  if (breaks_line(section) || breaks_line(key) || breaks_line(value)) return true;
  using kestrum::sys::IsValidUtf8;
  if (!IsValidUtf8(section) || !IsValidUtf8(key) || !IsValidUtf8(value)) return true;
  section = kestrum::sys::TrimBlanks(section);
  key = kestrum::sys::TrimBlanks(key);
  if (section.find(']') != section.npos) return true;
  if (key.empty() || key.find('=') != key.npos || key.front() == '[' || key.front() == ';' || key.front() == '#') {
    return true;
  }
  // A file that is not UTF-8 is CP932, and so is the line written into it.
  using kestrum::sys::Utf8ToCp932;
  return file && !IsValidUtf8(*file) &&
         (!kestrum::sys::Cp932ToUtf8(*file) || !Utf8ToCp932(section) || !Utf8ToCp932(key) || !Utf8ToCp932(value));
}

bool SameName(std::string_view a, std::string_view b) {
  return kestrum::sys::EqualsIgnoreAsciiCase(kestrum::sys::TrimBlanks(a), kestrum::sys::TrimBlanks(b));
}

std::vector<std::string> FolderContent(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // The last three separators cut off section, key and value; the file keeps the rest.
  std::string_view fields[3];
  for (int i = 2; i >= 0; --i) {
    const std::size_t separator = input.rfind(kestrum::fuzz::kFieldSeparator);
    if (separator == std::string_view::npos) return 0;
    fields[i] = input.substr(separator + 1);
    input = input.substr(0, separator);
  }
  const auto [section, key, value] = fields;
  const std::string content(input);

  const fs::path& dir = kestrum::fuzz::ScratchDir();
  const std::string path = (dir / "Kestrum.ini").string();
  // An empty content stands for a missing file.
  std::error_code ignored;
  fs::remove(path, ignored);
  if (!content.empty()) WriteBytes(path, content);
  const std::optional<std::string> before = content.empty() ? std::nullopt : std::optional(content);

  // Keys the write must leave alone: the same names with one of them changed.
  const std::pair<std::string, std::string> others[] = {
      {std::string(section), std::string(key) + "x"},
      {std::string(section) + "x", std::string(key)},
      {"Kestrum", "LanSound"},
      {std::string(section), "ProxyUse"},
  };
  std::vector<std::string> others_before;
  for (const auto& [other_section, other_key] : others) {
    others_before.push_back(kestrum::sys::ReadProfileString(other_section, other_key, "<none>", 4096, path));
  }
  kestrum::sys::ReadProfileInt(section, key, -7, path);
  const std::size_t small_buffer = 1 + size % 32;
  kestrum::sys::ReadProfileString(section, key, "<none>", small_buffer, path);

  const bool written = kestrum::sys::WriteProfileString(section, key, value, path);
  const std::string inputs =
      "file " + Quoted(content) + "\nsection " + Quoted(section) + " key " + Quoted(key) + " value " + Quoted(value);
  if (!written) {
    KESTRUM_FUZZ_CHECK(MayBeRefused(section, key, value, before), "refused without a reason\n" + inputs);
    KESTRUM_FUZZ_CHECK(ReadBytes(path) == before, "a refused write changed the file\n" + inputs);
  } else {
    const std::string_view expected = AsRead(value);
    const std::string back = kestrum::sys::ReadProfileString(section, key, "<none>", value.size() + 2, path);
    KESTRUM_FUZZ_CHECK(back == expected, "read back " + Quoted(back) + " instead of " + Quoted(expected) + "\n" +
                                             inputs + "\nnow " + Quoted(ReadBytes(path).value_or("<missing>")));
    const std::int32_t number = kestrum::sys::ReadProfileInt(section, key, -7, path);
    KESTRUM_FUZZ_CHECK(number == AsInteger(expected, -7), "read as " + std::to_string(number) + "\n" + inputs);
    const std::string cut = kestrum::sys::ReadProfileString(section, key, "<none>", small_buffer, path);
    KESTRUM_FUZZ_CHECK(cut == kestrum::sys::CutUtf8(expected, small_buffer - 1),
                       "buffer " + std::to_string(small_buffer) + " read back " + Quoted(cut) + "\n" + inputs);
  }
  // Every other byte stays, so other keys read the same, unless the write took away the file's
  // only bytes that are not UTF-8: the rest then reads as the UTF-8 it is.
  const bool encoding_kept = !before || kestrum::sys::IsValidUtf8(*before) ||
                             !kestrum::sys::IsValidUtf8(ReadBytes(path).value_or(""));
  for (std::size_t i = 0; i < std::size(others) && encoding_kept; ++i) {
    const auto& [other_section, other_key] = others[i];
    if (written && SameName(other_section, section) && SameName(other_key, key)) continue;
    const std::string after = kestrum::sys::ReadProfileString(other_section, other_key, "<none>", 4096, path);
    KESTRUM_FUZZ_CHECK(after == others_before[i], "[" + other_section + "] " + other_key + " was " +
                                                      Quoted(others_before[i]) + ", now " + Quoted(after) + "\n" +
                                                      inputs + "\nnow " +
                                                      Quoted(ReadBytes(path).value_or("<missing>")));
  }
  // No temporary file stays behind.
  const std::vector<std::string> left = FolderContent(dir);
  KESTRUM_FUZZ_CHECK(left.size() == (fs::exists(path) ? 1u : 0u), "files left: " + std::to_string(left.size()));
  return 0;
}
