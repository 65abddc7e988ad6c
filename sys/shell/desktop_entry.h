#pragma once
// Desktop Entry files: an application entry that starts a program with arguments
// in a working directory, shown with an icon.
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

// The whole file, or nullopt when a field cannot be written.
std::optional<std::string> FormatDesktopEntry(const DesktopEntry& entry);

// Replaces the file as sys/files/file_io.h does, executable: 0777 less the umask (0755 under 022).
// False when the entry cannot be written or the file cannot be replaced; an
// existing file then stays as it was.
bool WriteDesktopEntry(const std::string& file, const DesktopEntry& entry);

}  // namespace kestrum::sys
