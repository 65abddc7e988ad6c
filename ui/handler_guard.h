#pragma once
// The application's exception handling: an error raised inside an event handler
// ends that handler and is shown in an error box; the program goes on.

#include <QString>

#include <exception>
#include <utility>

namespace kestrum::ui {

// The application's error box: the message, the application's title as
// caption, the error icon. Modal; returns when closed.
void ShowErrorBox(const QString& message);

// Runs handler; an exception that escapes it is reported with ShowErrorBox.
template <class Handler>
void RunGuarded(Handler&& handler) {
  try {
    std::forward<Handler>(handler)();
  } catch (const std::exception& error) {
    ShowErrorBox(QString::fromUtf8(error.what()));
  }
}

}  // namespace kestrum::ui
