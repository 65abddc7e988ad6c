/*
 * Shows the modal error box through which RunGuarded reports an exception that escapes an event
 * handler.
 */
#include "ui/handler_guard.h"

#include <QApplication>
#include <QMessageBox>

namespace kestrum::ui {

void ShowErrorBox(const QString& message) {
  QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), message, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

}  // namespace kestrum::ui
