#pragma once
// What the fuzz targets share: failing with a readable message, the separator of an
// input's fields, and one scratch folder per process.

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace kestrum::fuzz {

// The bytes as a C string literal, so that a failure message shows blanks and control bytes.
inline std::string Quoted(std::string_view bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Ends the run; libFuzzer keeps the input that got here as a crash.
[[noreturn]] inline void Fail(const char* check, const std::string& detail) {
  std::fprintf(stderr, "\n==== fuzz check failed: %s\n%s\n", check, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

#define KESTRUM_FUZZ_CHECK(condition, detail) \
  do {                                        \
    if (!(condition)) ::kestrum::fuzz::Fail(#condition, (detail)); \
  } while (false)

// Inputs of several fields separate them with this byte (ASCII unit separator): the
// seeds stay readable and the fields can hold every other byte.
inline constexpr char kFieldSeparator = '\x1f';

// A folder made once for this process and removed when it ends, so that millions of
// runs leave no folders behind.
inline const std::filesystem::path& ScratchDir() {
  struct Dir {
    std::filesystem::path path;
    Dir() {
      std::string pattern = (std::filesystem::temp_directory_path() / "kestrum-fuzz-XXXXXX").string();
      if (::mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp", pattern);
      path = pattern;
    }
    ~Dir() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Dir dir;
  return dir.path;
}

}  // namespace kestrum::fuzz
