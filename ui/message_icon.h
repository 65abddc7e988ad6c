#pragma once
// The Qt icon of each kind of message, for every message box of the GUI module and
// of the installer.

#include <QMessageBox>

#include "sys/session/message.h"

namespace kestrum::ui {

// A value outside MessageIcon, which the GUI module's C entry point may be handed,
// shows as information.
QMessageBox::Icon BoxIcon(sys::MessageIcon icon);

}  // namespace kestrum::ui
