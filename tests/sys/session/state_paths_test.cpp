/*
 * Pins where state and lock files live. Every state file is under StateFolder, which is the
 * configuration folder plus "kestrum", and the forms without arguments take that folder from
 * XDG_CONFIG_HOME. Lock folders come from XDG_RUNTIME_DIR when that folder exists, and otherwise
 * from a cache folder. Each test computes its results first and restores the variables it changed
 * before asserting, so a failed check leaves the environment as it found it.
 */
#include "sys/session/state_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kestrum::sys {
namespace {

namespace fs = std::filesystem;

TEST(StatePaths, EveryFileIsInTheStateFolderOfTheConfigurationFolder) {
  EXPECT_EQ(StateFolder("/home/u/.config"), "/home/u/.config/kestrum");
  // A root configuration folder gives "/kestrum", not a doubled slash.
  EXPECT_EQ(StateFolder("/"), "/kestrum");
  EXPECT_EQ(InstallationRecordPath("/home/u/.config"), "/home/u/.config/kestrum/installation");

  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::optional<std::string> saved = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("XDG_CONFIG_HOME", "/xdg", 1);
  // Every path is computed while XDG_CONFIG_HOME is "/xdg". The comparison waits until after the
  // restore below, so a failing EXPECT never runs with the changed value.
  const std::pair<std::string, std::string> paths[] = {
      {StateFolder(), "/xdg/kestrum"},
      {HiveFilePath(), "/xdg/kestrum/HKEY_CURRENT_USER.reg"},
      {BridgeSettingsPath(), "/xdg/kestrum/bridge.ini"},
      {DialledConnectionPath(), "/xdg/kestrum/dialup.ini"},
      {SavedSettingsPath("kde"), "/xdg/kestrum/desktop-before/kde.ini"},
      {WrittenSettingsPath("kde"), "/xdg/kestrum/desktop-before/kde-written.ini"},
  };
  if (saved) {
    ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  for (const auto& [path, expected] : paths) EXPECT_EQ(path, expected);
}

TEST(StatePaths, LocksGoToTheRuntimeFolderElseTheCacheFolder) {
  // The temporary folder gives a runtime folder that exists and a home folder with no .cache yet.
  const test::TempDir dir;
  fs::create_directories(dir / "runtime");
  fs::create_directories(dir / "home");
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME"}) {
    const char* value = std::getenv(name);
    saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
  }
  const auto set = [](const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  };
  const std::string runtime = (dir / "runtime").string();
  const std::string home = (dir / "home").string();
  // Each case shows how the folder is chosen. A runtime folder is used only if it exists.
  // Otherwise an absolute XDG_CACHE_HOME is used, or else HOME/.cache, and a relative
  // XDG_CACHE_HOME is ignored. Without create, a cache folder that is missing gives "". Case 2
  // gives "" because home/.cache does not exist until case 3 creates it, and case 5 then finds it.
  // The cases depend on this order.
  const struct {
    std::optional<std::string> runtime, cache, home;
    bool create;
    std::string folder;
  } cases[] = {
      {runtime, std::nullopt, home, false, runtime},
      {(dir / "missing").string(), std::nullopt, home, false, ""},  // no cache folder yet
      {std::nullopt, std::nullopt, home, true, home + "/.cache"},
      {std::nullopt, (dir / "cache").string(), home, true, (dir / "cache").string()},
      {std::nullopt, "relative", home, false, home + "/.cache"},
      {std::nullopt, std::nullopt, std::nullopt, true, ""},
  };
  std::vector<std::string> folders;
  for (const auto& c : cases) {
    set("XDG_RUNTIME_DIR", c.runtime);
    set("XDG_CACHE_HOME", c.cache);
    set("HOME", c.home);
    // Results are only collected here; they are compared after the saved variables are set back.
    folders.push_back(LockFolder(c.create));
  }
  for (const auto& [name, value] : saved) set(name.c_str(), value);
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(folders[i], cases[i].folder) << "case " << i;

  // One lock per hive folder.
  EXPECT_EQ(DesktopTurnLockPath("", "/a"), "");
  // rfind with position 0 checks that the name begins with the prefix. The rest of the name varies
  // with the hive folder, as the next check shows.
  EXPECT_EQ(DesktopTurnLockPath("/run/u", "/a").rfind("/run/u/kestrum-desktop-", 0), 0u);
  EXPECT_NE(DesktopTurnLockPath("/run/u", "/a"), DesktopTurnLockPath("/run/u", "/b"));
  // The follower lock has a fixed name, unlike the desktop lock, which depends on the hive folder.
  EXPECT_EQ(FollowerLockPath("/run/u"), "/run/u/kestrum-follow.lock");
}

}  // namespace
}  // namespace kestrum::sys
