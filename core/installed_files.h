#pragma once
// What the installer lays down for a user, named once: the installer writes it, the
// switcher finds its settings file through the record of it, and "--uninstall" takes
// it away again.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/session/state_paths.h"

namespace kestrum::core {

inline constexpr const char* kProgramFile = "Kestrum";
inline constexpr const char* kSettingsFile = "Kestrum.ini";
inline constexpr const char* kReadMeFile = "readme.txt";
inline constexpr const char* kIconFolder = "icons";
// The folder of the menu entries, inside the applications menu.
inline constexpr const char* kProgramMenuFolder = "Kestrumset";

// The shortcuts' link names: the menu's and the desktop's, and the autostart entry.
inline constexpr const char* kMainLink = "Kestrumset.lnk";
inline constexpr const char* kModemLink = "MODEMﾓｰﾄﾞ 切替.lnk";
inline constexpr const char* kLanLink = "LANﾓｰﾄﾞ 切替.lnk";
inline constexpr const char* kStartupLink = "Kest自動切替.lnk";
inline constexpr std::array<const char*, 3> kModeLinks{kMainLink, kModemLink, kLanLink};

// The files that make up the program: the program file, its core library, its
// modules and its icons, by index. Relative to the source and installation folders.
std::vector<std::string> ProgramFiles();

// The icon of the given index of a program: its icons ship beside it as
// icons/<lower-case program name>-<index>.svg.
std::string IconFileFor(std::string_view program, int index);

// $XDG_CONFIG_HOME/kestrum/installation, given $XDG_CONFIG_HOME: the installation
// folder, on one line.
using sys::InstallationRecordPath;

// The recorded installation folder; nullopt when there is no record, or it does not
// hold an absolute path.
std::optional<std::string> ReadInstallationRecord(const std::string& record_path);

// Records folder, replacing the record whole. False with reason when it cannot be
// written; an old record then stays as it was.
bool WriteInstallationRecord(const std::string& record_path, const std::string& folder, std::string& reason);

}  // namespace kestrum::core
