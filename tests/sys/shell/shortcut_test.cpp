/*
 * Checks how a shortcut becomes a desktop entry file. TargetFolder gives the folder that holds a
 * target, ShortcutFilePath puts ".desktop" in place of ".lnk", and CreateShortcut writes an entry.
 * In that entry the name is the link's file name, TryExec is the target, and Path is the target's
 * folder unless a working directory is given.
 */
#include "sys/shell/shortcut.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/temp_dir.h"

namespace kestrum::sys {
namespace {

TEST(TargetFolder, DropsTheTrailingSlashExceptAtTheRoot) {
  const std::map<std::string, std::string> cases = {
      {"/opt/Kestrumset/Kestrum", "/opt/Kestrumset"},
      {"/Kestrum", "/"},
      {"//Kestrum", "/"},
      {"/opt/x//Kestrum", "/opt/x"},
      {"Kestrum", ""},
  };
  // Repeated slashes before the file name go as well, and a target with no slash has no folder, so
  // it gives "".
  for (const auto& [target, folder] : cases) EXPECT_EQ(TargetFolder(target), folder) << target;
}

TEST(ShortcutFilePath, PutsDesktopInPlaceOfLnk) {
  EXPECT_EQ(ShortcutFilePath("/d/MODEMﾓｰﾄﾞ 切替.lnk"), "/d/MODEMﾓｰﾄﾞ 切替.desktop");
  // A path that already ends in ".desktop" is kept, and any other name has ".desktop" added.
  EXPECT_EQ(ShortcutFilePath("/d/Kestrumset.desktop"), "/d/Kestrumset.desktop");
  EXPECT_EQ(ShortcutFilePath("/d/Kestrumset"), "/d/Kestrumset.desktop");
}

TEST(CreateShortcut, TakesNameFolderAndIconFromItsTarget) {
  const test::TempDir dir;
  const auto PathOf = [&dir](const std::string& name) { return (dir / name).string(); };
  Shortcut shortcut;
  shortcut.link_path = PathOf("LANﾓｰﾄﾞ 切替.lnk");
  shortcut.target = "/opt/Kestrumset/Kestrum";
  shortcut.arguments = {"-LAN"};
  shortcut.icon = "/opt/Kestrumset/icons/kestrum-2.svg";
  ASSERT_TRUE(CreateShortcut(shortcut));
  EXPECT_EQ(test::ReadFile(PathOf("LANﾓｰﾄﾞ 切替.desktop")),
            "[Desktop Entry]\nType=Application\nName=LANﾓｰﾄﾞ 切替\nExec=/opt/Kestrumset/Kestrum -LAN\n"
            "TryExec=/opt/Kestrumset/Kestrum\nPath=/opt/Kestrumset\nIcon=/opt/Kestrumset/icons/kestrum-2.svg\n");

  // A given working directory wins; without an icon none is named.
  shortcut.working_directory = "/srv";
  shortcut.icon.clear();
  ASSERT_TRUE(CreateShortcut(shortcut));
  EXPECT_EQ(test::ReadFile(PathOf("LANﾓｰﾄﾞ 切替.desktop")),
            "[Desktop Entry]\nType=Application\nName=LANﾓｰﾄﾞ 切替\nExec=/opt/Kestrumset/Kestrum -LAN\n"
            "TryExec=/opt/Kestrumset/Kestrum\nPath=/srv\n");

  // Launchers that look for the program before reading %% need it behind env.
  shortcut.target = "/opt/100%/Kestrum";
  ASSERT_TRUE(CreateShortcut(shortcut));
  // Only the Exec line is looked for here, so the other keys written for this target are not
  // pinned by this check.
  EXPECT_NE(test::ReadFile(PathOf("LANﾓｰﾄﾞ 切替.desktop")).find("\nExec=/usr/bin/env /opt/100%%/Kestrum -LAN\n"),
            std::string::npos);

  // Each of these targets is refused: an empty one, a name holding "=", and one holding "="
  // together with "%".
  for (const char* target : {"", "/opt/a=b/Kestrum", "/opt/a=b%/Kestrum"}) {
    shortcut.target = target;
    EXPECT_FALSE(CreateShortcut(shortcut)) << target;
  }
}

}  // namespace
}  // namespace kestrum::sys
