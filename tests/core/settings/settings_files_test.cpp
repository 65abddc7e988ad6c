/*
 * Checks the per-run cache of SettingsFiles over Kestrum.ini in the working folder and over
 * bridge.ini and dialup.ini under XDG_CONFIG_HOME/kestrum. Each file is read once, and Reread or a
 * new SettingsFiles reads it again. A write merges into the file as it is on disk, after which the
 * cache holds what that write found.
 */
#include "core/settings/settings_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/fakes.h"

namespace kestrum::core {
namespace {

using test::CoreFixture;

// A core fixture whose user files live in its own configuration folder.
struct FilesFixture : CoreFixture {
  FilesFixture() { setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1); }
};

// One key of each file the program reads.
struct FileCase {
  IniFile file;
  const char* path;  // below the fixture's folder
  const char* section;
  TextKey key;
};
const FileCase kFiles[] = {
    {IniFile::kKestrum, "work/Kestrum.ini", kMainSection, kLanSoundKey},
    {IniFile::kBridge, "config/kestrum/bridge.ini", kAutoSection, TextKey{IniFile::kBridge, "Rule1", "", 512}},
    {IniFile::kDialUp, "config/kestrum/dialup.ini", kDialledSection, kDialledKey},
};

// Builds a file holding one section with one key set to the value.
std::string Line(const FileCase& c, const std::string& value) {
  return std::string("[") + c.section + "]\n" + std::string(c.key.name) + "=" + value + "\n";
}

TEST(SettingsFiles, EachFileIsReadOnceUntilAFreshReadIsAsked) {
  for (const FileCase& c : kFiles) {
    FilesFixture f;
    const std::string path = (f.dir / c.path).string();
    EXPECT_EQ(f.settings.Path(c.file), path);
    test::WriteFile(path, Line(c, "first"));
    EXPECT_EQ(f.settings.ReadText(c.section, c.key), "first") << path;

    test::WriteFile(path, Line(c, "second"));
    // The cache answers both after the file changes and after it is removed.
    EXPECT_EQ(f.settings.ReadText(c.section, c.key), "first") << path << ": answered from what was read";
    std::filesystem::remove(path);
    EXPECT_EQ(f.settings.ReadText(c.section, c.key), "first") << path << ": the file is not opened again";

    test::WriteFile(path, Line(c, "third"));
    f.settings.Reread(c.file);
    EXPECT_EQ(f.settings.ReadText(c.section, c.key), "third") << path;
    // A fresh SettingsFiles for the same working folder reads from disk.
    EXPECT_EQ(SettingsFiles(f.cwd).ReadText(c.section, c.key), "third") << path << ": a new run reads the file";
  }
}

TEST(SettingsFiles, AWriteGoesToDiskAtOnceAndIsSeenByTheNextRead) {
  FilesFixture f;
  f.WriteIni("[Kestrum]\nLanSound=lan.wav\n");
  EXPECT_EQ(f.settings.ReadText(kMainSection, kLanSoundKey), "lan.wav");
  // Another program's edit after the read: the write merges into the file as it is then.
  f.WriteIni("[Kestrum]\nLanSound=lan.wav\nModemSound=hand.wav\n");

  ASSERT_TRUE(f.settings.WriteFlag(kMainSection, kBatteryKey, false));
  // The Battery flag is appended after ModemSound, which only the other program's edit put there.
  EXPECT_EQ(test::ReadFile(f.IniPath()), "[Kestrum]\nLanSound=lan.wav\nModemSound=hand.wav\nBattery=0\n");
  EXPECT_EQ(f.settings.ReadInteger(kMainSection, kBatteryKey), 0);
  // After the write the cache also knows ModemSound, which was never read before.
  EXPECT_EQ(f.settings.ReadText(kMainSection, kModemSoundKey), "hand.wav") << "what the write found is known";

  std::filesystem::create_directories(f.dir / "config/kestrum");
  ASSERT_TRUE(f.settings.WriteText(kDialledSection, kDialledKey, "/a u n"));
  EXPECT_EQ(test::ReadFile(f.settings.Path(IniFile::kDialUp)), "[Dialled]\nActive=/a u n\n");
  EXPECT_EQ(f.settings.ReadText(kDialledSection, kDialledKey), "/a u n");
}

TEST(SettingsFiles, AFailedWriteLeavesTheFileWholeAndReadsItAgain) {
  FilesFixture f;
  f.WriteIni("[Kestrum]\nLanSound=lan.wav\n");
  EXPECT_EQ(f.settings.ReadText(kMainSection, kLanSoundKey), "lan.wav");
  const std::string now = "[Kestrum]\nLanSound=other.wav\n";
  f.WriteIni(now);
  std::filesystem::permissions(f.IniPath(), std::filesystem::perms::owner_read);

  // A read-only file makes the write fail. The text on disk is unchanged, and the cache now holds
  // that text rather than the one read earlier.
  EXPECT_FALSE(f.settings.WriteText(kMainSection, kModemSoundKey, "m.wav"));
  EXPECT_EQ(test::ReadFile(f.IniPath()), now);
  EXPECT_EQ(f.settings.ReadText(kMainSection, kLanSoundKey), "other.wav") << "the file as the write found it";
}

}  // namespace
}  // namespace kestrum::core
