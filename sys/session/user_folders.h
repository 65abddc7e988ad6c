#pragma once
// The user's folders after the XDG base-directory and user-directory conventions:
// the configuration and data folders, and those the installer writes shortcuts into.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestrum::sys {

struct UserFolders {
  std::string home;       // the user's home folder
  std::string autostart;  // entries started at log-on: $XDG_CONFIG_HOME/autostart
  std::string desktop;    // XDG_DESKTOP_DIR of user-dirs.dirs, else ~/Desktop
  std::string programs;   // the applications menu: $XDG_DATA_HOME/applications
  std::string config;     // $XDG_CONFIG_HOME, else ~/.config
  std::string data;       // $XDG_DATA_HOME, else ~/.local/share
};

// Looks up one environment variable; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The folders for the given environment. HOME falls back to the account's home
// folder; XDG variables that are unset, empty or relative fall back to their
// defaults; $XDG_CONFIG_HOME/user-dirs.dirs is read from disk.
UserFolders UserFoldersFor(const EnvironmentLookup& env);

// The folders of this process's environment.
UserFolders CurrentUserFolders();

// This process's configuration and data folders: from the environment alone, without
// the file read that the desktop folder takes.
std::string ConfigFolder();
std::string DataFolder();

// The desktop folder named by the text of a user-dirs.dirs file, or nullopt when
// it names none. Lines read XDG_DESKTOP_DIR="$HOME/Desktop" or ="/abs/path".
std::optional<std::string> DesktopDirFromUserDirs(std::string_view text, const std::string& home);

}  // namespace kestrum::sys
