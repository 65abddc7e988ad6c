#pragma once
// Shortcuts as Desktop Entry files: an application entry that starts a program
// with arguments in a working directory, shown with an icon.
//
// Exec values are written the way the Desktop Entry rules require:
//   - an argument holding a reserved character (blank, quote, backslash, $, `, ~, |, &,
//     ;, <, >, *, ?, #, parentheses) or nothing at all is put in double quotes, and
//     inside them ", `, $ and \ get a backslash;
//   - every % is written %%, so that no field code can appear;
//   - the whole value then has its backslashes doubled, as every string value does.
// Text that no launcher could hand back unchanged is refused: control characters,
// bytes that are not UTF-8, and "=" in the program's name.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum::sys {

struct DesktopEntry {
  std::string name;               // Name=, shown to the user
  std::vector<std::string> exec;  // the program, then its arguments
  std::string path;               // Path=, the working directory; empty: none
  std::string icon;               // Icon=, an icon file; empty: none
  std::string try_exec;           // TryExec=, the program; the entry hides when it is gone; empty: none
  std::string categories;         // Categories=, the menu's sections, each ending in ";"; empty: none
  std::string startup_wm_class;   // StartupWMClass=, the class of the window it opens; empty: none
};

// The Exec value that starts argv[0] with the other elements as its arguments,
// or nullopt when argv is empty or cannot be written.
std::optional<std::string> FormatExec(const std::vector<std::string>& argv);

// The argument vector an Exec value stands for: string escapes undone, then split
// at blanks, quotes removed and %% read as %. nullopt when the value is malformed
// or uses a field code.
std::optional<std::vector<std::string>> ParseExec(std::string_view value);

// The whole file, or nullopt when a field cannot be written.
std::optional<std::string> FormatDesktopEntry(const DesktopEntry& entry);

// Replaces the file as sys/file_io.h does, executable: 0777 less the umask (0755 under 022).
// False when the entry cannot be written or the file cannot be replaced; an
// existing file then stays as it was.
bool WriteDesktopEntry(const std::string& file, const DesktopEntry& entry);

// ---- Shortcuts --------------------------------------------------------------------------------

struct Shortcut {
  std::string link_path;                         // "…/Name.lnk" or "…/Name.desktop"
  std::string target;                            // the program
  std::vector<std::string> arguments;
  std::optional<std::string> working_directory;  // nullopt: the target's folder
  std::optional<std::string> icon_file;          // nullopt: the target, icon 0
  int icon_index = 0;
  std::string categories;                        // for a menu entry: its menu sections
  std::string startup_wm_class;                  // when the target opens a window: its class
};

// The Desktop Entry file written for a link path: ".desktop" in place of ".lnk",
// or added when the name has neither.
std::string ShortcutFilePath(std::string_view link_path);

// The folder of a program path without its trailing slash, except that the root
// keeps it: "/opt/k/Kestrum" → "/opt/k", "/Kestrum" → "/". Empty for a bare name.
std::string TargetFolder(std::string_view target);

// The icon of the given index of a program: its icons ship beside it as
// icons/<lower-case program name>-<index>.svg.
std::string IconFileFor(std::string_view program, int index);

// Writes the shortcut's Desktop Entry file, named after the link. True when saved.
// The entry names its target in TryExec, so that it hides once the target is gone.
// A target whose path holds "%" is started through /usr/bin/env, which some
// launchers need; one whose path holds "=" cannot be a shortcut's target.
bool CreateShortcut(const Shortcut& shortcut);

}  // namespace kestrum::sys
