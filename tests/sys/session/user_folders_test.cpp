/*
 * Checks two things. UserFoldersFor resolves the home, autostart, desktop, programs, config and
 * data folders from a function that looks up environment variables. DesktopDirFromUserDirs reads
 * XDG_DESKTOP_DIR from the text of a user-dirs.dirs file. FoldersFor answers those lookups from a
 * map, so no real variable is read or changed. The one exception is the account's home folder,
 * which is used when HOME is absent.
 */
#include "sys/session/user_folders.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/temp_dir.h"

namespace kestrum::sys {
namespace {

using Env = std::map<std::string, std::string>;

UserFolders FoldersFor(const Env& env) {
  // An absent name gives nullopt, which is kept apart from a name set to "", so the empty-value
  // case below reaches the function as a real empty string.
  return UserFoldersFor([&env](std::string_view name) -> std::optional<std::string> {
    const auto it = env.find(std::string(name));
    if (it == env.end()) return std::nullopt;
    return it->second;
  });
}

TEST(UserFoldersFor, FollowTheBaseDirectoriesAndTheirDefaults) {
  test::TempDir home;
  const std::string h = home.path().string();

  UserFolders folders = FoldersFor({{"HOME", h}});
  EXPECT_EQ(folders.home, h);
  EXPECT_EQ(folders.autostart, h + "/.config/autostart");
  EXPECT_EQ(folders.desktop, h + "/Desktop");
  EXPECT_EQ(folders.programs, h + "/.local/share/applications");
  EXPECT_EQ(folders.config, h + "/.config");
  EXPECT_EQ(folders.data, h + "/.local/share");

  // Trailing slashes are dropped: h + "/" gives h, and h + "/cfg/" gives h + "/cfg".
  folders = FoldersFor({{"HOME", h + "/"}, {"XDG_CONFIG_HOME", h + "/cfg/"}, {"XDG_DATA_HOME", h + "/data"}});
  EXPECT_EQ(folders.home, h);
  EXPECT_EQ(folders.autostart, h + "/cfg/autostart");
  EXPECT_EQ(folders.programs, h + "/data/applications");
  EXPECT_EQ(folders.config, h + "/cfg");

  // Empty and relative values are not base directories.
  folders = FoldersFor({{"HOME", h}, {"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", "data"}});
  // The empty and relative values fall back to HOME/.config and HOME/.local/share.
  EXPECT_EQ(folders.autostart, h + "/.config/autostart");
  EXPECT_EQ(folders.programs, h + "/.local/share/applications");

  // The desktop is named by user-dirs.dirs in the configuration folder.
  test::WriteFile(home / "cfg/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/デスクトップ\"\n");
  // user-dirs.dirs is looked for in XDG_CONFIG_HOME, and $HOME in it becomes this HOME.
  EXPECT_EQ(FoldersFor({{"HOME", h}, {"XDG_CONFIG_HOME", h + "/cfg"}}).desktop, h + "/デスクトップ");

  // Without HOME the account's home folder is used.
  EXPECT_FALSE(FoldersFor({}).home.empty());
  // A home of "/" gives "/.config/autostart" with no doubled slash.
  EXPECT_EQ(FoldersFor({{"HOME", "/"}}).autostart, "/.config/autostart");
}

TEST(DesktopDirFromUserDirs, ReadsTheAssignmentsTheConventionAllows) {
  struct Case {
    std::string text;
    std::optional<std::string> desktop;
  } cases[] = {
      {"# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "/home/u/Desktop"},
      {"XDG_DESKTOP_DIR=\"/srv/desk/\"", "/srv/desk"},
      {"  XDG_DESKTOP_DIR = \"$HOME\"  ", "/home/u"},  // a desktop turned off is the home folder
      {"XDG_DESKTOP_DIR=$HOME/Bare", "/home/u/Bare"},
      {"XDG_DESKTOP_DIR=\"$HOME/a \\\"q\\\" \\$x\"", "/home/u/a \"q\" $x"},
      {"XDG_DESKTOP_DIR=\"$HOME/one\"\nXDG_DESKTOP_DIR=\"$HOME/two\"", "/home/u/two"},
      {"XDG_DESKTOP_DIR=\"$HOME/good\"\nXDG_DESKTOP_DIR=\"relative\"", "/home/u/good"},
      {"XDG_DESKTOP_DIR=\"$HOMEX/x\"", std::nullopt},
      {"XDG_DESKTOP_DIR=\"$HOME/unclosed", std::nullopt},
      {"#XDG_DESKTOP_DIR=\"/srv\"", std::nullopt},
      {"XDG_DESKTOP_DIRS=\"/srv\"", std::nullopt},
      {"", std::nullopt},
  };
  // From the cases: the last valid assignment wins, and a later relative one is skipped. $HOME is
  // expanded only as a whole name, so "$HOMEX" gives nothing. Quoted values allow backslash
  // escapes, unquoted values are accepted, and a trailing slash is dropped.
  for (const auto& c : cases) EXPECT_EQ(DesktopDirFromUserDirs(c.text, "/home/u"), c.desktop) << c.text;
  // With "/" as home, "$HOME/Desktop" gives "/Desktop", not "//Desktop".
  EXPECT_EQ(DesktopDirFromUserDirs("XDG_DESKTOP_DIR=\"$HOME/Desktop\"", "/"), "/Desktop");
  // "$HOME" alone with home "/" stays "/", and is not cut to an empty string by the trailing-slash
  // rule.
  EXPECT_EQ(DesktopDirFromUserDirs("XDG_DESKTOP_DIR=\"$HOME\"", "/"), "/");
}

}  // namespace
}  // namespace kestrum::sys
