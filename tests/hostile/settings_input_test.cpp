// Hostile settings files: reading them never fails, and a write changes its one line and
// keeps every other byte, or leaves a file it could not rewrite safely exactly as it was.

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sys/text/profile.h"
#include "tests/stress/process_pool.h"
#include "tests/support/temp_dir.h"

namespace kestrum {
namespace {

using namespace std::string_literals;

// Bytes that are neither UTF-8 nor CP932 (0xFF starts no character in either), with every
// other byte value mixed in; the same bytes on every run.
std::string Garbage(std::size_t size) {
  std::mt19937 random(20240601);
  std::string out;
  while (out.size() < size) {
    out += static_cast<char>(random() & 0xFF);
    if (out.size() % 97 == 0) out += "\xFF\xFF";
  }
  return out;
}

struct Read {
  std::string section, key;
  std::string expected;  // "-" is the default handed in
  std::size_t buffer = 256;
};

struct Case {
  const char* name;
  std::string text;
  std::vector<Read> reads;
  std::string section, key, value;  // one write
  std::optional<std::string> after;  // nothing: the write is refused and the file kept
};

std::vector<Case> Cases() {
  const std::string mb(1 << 20, 'x');
  const std::string garbage = Garbage(64 * 1024);
  return {
      {"megabyte lines",
       "[S]\n" + mb + "\nk=1\nlong=" + mb + "\n[" + mb + "]\n" + mb + "=big key\n[T]\nk=t\n",
       {{"S", "k", "1"}, {"S", "long", std::string(255, 'x')}, {"S", "long", mb, mb.size() + 1}, {mb, mb, "big key"},
        {"T", "k", "t"}, {"S", mb, "-"}},
       "S", "k", "2",
       "[S]\n" + mb + "\nk=2\nlong=" + mb + "\n[" + mb + "]\n" + mb + "=big key\n[T]\nk=t\n"},
      {"megabyte value written",
       "[S]\nk=1\n[T]\nk=t\n",
       {{"S", "k", "1"}},
       "S", "new", mb,
       "[S]\nk=1\nnew=" + mb + "\n[T]\nk=t\n"},
      {"binary garbage that is not text",
       garbage + "\n[S]\nk=1\n" + garbage,
       {{"S", "k", "1"}, {"T", "k", "-"}},
       "S", "k", "2",
       std::nullopt},
      {"control characters, NUL and DEL",
       "\x01\x02\0\0\n[S]\0junk\nk=\x7f\x01\nnul=ab\0cd\n\0\0\0 \x1b[31m\n=x\n[\n[T\n]\n"s,
       {{"S", "k", "\x7f\x01"}, {"S", "nul", "ab"}, {"T", "x", "-"}},
       "S", "k", "v",
       "\x01\x02\0\0\n[S]\0junk\nk=v\nnul=ab\0cd\n\0\0\0 \x1b[31m\n=x\n[\n[T\n]\n"s},
      {"new key after NUL bytes",
       "\0\0\0"s,
       {{"S", "k", "-"}},
       "S", "k", "v",
       "\0\0\0\n\n[S]\nk=v\n"s},
      {"duplicate sections and keys: a new key",
       "[S]\nk=1\nk=2\n[T]\nj=0\n[s]\nk=3\nj=4\n",
       {{"S", "k", "1"}, {"s", "j", "-"}, {"T", "j", "0"}},
       "S", "j", "5",
       "[S]\nk=1\nk=2\nj=5\n[T]\nj=0\n[s]\nk=3\nj=4\n"},
      {"duplicate sections and keys: the first is replaced",
       "[S]\nk=1\nk=2\n[T]\nj=0\n[s]\nk=3\nj=4\n",
       {{"S", "k", "1"}},
       "s", "K", "9",
       "[S]\nk=9\nk=2\n[T]\nj=0\n[s]\nk=3\nj=4\n"},
  };
}

TEST(HostileSettings, ReadsNeverFailAndAWriteKeepsEveryOtherByte) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = dir / "Kestrum.ini";
    test::WriteFile(path, c.text);
    for (const Read& read : c.reads) {
      EXPECT_TRUE(sys::ReadProfileString(read.section, read.key, "-", read.buffer, path) == read.expected)
          << read.section.substr(0, 20) << "/" << read.key.substr(0, 20);
    }

    EXPECT_EQ(sys::WriteProfileString(c.section, c.key, c.value, path), c.after.has_value());
    const std::string now = test::ReadFile(path);
    const std::string& expected = c.after ? *c.after : c.text;
    EXPECT_TRUE(now == expected) << "the file holds " << now.size() << " bytes, expected " << expected.size();
    EXPECT_EQ(test::FileNames(dir.path()), std::vector<std::string>{"Kestrum.ini"});
  }
}

}  // namespace
}  // namespace kestrum
