/*
 * Exercises the INI-style profile functions. ReadProfileString and ReadProfileInt find the first
 * section and the first key of a name, ignoring case and surrounding blanks, and otherwise return
 * the default. WriteProfileString changes or adds a single line and keeps every other line, the
 * line ends, the BOM and the file's encoding. It replaces the file whole, so no temporary file
 * stays beside it. A file that is not UTF-8 is read as CP932, and a file that decodes as neither
 * is read but never written. ProfileText parses text once and answers reads from memory. The
 * fixture gives each test a fresh folder holding the path "Kestrum.ini".
 */
#include "sys/text/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kestrum::sys {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

class ProfileTest : public ::testing::Test {
 protected:
  // Lists the file names in the folder; the tests use it to show that only Kestrum.ini remains
  // after a write or a refusal.
  std::vector<std::string> FolderContent() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    return names;
  }

  TempDir dir;
  // This works because dir is declared before path, so dir is already built when path is set.
  std::string path = (dir / "Kestrum.ini").string();
};

// ---- Reading ----------------------------------------------------------------------------------

struct ReadCase {
  const char* name;
  std::string file;
  std::string section;
  std::string key;
  std::string def;
  // The size of a C-style buffer: the result holds at most buffer - 1 bytes, cut only between
  // whole UTF-8 characters. A default value is cut the same way.
  std::size_t buffer;
  std::string expected;
};

// For example, "音楽" is six UTF-8 bytes. A buffer of 6 allows five bytes, so the cut falls after
// the first three-byte character. A buffer of 7 allows six bytes and keeps both. A buffer of 0
// gives "" even when a default is given.
const ReadCase kReadCases[] = {
    {"names ignore case", "[kestrum]\nlansound=a.wav\n", "KESTRUM", "LanSound", "-", 256, "a.wav"},
    {"blanks around names and value", " [ S\t] \n \t k \t=\t a b \t\n", "S", "k", "-", 256, "a b"},
    {"blanks around the asked names", "[S]\nk=v\n", " S ", "\tk ", "-", 256, "v"},
    {"double quotes removed once", "[S]\nk=\"\"x\"\"\n", "S", "k", "-", 256, "\"x\""},
    {"single quotes removed", "[S]\nk='x y'\n", "S", "k", "-", 256, "x y"},
    {"quotes keep blanks inside", "[S]\nk = \" x \" \n", "S", "k", "-", 256, " x "},
    {"unmatched quotes stay", "[S]\nk=\"x'\n", "S", "k", "-", 256, "\"x'"},
    {"a lone quote stays", "[S]\nk=\"\n", "S", "k", "-", 256, "\""},
    {"empty value is not the default", "[S]\nk=\n", "S", "k", "-", 256, ""},
    {"value keeps further equals signs", "[S]\nk=a=b\n", "S", "k", "-", 256, "a=b"},
    {"missing section", "[S]\nk=v\n", "T", "k", "def", 256, "def"},
    {"missing key", "[S]\nk=v\n", "S", "j", "def", 256, "def"},
    {"key of another section", "[A]\nk=a\n[B]\nj=b\n", "B", "k", "def", 256, "def"},
    {"keys before any section ignored", "k=top\n[S]\nj=v\n", "S", "k", "def", 256, "def"},
    {"line without equals is no key", "[S]\nk\nk=v\n", "S", "k", "-", 256, "v"},
    {"comment lines are no keys", "[S]\n;k=c\n# k=h\nk=v\n", "S", "k", "-", 256, "v"},
    {"text after the bracket ignored", "[S] ; note\nk=v\n", "S", "k", "-", 256, "v"},
    {"first of duplicate keys", "[S]\nk=first\nK=second\n", "S", "k", "-", 256, "first"},
    {"first of duplicate sections", "[S]\nk=first\n[T]\n[s]\nk=second\n", "S", "k", "-", 256, "first"},
    {"later duplicate section unread", "[S]\nk=1\n[S]\nj=only\n", "S", "j", "def", 256, "def"},
    {"CRLF line ends", "[S]\r\nk=v\r\nj=w\r\n", "S", "k", "-", 256, "v"},
    {"BOM skipped", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", "-", 256, "v"},
    {"no final line end", "[S]\nk=v", "S", "k", "-", 256, "v"},
    {"cut to buffer less one", "[S]\nk=abcdef\n", "S", "k", "-", 4, "abc"},
    {"cut keeps whole characters", "[S]\nk=音楽\n", "S", "k", "-", 6, "音"},
    {"cut after whole characters", "[S]\nk=音楽\n", "S", "k", "-", 7, "音楽"},
    {"default cut too", "", "S", "k", "abcdef", 3, "ab"},
    {"buffer of zero", "[S]\nk=v\n", "S", "k", "def", 0, ""},
    {"NUL ends the value", std::string("[S]\nk=ab\0cd\n", 12), "S", "k", "-", 256, "ab"},
};

class ProfileReadTest : public ProfileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ProfileReadTest, ReadsValue) {
  const ReadCase& c = GetParam();
  WriteFile(path, c.file);
  EXPECT_EQ(ReadProfileString(c.section, c.key, c.def, c.buffer, path), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileReadTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             // The cast to unsigned char is needed because passing isalnum a
                             // negative char is undefined.
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST_F(ProfileTest, MissingFileGivesDefaultAndCreatesNothing) {
  // A missing file is not an error: both readers return their defaults.
  EXPECT_EQ(ReadProfileString("S", "k", "def", 256, path), "def");
  EXPECT_EQ(ReadProfileInt("S", "k", 5, path), 5);
  // Reading must not create the file it looks in.
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(ProfileTest, ReadsIntegers) {
  struct IntCase {
    std::string value;
    std::int32_t expected;
  };
  // From these cases: quotes are removed before parsing, and a sign and decimal digits are read up
  // to the first other byte. Text without digits gives 0, while an empty value gives the default.
  // Results outside the int32 range are clamped to its limits.
  const IntCase cases[] = {
      {"42", 42},
      {"-17", -17},
      {"+5", 5},
      {"\" 12\"", 12},           // blanks inside quotes
      {"12abc", 12},             // digits up to the first other byte
      {"abc", 0},                // no digits
      {"-", 0},
      {"0x1F", 0},               // decimal only
      {"\"\"", 7},               // empty once unquoted: the default
      {"", 7},                   // empty: the default
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},            // clamped
      {"99999999999999999999999", 2147483647},
      {"-2147483648", -2147483648},
      {"-2147483649", -2147483648},
  };
  for (const IntCase& c : cases) {
    WriteFile(path, "[S]\nn=" + c.value + "\n");
    // The section and key are written in a different case from the file on purpose, to show that
    // lookup ignores case.
    EXPECT_EQ(ReadProfileInt("s", "N", 7, path), c.expected) << "value: " << c.value;
  }
  EXPECT_EQ(ReadProfileInt("S", "missing", 7, path), 7);
}

// ---- Writing ----------------------------------------------------------------------------------

struct WriteCase {
  const char* name;
  std::optional<std::string> before;  // nothing: no file
  std::string section;
  std::string key;
  std::string value;
  std::string after;
};

// From these cases: a new key goes right after the section's last key line, ahead of the comments
// and blank lines that follow it. A new section is placed after one blank line, and a blank line
// already at the end is reused for this. The line end used is copied from the file. Keys before
// the first section belong to no section, so writing "x" to [A] adds a new section.
const WriteCase kWriteCases[] = {
    {"replace keeps other lines and order",
     "; settings\n[A]\nx=1\n[Kestrum]\nLanSound=old\nModemSound=m\n\n[B]\ny=2\n", "KESTRUM", "lansound", "new",
     "; settings\n[A]\nx=1\n[Kestrum]\nLanSound=new\nModemSound=m\n\n[B]\ny=2\n"},
    {"replace drops blanks and quotes of the old line", "[S]\n  Key = \"old\"  \n", "S", "key", "new",
     "[S]\nKey=new\n"},
    {"add key after the last key, before the blank line", "[A]\nx=1\n; about B\n\n[B]\ny=2\n", "A", "z", "3",
     "[A]\nx=1\nz=3\n; about B\n\n[B]\ny=2\n"},
    {"add key to a section without keys", "[A]\n\n[B]\ny=2\n", "A", "z", "3", "[A]\nz=3\n\n[B]\ny=2\n"},
    {"add key at the end without final line end", "[A]\nx=1", "A", "z", "3", "[A]\nx=1\nz=3\n"},
    {"new section after a blank line", "[A]\nx=1\n", "B", "y", "2", "[A]\nx=1\n\n[B]\ny=2\n"},
    {"new section reuses a final blank line", "[A]\nx=1\n\n", "B", "y", "2", "[A]\nx=1\n\n[B]\ny=2\n"},
    {"new section without final line end", "[A]\nx=1", "B", "y", "2", "[A]\nx=1\n\n[B]\ny=2\n"},
    {"new file", std::nullopt, "Kestrum", "ChangeSound", "1", "[Kestrum]\nChangeSound=1\n"},
    {"empty file", "", "Kestrum", "ChangeSound", "1", "[Kestrum]\nChangeSound=1\n"},
    {"empty value stays as key=", "[A]\nx=1\n", "A", "x", "", "[A]\nx=\n"},
    {"empty value for a new key", "[A]\n", "A", "HTTP", "", "[A]\nHTTP=\n"},
    {"names written trimmed", std::nullopt, " A\t", " k ", "v", "[A]\nk=v\n"},
    {"CRLF kept when adding a key", "[A]\r\nx=1\r\n\r\n[B]\r\n", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\n"},
    {"CRLF kept for a new section", "[A]\r\nx=1\r\n", "B", "y", "2", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n"},
    {"CRLF kept when replacing", "[A]\r\nx=1\r\ny=2", "A", "x", "9", "[A]\r\nx=9\r\ny=2"},
    {"BOM kept", "\xEF\xBB\xBF[A]\nx=1\n", "A", "x", "2", "\xEF\xBB\xBF[A]\nx=2\n"},
    {"first of duplicate keys replaced", "[A]\nx=1\nx=2\n", "A", "x", "9", "[A]\nx=9\nx=2\n"},
    {"first of duplicate sections written", "[A]\nx=1\n[B]\n[A]\ny=2\n", "a", "y", "5",
     "[A]\nx=1\ny=5\n[B]\n[A]\ny=2\n"},
    {"keys before any section untouched", "x=1\n", "A", "x", "2", "x=1\n\n[A]\nx=2\n"},
};

class ProfileWriteTest : public ProfileTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(ProfileWriteTest, WritesFile) {
  const WriteCase& c = GetParam();
  if (c.before) WriteFile(path, *c.before);
  // Every case must succeed, give the exact text, and read back the value just written.
  ASSERT_TRUE(WriteProfileString(c.section, c.key, c.value, path));
  EXPECT_EQ(ReadFile(path), c.after);
  EXPECT_EQ(ReadProfileString(c.section, c.key, "-", 256, path), c.value);
  EXPECT_EQ(FolderContent(), std::vector<std::string>{"Kestrum.ini"});  // no temporary file left
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileWriteTest, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// Each of these would add or hide a line, make a key that reads back differently, or bring in
// bytes that are not UTF-8.
TEST_F(ProfileTest, RefusesWhatWouldNotReadBackAsOneKey) {
  struct Refused {
    std::string section, key, value;
  };
  const Refused cases[] = {
      {"A", "x", "1\n[B]\ny=2"},  // would inject lines
      {"A", "x", "1\r"},
      {"A", "x", std::string("a\0b", 3)},
      {"A\nB", "x", "1"},
      {"A]", "x", "1"},
      {"A", "", "1"},
      {"A", "  ", "1"},
      {"A", "x=y", "1"},
      {"A", "[B]", "1"},
      {"A", ";x", "1"},
      // Not UTF-8: the file would then read as CP932, every other key with it.
      {"A", "x", "\x89\xB9"},
      {"A", "k\xB0", "1"},
      {"2M\xB0X", "x", "1"},
  };
  const std::string before = "[A]\nx=0\n";
  WriteFile(path, before);
  for (const Refused& c : cases) {
    EXPECT_FALSE(WriteProfileString(c.section, c.key, c.value, path)) << c.section << "/" << c.key;
    // The file is compared after each refusal, so a refused write must leave it byte for byte
    // unchanged.
    EXPECT_EQ(ReadFile(path), before);
  }
}

// ---- Legacy encoding --------------------------------------------------------------------------

TEST_F(ProfileTest, ReadsCp932AndWritesOnlyTheKeysLineInIt) {
  // "音" and half-width "ｻｳﾝﾄﾞ" in CP932.
  const std::string legacy = "[Kestrum]\r\nLanSound=\x89\xB9\r\nModemSound=\xBB\xB3\xDD\xC4\xDE\r\n";
  WriteFile(path, legacy);
  EXPECT_EQ(ReadProfileString("Kestrum", "LanSound", "", 256, path), "音");
  EXPECT_EQ(ReadProfileString("Kestrum", "ModemSound", "", 256, path), "ｻｳﾝﾄﾞ");

  // The new key is appended with CRLF, matching the lines already in the file.
  ASSERT_TRUE(WriteProfileString("Kestrum", "Battery", "0", path));
  EXPECT_EQ(ReadFile(path), legacy + "Battery=0\r\n");
  // The new line is CP932 too, so that the file still reads as one encoding.
  ASSERT_TRUE(WriteProfileString("Kestrum", "ModemSound", "音.wav", path));
  EXPECT_EQ(ReadFile(path), "[Kestrum]\r\nLanSound=\x89\xB9\r\nModemSound=\x89\xB9.wav\r\nBattery=0\r\n");
  // A section and a key that are both new must also fit CP932 and read back unchanged.
  ASSERT_TRUE(WriteProfileString("新規", "鍵", "ｻ", path));
  EXPECT_EQ(ReadProfileString("新規", "鍵", "", 256, path), "ｻ");
  // CP932 has no "é": refused, the file untouched.
  const std::string before = ReadFile(path);
  EXPECT_FALSE(WriteProfileString("Kestrum", "LanSound", "caf\xC3\xA9", path));
  EXPECT_EQ(ReadFile(path), before);
}

TEST_F(ProfileTest, AStrayByteInAUtf8FileChangesNoOtherLine) {
  // UTF-8 "あい" beside one byte that is not UTF-8: the file reads as CP932, where the
  // UTF-8 bytes mean other characters; a write must not turn them into those for good.
  const std::string before = "[Kestrum]\nLanSound=\xE3\x81\x82\xE3\x81\x84.wav\nNote=\xB1\nBattery=1\n";
  WriteFile(path, before);
  // Only the line for Battery changes; every other byte is copied as it was, the stray byte
  // included.
  ASSERT_TRUE(WriteProfileString("Kestrum", "Battery", "0", path));
  EXPECT_EQ(ReadFile(path), "[Kestrum]\nLanSound=\xE3\x81\x82\xE3\x81\x84.wav\nNote=\xB1\nBattery=0\n");
  ASSERT_TRUE(WriteProfileString("Kestrum", "ModemSound", "m.wav", path));
  EXPECT_EQ(ReadFile(path), "[Kestrum]\nLanSound=\xE3\x81\x82\xE3\x81\x84.wav\nNote=\xB1\nBattery=0\nModemSound=m.wav\n");
  // The stray byte's own line written over: nothing keeps the file from being UTF-8 again,
  // and the new line is UTF-8 with it.
  ASSERT_TRUE(WriteProfileString("Kestrum", "Note", "い", path));
  // The literal "あい" is the same bytes as before. With Note's line replaced, the file is valid
  // UTF-8 again, so the read below returns it as UTF-8 and not as CP932.
  EXPECT_EQ(ReadFile(path), "[Kestrum]\nLanSound=あい.wav\nNote=い\nBattery=0\nModemSound=m.wav\n");
  EXPECT_EQ(ReadProfileString("Kestrum", "LanSound", "", 256, path), "あい.wav");
}

TEST_F(ProfileTest, UndecodableFileReadsWhatItCanAndIsNeverRewritten) {
  // 0xFF is neither UTF-8 nor CP932.
  const std::string before = "[S]\nbad=a\xFF" "b\nk=v\n";
  WriteFile(path, before);
  EXPECT_EQ(ReadProfileString("S", "k", "-", 256, path), "v");
  // A byte that cannot be decoded reads as U+FFFD, and the other characters of the value stay as
  // they are.
  EXPECT_EQ(ReadProfileString("S", "bad", "-", 256, path), "a\uFFFDb");

  // The write is refused before anything is written, so neither the file nor a temporary file
  // changes.
  EXPECT_FALSE(WriteProfileString("S", "k", "w", path));
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_EQ(FolderContent(), std::vector<std::string>{"Kestrum.ini"});
}

// A text parsed once answers every read from memory, by the same rules; a write hands back
// the file's whole text as it left it, CP932 bytes and all.
TEST_F(ProfileTest, ParsedTextAnswersFromMemoryAndAWriteHandsItsTextBack) {
  const std::string cp932 = "[Kestrum]\nLanSound=\x89\xB9\n[kestrum]\nBattery=5\n";  // 0x89B9: "音"
  WriteFile(path, cp932 + "[S]\nk = \"v\"\nk=second\n");
  const ProfileText text = ProfileText::Load(path);
  // The file is deleted, so every read below must be answered from the parsed text.
  fs::remove(path);
  EXPECT_EQ(text.ReadString("KESTRUM", "lansound", "-", 256), "音");
  EXPECT_EQ(text.ReadInt("Kestrum", "Battery", 7), 7) << "a later section of the same name is never read";
  EXPECT_EQ(text.ReadString(" s ", "K", "-", 256), "v") << "the first key of a name, unquoted";
  EXPECT_EQ(text.ReadString("S", "missing", "def", 3), "de");
  // A ProfileText built with no arguments holds no keys and returns the default.
  EXPECT_EQ(ProfileText().ReadInt("S", "k", 4), 4);

  WriteFile(path, cp932);
  std::string after;
  // The optional last argument receives the file's whole text as written, still in CP932 here.
  ASSERT_TRUE(WriteProfileString("Kestrum", "ModemSound", "音", path, &after));
  EXPECT_EQ(after, ReadFile(path));
  // Constructing a ProfileText from text decodes CP932 as loading a file does.
  EXPECT_EQ(ProfileText(after).ReadString("Kestrum", "ModemSound", "-", 256), "音");
}

// ---- Failures and file properties -------------------------------------------------------------

TEST_F(ProfileTest, ReadOnlyFileStaysUnchanged) {
  const std::string before = "[A]\nx=1\n";
  WriteFile(path, before);
  // Without write permission the replacement fails for a changed key and for a new section alike.
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);

  EXPECT_FALSE(WriteProfileString("A", "x", "2", path));
  EXPECT_FALSE(WriteProfileString("B", "y", "2", path));
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_EQ(FolderContent(), std::vector<std::string>{"Kestrum.ini"});
}

TEST_F(ProfileTest, MissingFolderFails) {
  const fs::path missing = dir / "no-such-folder";
  EXPECT_FALSE(WriteProfileString("A", "x", "1", (missing / "Kestrum.ini").string()));
  // A missing parent folder is never created.
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(ProfileTest, FolderAtThePathFailsAndStays) {
  fs::create_directory(path);
  // A directory at the path is neither replaced nor removed, and reading it gives the default.
  EXPECT_FALSE(WriteProfileString("A", "x", "1", path));
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(ReadProfileString("A", "x", "def", 256, path), "def");
}

TEST_F(ProfileTest, ReplacementKeepsPermissionBits) {
  WriteFile(path, "[A]\nx=1\n");
  const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(path, mode);
  ASSERT_TRUE(WriteProfileString("A", "x", "2", path));
  // The file is replaced whole, so its permission bits must carry over to the new file.
  EXPECT_EQ(fs::status(path).permissions(), mode);
}

TEST_F(ProfileTest, WritesThroughSymbolicLink) {
  const fs::path target = dir / "real.ini";
  WriteFile(target, "[A]\nx=1\n");
  fs::create_symlink(target, path);
  ASSERT_TRUE(WriteProfileString("A", "x", "2", path));
  // The write goes to the link's target; the link itself stays a link.
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(ReadFile(target), "[A]\nx=2\n");
}

// ---- Hostile and large input ------------------------------------------------------------------

TEST_F(ProfileTest, SurvivesLongLinesGarbageAndManySections) {
  // A fixed seed makes the same garbage bytes on every run.
  std::mt19937 random(42);
  std::string garbage(200000, '\0');
  for (char& ch : garbage) ch = static_cast<char>(random());
  std::string many_sections;
  for (int i = 0; i < 50000; ++i) many_sections += "[s" + std::to_string(i) + "]\n";
  const std::string long_line(2 * 1024 * 1024, 'x');
  const std::string long_value(1024 * 1024, 'v');

  WriteFile(path, garbage + "\n[S]\n" + long_line + "\nk=" + long_value + "\n" + many_sections + "[T]\nj=w\n");
  // A value one megabyte long is cut to 255 bytes by the buffer of 256.
  EXPECT_EQ(ReadProfileString("S", "k", "-", 256, path), std::string(255, 'v'));
  EXPECT_EQ(ReadProfileString("T", "j", "-", 256, path), "w");
  // The long line has no "=", so it is not a key, and asking for it by name gives the default.
  EXPECT_EQ(ReadProfileString("S", long_line, "-", 256, path), "-");
  // Random bytes are not CP932: the file is read, never rewritten.
  EXPECT_FALSE(WriteProfileString("T", "j", "x", path));

  // Without the garbage the file is plain ASCII and can be written. The new key goes after k,
  // ahead of the 50000 section lines.
  WriteFile(path, "[S]\n" + long_line + "\nk=" + long_value + "\n" + many_sections);
  ASSERT_TRUE(WriteProfileString("S", "n", "1", path));
  EXPECT_EQ(ReadFile(path), "[S]\n" + long_line + "\nk=" + long_value + "\nn=1\n" + many_sections);
}

TEST_F(ProfileTest, HandlesHundredThousandKeys) {
  std::string text = "[S]\n";
  for (int i = 0; i < 100000; ++i) text += "key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  WriteFile(path, text);
  EXPECT_EQ(ReadProfileString("S", "key99999", "-", 256, path), "99999");
  ASSERT_TRUE(WriteProfileString("S", "key99999", "last", path));
  ASSERT_TRUE(WriteProfileString("S", "extra", "1", path));
  // The last line is "key99999=99999\n". Dropping its last 6 characters, "99999\n", leaves
  // "key99999=", to which "last\n" and the new line are added.
  EXPECT_EQ(ReadFile(path), text.substr(0, text.size() - 6) + "last\nextra=1\n");
}

// ---- Concurrency ------------------------------------------------------------------------------

TEST_F(ProfileTest, ConcurrentWritersLoseNothing) {
  // Forked processes, not threads, so the writers truly race on the one file.
  constexpr int kWriters = 6;
  constexpr int kKeys = 40;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // Child process: it only writes, then leaves.
    if (pid == 0) {
      bool ok = true;
      // Each writer sets its own keys, and every key twice, so replacements race with additions.
      for (int round = 0; round < 2; ++round) {
        for (int k = 0; k < kKeys; ++k) {
          const std::string section = "W" + std::to_string(k % 3);
          const std::string key = "w" + std::to_string(w) + "k" + std::to_string(k);
          // The write comes before && ok, so every write runs even after a failure.
          ok = WriteProfileString(section, key, std::to_string(round), path) && ok;
        }
      }
      // _exit skips the atexit handlers and buffered output the child inherited from the test
      // process.
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child exits with 0 only if all 80 of its writes succeeded.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int w = 0; w < kWriters; ++w) {
    for (int k = 0; k < kKeys; ++k) {
      const std::string section = "W" + std::to_string(k % 3);
      const std::string key = "w" + std::to_string(w) + "k" + std::to_string(k);
      // Every key must hold its round-1 value. A lost update would show as "missing" or "0". The
      // keys are spread over three sections by k % 3.
      EXPECT_EQ(ReadProfileString(section, key, "missing", 256, path), "1") << key;
    }
  }
  // No writer's temporary file remains after the race.
  EXPECT_EQ(FolderContent(), std::vector<std::string>{"Kestrum.ini"});
}

}  // namespace
}  // namespace kestrum::sys
