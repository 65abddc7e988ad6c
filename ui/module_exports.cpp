// The module's entry points: the command line's modal message box, shown when a
// display is available, and the windowed mode.

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <memory>

#include "core/platform.h"
#include "sys/session/message.h"
#include "ui/application.h"
#include "ui/message_icon.h"
#include "ui/windowed_mode.h"

extern "C" __attribute__((visibility("default"))) int kestrum_show_message(const char* caption,
                                                                           const char* text, int icon) {
  const std::unique_ptr<QApplication> app = kestrum::ui::EnsureApplication();
  QMessageBox box(kestrum::ui::BoxIcon(static_cast<kestrum::sys::MessageIcon>(icon)), QString::fromUtf8(caption),
                  QString::fromUtf8(text), QMessageBox::Ok);
  box.exec();
  return 0;
}

extern "C" __attribute__((visibility("default"))) int kestrum_run_windowed(const void* platform) {
  return kestrum::ui::RunWindowedMode(*static_cast<const kestrum::core::Platform*>(platform));
}
