#pragma once
// The installation: copies the switcher, its settings file and the read-me from
// the installer's own folder into the chosen folder, records that folder for the
// switcher (core/installed_files.h) and makes the shortcuts that start the switcher.

#include <string>
#include <vector>

#include "core/exit_codes.h"
#include "core/installed_files.h"
#include "sys/session/message.h"
#include "sys/session/user_folders.h"

namespace kestrum::install {

// What the window's boxes say; a box counts only when fully ticked.
struct InstallOptions {
  std::string install_folder;  // as typed
  bool make_shortcut = true;   // the desktop shortcuts at all
  bool create_kestrum = true;
  bool create_lan = true;
  bool create_modem = true;
  bool create_startup = true;
  bool ini_overwrite = false;
};

// Where the files come from and where the shortcuts go.
struct Locations {
  std::string source_folder;      // the installer's own folder, beside the switcher
  sys::UserFolders shell;
  std::string current_directory;  // against which a relative folder is read
};

enum class Outcome {
  kDone,
  kFolderFailed,      // the folder cannot be made; nothing copied, the window stays
  kSourceMissing,     // a file of the set is not beside the installer; nothing copied
  kCopyFailed,        // files copied before stay; also when no folder was typed, or
                      // another user can write the folder (sys/files/folder_safety.h)
  kShortcutsFailed,   // everything copied, some shortcuts could not be saved
};

struct InstallResult {
  Outcome outcome = Outcome::kDone;
  std::string detail;  // the path that failed and why: the missing file, the folder or the copy
  std::vector<std::string> failed_shortcuts;  // their file paths
};

// The message of the outcome, and the exit code when it ends the installer.
struct EndMessage {
  std::string caption;
  std::string text;
  sys::MessageIcon icon = sys::MessageIcon::kInformation;
  int exit_code = core::kExitDone;
  bool ends = true;  // false: the window stays, so that the user can correct the folder
};

using core::kProgramFile;
using core::kReadMeFile;
using core::kSettingsFile;
using core::ProgramFiles;

// The folder offered at start: Kestrumset in the home folder.
std::string DefaultInstallFolder(const std::string& home);

// name in folder, with one slash between them; the root gives "/name".
std::string FileIn(const std::string& folder, const std::string& name);

// The folder text made absolute: a leading "~" is the home folder, a relative
// path is read against the current directory, trailing slashes go (the root keeps
// its own). Empty when nothing was typed.
std::string ResolveInstallFolder(const std::string& typed, const std::string& home, const std::string& current_directory);

// Why folder cannot be made, in words for the user: "<path>: <cause>".
std::string FolderFailureText(const std::string& folder, int error);

InstallResult RunInstallation(const InstallOptions& options, const Locations& locations);

EndMessage MessageFor(const InstallResult& result);

}  // namespace kestrum::install
