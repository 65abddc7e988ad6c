/*
 * Tests the file helpers behind the desktop targets. Saved settings are kept once and read back
 * value for value. Replacing a file keeps its permissions and refuses what cannot be written. A
 * missing file reads as no text and no error.
 */
#include "sys/desktop/target_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

#include "tests/support/temp_dir.h"

namespace kestrum::sys {
namespace {

namespace fs = std::filesystem;

TEST(SavedSettings, EveryValueComesBackAsItWasKept) {
  test::TempDir dir;
  const std::string path = (dir / "before/target.ini").string();
  // The values include newlines, backslashes, '=', brackets and a key kept as unset, none of which
  // may be confused with the file's own structure.
  const SavedSettings kept{
      {"plain", "value"},
      {"empty", ""},
      {"lines", "first\nsecond\n"},
      {"backslashes", "a\\nb\\\\c\\"},
      {"looks like a marker", "set:unset"},
      {"with=equals", "x=y"},
      {"not set", std::nullopt},
      {"[group]", "[value]"},
  };
  std::string reason;
  ASSERT_TRUE(KeepSavedSettings(path, kept, reason)) << reason;
  EXPECT_EQ(LoadSavedSettings(path), kept);

  // Kept once: a later call keeps the first settings.
  ASSERT_TRUE(KeepSavedSettings(path, {{"plain", "later"}}, reason));
  EXPECT_EQ(LoadSavedSettings(path), kept);
  // A missing file reads as nullopt, not as an empty set.
  EXPECT_EQ(LoadSavedSettings((dir / "missing.ini").string()), std::nullopt);
}

TEST(SavedSettings, OnlyTheUserCanReadThem) {
  test::TempDir dir;
  const std::string path = (dir / "before/target.ini").string();
  // With the umask cleared, the 0600 mode must come from the code itself rather than from the
  // process umask.
  const mode_t umask_before = ::umask(0);
  std::string reason;
  const bool kept = KeepSavedSettings(path, {{"password", "s3cret"}}, reason);
  ::umask(umask_before);
  ASSERT_TRUE(kept) << reason;
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(ReplaceTextFile, KeepsPermissionsAndNeverReplacesWhatItMustNot) {
  test::TempDir dir;
  const fs::path file = dir / "sub/file.conf";
  std::string reason;
  ASSERT_TRUE(ReplaceTextFile(file.string(), "one\n", reason)) << reason;
  // A new file gets 0644, and a later replacement keeps whatever mode the file has.
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0644));
  fs::permissions(file, fs::perms(0600));
  ASSERT_TRUE(ReplaceTextFile(file.string(), "two\n", reason)) << reason;
  EXPECT_EQ(test::ReadFile(file), "two\n");
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));

  fs::permissions(file, fs::perms(0444));
  // A read-only file is refused, its reason quotes the path, and its old text stays.
  EXPECT_FALSE(ReplaceTextFile(file.string(), "three\n", reason));
  EXPECT_EQ(reason, "'" + file.string() + "' は書き込み禁止です");
  EXPECT_EQ(test::ReadFile(file), "two\n");

  fs::create_directories(dir / "folder");
  // A folder is refused with its own reason; afterwards the first entry of sub is still the
  // replaced file.
  EXPECT_FALSE(ReplaceTextFile((dir / "folder").string(), "x", reason));
  EXPECT_EQ(reason, "'" + (dir / "folder").string() + "' はﾌｧｲﾙではありません");
  EXPECT_EQ(fs::directory_iterator(dir / "sub")->path().filename(), "file.conf") << "no temporary file stays";
}

TEST(ReadTextFile, MissingIsNoErrorUnreadableIs) {
  test::TempDir dir;
  std::string reason;
  EXPECT_EQ(ReadTextFile((dir / "missing").string(), reason), std::nullopt);
  EXPECT_EQ(reason, "");
  // Reading a folder fails with a reason, unlike a missing path.
  EXPECT_EQ(ReadTextFile(dir.path().string(), reason), std::nullopt);
  EXPECT_NE(reason, "");
}

}  // namespace
}  // namespace kestrum::sys
