#include "ui/windowed_mode.h"

#include <QApplication>
#include <QString>

#include <exception>
#include <memory>

#include "core/exit_codes.h"
#include "ui/application.h"
#include "ui/handler_guard.h"
#include "ui/main/tform1.h"
#include "ui/settings/tform2.h"

namespace kestrum::ui {

int RunWindowedMode(const core::Platform& platform) {
  const std::unique_ptr<QApplication> app = EnsureApplication();
  // Hiding or closing the dialog while the main window is hidden must not end
  // the run; the main window ends it when it is closed.
  QApplication::setQuitOnLastWindowClosed(false);

  try {
    PrepareApplication();

    TForm1 main_window(platform);
    TForm2 settings_dialog(platform, &main_window);
    main_window.SetSettingsDialog(&settings_dialog);
    main_window.show();
    QApplication::exec();
  } catch (const std::exception& error) {
    ShowErrorBox(QString::fromUtf8(error.what()));
  }
  return core::kExitDone;
}

}  // namespace kestrum::ui
