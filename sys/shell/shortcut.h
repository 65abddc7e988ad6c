#pragma once
// Shortcuts: a link ("…/Name.lnk") to a program with its arguments, working folder
// and icon, saved as the Desktop Entry file (sys/shell/desktop_entry.h) that the
// link's name maps to.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum::sys {

struct Shortcut {
  std::string link_path;                         // "…/Name.lnk" or "…/Name.desktop"
  std::string target;                            // the program
  std::vector<std::string> arguments;
  std::optional<std::string> working_directory;  // nullopt: the target's folder
  std::string icon;                              // the icon's file; empty: none
  std::string categories;                        // for a menu entry: its menu sections
  std::string startup_wm_class;                  // when the target opens a window: its class
};

// The Desktop Entry file written for a link path: ".desktop" in place of ".lnk",
// or added when the name has neither.
std::string ShortcutFilePath(std::string_view link_path);

// The folder of a program path without its trailing slash, except that the root
// keeps it: "/opt/k/Kestrum" → "/opt/k", "/Kestrum" → "/". Empty for a bare name.
std::string TargetFolder(std::string_view target);

// Writes the shortcut's Desktop Entry file, named after the link. True when saved.
// The entry names its target in TryExec, so that it hides once the target is gone.
// A target whose path holds "%" is started through /usr/bin/env, which some
// launchers need; one whose path holds "=" cannot be a shortcut's target.
bool CreateShortcut(const Shortcut& shortcut);

}  // namespace kestrum::sys
