#pragma once
// Where Kestrum keeps its own files; every path to them is built here.
//
// $XDG_CONFIG_HOME/kestrum/                 the state folder
//   HKEY_CURRENT_USER.reg                   the registry file
//   bridge.ini                              what follows the mode outside Kestrum
//   dialup.ini                              the connection Kestrum dialled
//   installation                            the installation folder, as the installer recorded it
//   desktop-before/<target>.ini             a desktop target's settings from before the first change
//   desktop-before/<target>-written.ini     what was written to the target last
// the lock folder/kestrum-desktop-<hash>.lock   the turn to change the desktop, one per hive folder
// the runtime folder/kestrum-follow.lock        the one follower of the user

#include <string>

namespace kestrum::sys {

// The state folder in a configuration folder ($XDG_CONFIG_HOME).
std::string StateFolder(const std::string& config_folder);
// The state folder of this process's configuration folder.
std::string StateFolder();

std::string HiveFilePath();
std::string BridgeSettingsPath();
std::string DialledConnectionPath();
// Given the configuration folder, as the installer and "--uninstall" work on one.
std::string InstallationRecordPath(const std::string& config_folder);
std::string SavedSettingsPath(const std::string& target);
std::string WrittenSettingsPath(const std::string& target);

// The folder of the program's locks: $XDG_RUNTIME_DIR, else the cache folder
// ($XDG_CACHE_HOME, else ~/.cache), made when create is set; empty when neither can
// hold one.
std::string LockFolder(bool create);
// The lock of the turn to change the desktop for the hive in hive_folder, in lock_folder;
// empty when lock_folder is.
std::string DesktopTurnLockPath(const std::string& lock_folder, const std::string& hive_folder);
// The follower's lock in the user's runtime folder.
std::string FollowerLockPath(const std::string& runtime_folder);

}  // namespace kestrum::sys
