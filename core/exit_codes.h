#pragma once
// Every exit code of the switcher Kestrum and of the installer install, each named
// once. A shell sees -1 as 255.

namespace kestrum::core {

// Kestrum and install: the run completed (also a mode that was already set, and an
// installation the user cancelled).
inline constexpr int kExitDone = 0;
// Kestrum: no such dial-up connection, or the socket layer cannot be started.
inline constexpr int kExitConnectionError = 1;
// Kestrum: the registry file could not be read or written.
inline constexpr int kExitRegistryError = 2;
// Kestrum and install: no display, or the display cannot be opened.
inline constexpr int kExitCannotShowWindows = 3;
// Kestrum: the GUI module libkestrum-gui.so is missing or cannot be loaded.
inline constexpr int kExitGuiModuleMissing = 4;
// Kestrum --uninstall: a desktop setting could not be put back, or a file not removed.
inline constexpr int kExitUninstallFailed = 5;
// install: a file to install is missing, a copy failed, or a shortcut could not be saved.
inline constexpr int kExitInstallFailed = 1;
// Kestrum: no TCP socket can be opened, or memory for the list of connections runs out.
inline constexpr int kExitSystemError = -1;

}  // namespace kestrum::core
