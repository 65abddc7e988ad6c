#pragma once
// "--uninstall": the way out for a user. First every desktop target gets back the
// proxy settings it had before Kestrum's first change, through the bridge's own
// restore (a key the user changed since Kestrum last wrote it stays as the user left
// it); only when every target is back, Kestrum's per-user files go: the installed copy
// named by the installation record (its own files only; the folder goes when that
// leaves it empty), the menu, autostart and desktop entries, and
// $XDG_CONFIG_HOME/kestrum. A failure removes nothing more, so that the settings kept
// from before stay for a second try.

#include "core/platform.h"
#include "sys/session/user_folders.h"

namespace kestrum::core {

// Returns kExitDone, or kExitUninstallFailed after showing each failure.
int RunUninstall(const Platform& platform, const sys::UserFolders& shell);

}  // namespace kestrum::core
