#pragma once
// Whether this process can show windows, judged from its environment alone: the
// display it would open is named by DISPLAY (X11) or WAYLAND_DISPLAY, and an empty
// value names none.

#include <string>

namespace kestrum::sys {

// True when DISPLAY or WAYLAND_DISPLAY names a display.
bool HasDisplay();

// True when windows can be shown: a display, or a GUI platform chosen explicitly
// with QT_QPA_PLATFORM (offscreen runs, for instance).
bool CanShowWindows();

// Why no window can be shown, as a message text: no display at all, or the display
// named by DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM (quoted in the text) cannot be opened.
std::string NoWindowsText();

}  // namespace kestrum::sys
