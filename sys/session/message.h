#pragma once
// Modal messages of the command line.

#include <string>

namespace kestrum::sys {

// Writes "<program>: <caption>: <text>" as one line on standard error.
void WriteMessageLine(const std::string& program, const std::string& caption, const std::string& text);

// The values are fixed: they cross the GUI module's C entry point as plain ints.
enum class MessageIcon : int { kError = 0, kWarning = 1, kInformation = 2 };

class MessagePresenter {
 public:
  virtual ~MessagePresenter() = default;
  // Shows the message and returns when the user has closed it.
  virtual void Show(const std::string& caption, const std::string& text, MessageIcon icon) = 0;
};

// A message box of the GUI module when a display is available (sys/session/display.h),
// else one line on standard error: "Kestrum: <caption>: <text>".
class DesktopMessagePresenter : public MessagePresenter {
 public:
  void Show(const std::string& caption, const std::string& text, MessageIcon icon) override;
};

}  // namespace kestrum::sys
