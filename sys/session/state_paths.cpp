/*
 * Builds every path to Kestrum's own files. The state folder sits in ConfigFolder(), and the lock
 * folder is chosen from XDG_RUNTIME_DIR, XDG_CACHE_HOME and HOME in that order.
 */
#include "sys/session/state_paths.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "sys/session/user_folders.h"

namespace kestrum::sys {

namespace {

constexpr const char* kStateFolderName = "kestrum";

// Only an absolute path to an existing folder counts, so an empty or relative variable is
// rejected.
bool IsFolder(const std::string& path) {
  struct stat info {};
  return !path.empty() && path.front() == '/' && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

std::string StateFolder(const std::string& config_folder) {
  // The root is special-cased so that StateFolder("/") gives "/kestrum", not "//kestrum";
  // "/home/u/.config" gives "/home/u/.config/kestrum".
  return (config_folder == "/" ? "" : config_folder) + "/" + kStateFolderName;
}

std::string StateFolder() { return StateFolder(ConfigFolder()); }

std::string HiveFilePath() { return StateFolder() + "/HKEY_CURRENT_USER.reg"; }

std::string BridgeSettingsPath() { return StateFolder() + "/bridge.ini"; }

std::string DialledConnectionPath() { return StateFolder() + "/dialup.ini"; }

std::string InstallationRecordPath(const std::string& config_folder) {
  return StateFolder(config_folder) + "/installation";
}

std::string SavedSettingsPath(const std::string& target) { return StateFolder() + "/desktop-before/" + target + ".ini"; }

// For target "panel" this is ".../desktop-before/panel-written.ini", in the same folder as the
// saved settings.
std::string WrittenSettingsPath(const std::string& target) { return SavedSettingsPath(target + "-written"); }

std::string LockFolder(bool create) {
  // The runtime folder is used only when it already exists and is never created here.
  if (const std::string runtime = Variable("XDG_RUNTIME_DIR"); IsFolder(runtime)) return runtime;
  std::string cache = Variable("XDG_CACHE_HOME");
  // An unset or relative XDG_CACHE_HOME falls back to $HOME/.cache, and HOME itself must be an
  // existing absolute folder.
  if (cache.empty() || cache.front() != '/') {
    const std::string home = Variable("HOME");
    if (!IsFolder(home)) return {};
    cache = home + "/.cache";
  }
  // Only the last component is made, with mode 0700. A mkdir failure is ignored because the check
  // below decides.
  if (create) ::mkdir(cache.c_str(), 0700);
  return IsFolder(cache) ? cache : std::string();
}

std::string DesktopTurnLockPath(const std::string& lock_folder, const std::string& hive_folder) {
  if (lock_folder.empty()) return {};
  // One lock per hive: runs over other configuration folders do not take turns with these.
  char name[64];
  // The hash is written as 16 zero-padded hex digits, so the name is 37 characters and fits the
  // buffer.
  std::snprintf(name, sizeof name, "kestrum-desktop-%016zx.lock", std::hash<std::string>{}(hive_folder));
  return lock_folder + "/" + name;
}

std::string FollowerLockPath(const std::string& runtime_folder) { return runtime_folder + "/kestrum-follow.lock"; }

}  // namespace kestrum::sys
