/*
 * Builds a user's installation in a temporary tree (program files, settings and read-me files,
 * menu, desktop and autostart entries, the installation record, a hive with a proxy set and a
 * saved desktop state) beside files the user made, then runs RunUninstall over it. The tests check
 * that the desktop proxy targets are restored first and only then Kestrum's files are removed,
 * that a second run is quiet, and that a failed restore or an unparsable hive leaves every file in
 * place, shows one error message and returns kExitUninstallFailed. Left lists the files that
 * remain so a whole tree can be compared before and after.
 */
#include "core/uninstall.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "core/exit_codes.h"
#include "core/installed_files.h"
#include "tests/support/fakes.h"

namespace kestrum::core {
namespace {

namespace fs = std::filesystem;
using test::CoreFixture;
using test::HiveFileText;
using test::WriteFile;

// A user's installation as the installer leaves it, beside files of the user's own.
class Uninstall : public ::testing::Test {
 protected:
  // Every user folder points inside the fixture's directory, so the uninstall is confined to it.
  Uninstall() {
    shell_.home = (f_.dir / "home").string();
    shell_.config = (f_.dir / "config").string();
    shell_.programs = (f_.dir / "data/applications").string();
    shell_.autostart = shell_.config + "/autostart";
    shell_.desktop = shell_.home + "/Desktop";
    // Each program file holds its own name as content.
    for (const std::string& name : ProgramFiles()) WriteFile(folder_ / name, name);
    // The MODEM profile's HTTP value matches the hive's ProxyServer, the value the targets are
    // expected to follow.
    WriteFile(folder_ / kSettingsFile, "[MODEM_PROXY]\nHTTP=dial:3128\n");
    WriteFile(folder_ / kReadMeFile, "read me");
    // Each mode link gets an entry both in the menu folder and on the desktop.
    for (const char* link : kModeLinks) {
      WriteFile(Entry(shell_.programs + "/Kestrumset", link), "[Desktop Entry]\n");
      WriteFile(Entry(shell_.desktop, link), "[Desktop Entry]\n");
    }
    WriteFile(Entry(shell_.autostart, kStartupLink), "[Desktop Entry]\n");
    // RunUninstall is given only the folders in shell_, so this record holding folder_'s path is
    // how it can reach the installation folder.
    WriteFile(InstallationRecordPath(shell_.config), folder_.string() + "\n");
    f_.WriteHive(HiveFileText().Key("Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                                    "\"ProxyEnable\"=hex:01,00,00,00\n\"ProxyServer\"=\"dial:3128\"\n"));
    // Saved desktop state under config/kestrum; the whole folder is expected gone afterwards.
    WriteFile(fs::path(shell_.config) / "kestrum/desktop-before/kde.ini", "[Before]\n");
    // The user's own.
    WriteFile(folder_ / "notes.txt", "mine");
    WriteFile(fs::path(shell_.desktop) / "other.desktop", "[Desktop Entry]\n");
    WriteFile(fs::path(shell_.autostart) / "other.desktop", "[Desktop Entry]\n");
  }

  // Drops the link name's last four characters and adds .desktop, so "abcd.lnk" becomes
  // "abcd.desktop".
  static fs::path Entry(const std::string& folder, const char* link) {
    std::string name = link;
    return fs::path(folder) / (name.substr(0, name.size() - 4) + ".desktop");
  }

  // Relative paths of every non-directory under the fixture's directory; emptied folders do not
  // show here, so their removal is checked with fs::exists.
  std::set<std::string> Left() const {
    std::set<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(f_.dir.path())) {
      if (!entry.is_directory()) left.insert(fs::relative(entry.path(), f_.dir.path()).string());
    }
    return left;
  }

  CoreFixture f_;
  sys::UserFolders shell_;
  // A space in the folder name, two levels below home.
  fs::path folder_ = f_.dir / "home/My Apps/Kestrum";
};

TEST_F(Uninstall, RestoresEveryTargetThenRemovesOnlyKestrumsFiles) {
  EXPECT_EQ(RunUninstall(f_.platform, shell_), kExitDone);
  EXPECT_TRUE(f_.messages.shown.empty());
  ASSERT_EQ(f_.desktop.followed.size(), 1u);
  // The single follow carries the installed proxy, dial:3128.
  EXPECT_EQ(f_.desktop.followed[0].http, (sys::ProxyEndpoint{"dial", 3128})) << "the values the targets followed last";
  for (const sys::TargetAction action :
       {f_.desktop.last_actions.gnome, f_.desktop.last_actions.kde, f_.desktop.last_actions.environment}) {
    EXPECT_EQ(action, sys::TargetAction::kRestore);
  }

  // Only the user's three files remain.
  EXPECT_EQ(Left(), (std::set<std::string>{"home/My Apps/Kestrum/notes.txt", "home/Desktop/other.desktop",
                                           "config/autostart/other.desktop"}));
  EXPECT_FALSE(fs::exists(shell_.programs + "/Kestrumset"));
  EXPECT_FALSE(fs::exists(shell_.config + "/kestrum"));

  // A second run finds nothing to do.
  EXPECT_EQ(RunUninstall(f_.platform, shell_), kExitDone);
  // The second run has nothing to restore or remove and shows no message.
  EXPECT_TRUE(f_.messages.shown.empty());
}

TEST_F(Uninstall, AnEmptiedFolderGoesToo) {
  // Without the user's note nothing else is left in the folder, so the folder itself is removed.
  fs::remove(folder_ / "notes.txt");
  EXPECT_EQ(RunUninstall(f_.platform, shell_), kExitDone);
  EXPECT_FALSE(fs::exists(folder_));
  // Its parent, My Apps, is not the installer's, so it stays.
  EXPECT_TRUE(fs::exists(folder_.parent_path())) << "only the folder the installer named";
}

// Nothing is removed while a target is not back: the settings kept from before and the
// record stay for a second try.
TEST_F(Uninstall, ATargetThatCannotBeRestoredStopsBeforeAnyRemoval) {
  const std::set<std::string> before = Left();
  // Only the KDE target fails; the message shows its name and the failure text after a newline.
  f_.desktop.failures = {{"KDE", "'kioslaverc' の書き込みに失敗しました"}};
  EXPECT_EQ(RunUninstall(f_.platform, shell_), kExitUninstallFailed);
  ASSERT_EQ(f_.messages.shown.size(), 1u);
  EXPECT_EQ(f_.messages.shown[0].caption, "Kestrum");
  EXPECT_EQ(f_.messages.shown[0].text, "ﾃﾞｽｸﾄｯﾌﾟのﾌﾟﾛｷｼ設定 (KDE) を元に戻せません。\n'kioslaverc' の書き込みに失敗しました");
  EXPECT_EQ(f_.messages.shown[0].icon, sys::MessageIcon::kError);
  // Not a single file is removed, the settings kept from before included.
  EXPECT_EQ(Left(), before);
}

TEST_F(Uninstall, AHiveThatCannotBeParsedStopsBeforeAnyRemoval) {
  // A hive that cannot be parsed makes the uninstall fail before any target is touched.
  f_.WriteHive(HiveFileText().Lines("not a hive\n"));
  const std::set<std::string> before = Left();
  EXPECT_EQ(RunUninstall(f_.platform, shell_), kExitUninstallFailed);
  ASSERT_EQ(f_.messages.shown.size(), 1u);
  // The message names the hive's path.
  EXPECT_NE(f_.messages.shown[0].text.find(f_.hive.path().string()), std::string::npos) << f_.messages.shown[0].text;
  // No target followed, so the stop comes before restoring.
  EXPECT_TRUE(f_.desktop.followed.empty());
  EXPECT_EQ(Left(), before);
}

}  // namespace
}  // namespace kestrum::core
