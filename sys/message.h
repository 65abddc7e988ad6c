#pragma once
// Modal messages of the command line.

#include <string>

namespace kestrum::sys {

// True when DISPLAY or WAYLAND_DISPLAY names a display.
bool HasDisplay();
// True when windows can be shown: a display, or a GUI platform chosen explicitly
// with QT_QPA_PLATFORM (offscreen runs, for instance).
bool CanShowWindows();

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
