/*
 * Maps each kind of message to the icon its Qt message box shows.
 */
#include "ui/message_icon.h"

namespace kestrum::ui {

QMessageBox::Icon BoxIcon(sys::MessageIcon icon) {
  switch (icon) {
    case sys::MessageIcon::kError: return QMessageBox::Critical;
    case sys::MessageIcon::kWarning: return QMessageBox::Warning;
    case sys::MessageIcon::kInformation: return QMessageBox::Information;
  }
  // Reached only by an int cast to MessageIcon that matches none of its three kinds.
  return QMessageBox::Information;
}

}  // namespace kestrum::ui
