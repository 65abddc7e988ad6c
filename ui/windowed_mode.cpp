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
    // The dialog is created hidden once the main window is up: its fill asks
    // NetworkManager and probes the network, which nothing on the main window waits for.
    main_window.show();
    TForm2 settings_dialog(platform, &main_window);
    main_window.SetSettingsDialog(&settings_dialog);
    QApplication::exec();
  } catch (const std::exception& error) {
    ShowErrorBox(QString::fromUtf8(error.what()));
  }
  return core::kExitDone;
}

}  // namespace kestrum::ui
