#pragma once
// Modal messages of the command line.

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

// Writes "<program>: <caption>: <text>" as one line on standard error.
void WriteMessageLine(const std::string& program, const std::string& caption, const std::string& text);

enum class MessageIcon { kError, kWarning, kInformation };

class MessagePresenter {
 public:
  virtual ~MessagePresenter() = default;
  // Shows the message and returns when the user has closed it.
  virtual void Show(const std::string& caption, const std::string& text, MessageIcon icon) = 0;
};

// A message box of the GUI module when a display is available (DISPLAY or
// WAYLAND_DISPLAY set), else one line on standard error: "Kestrum: <caption>: <text>".
class DesktopMessagePresenter : public MessagePresenter {
 public:
  void Show(const std::string& caption, const std::string& text, MessageIcon icon) override;
};

}  // namespace kestrum::sys
