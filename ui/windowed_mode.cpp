#include "ui/windowed_mode.h"

#include <QApplication>
#include <QIcon>
#include <QString>

#include <exception>
#include <memory>

#include "ui/application.h"
#include "ui/fonts.h"
#include "ui/handler_guard.h"
#include "ui/main/tform1.h"
#include "ui/settings/tform2.h"

// Resources linked from a static library are registered by hand, outside any namespace.
static void InitIconResources() { Q_INIT_RESOURCE(icons); }

namespace kestrum::ui {

int RunWindowedMode(const core::Platform& platform) {
  const std::unique_ptr<QApplication> app = EnsureApplication();
  QApplication::setApplicationName(QStringLiteral("Kestrum"));
  // Hiding or closing the dialog while the main window is hidden must not end
  // the run; the main window ends it when it is closed.
  QApplication::setQuitOnLastWindowClosed(false);

  try {
    InitIconResources();
    InstallFontSubstitutions();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/kestrum-0.svg")));

    TForm1 main_window(platform);
    TForm2 settings_dialog(platform, &main_window);
    main_window.SetSettingsDialog(&settings_dialog);
    main_window.show();
    QApplication::exec();
  } catch (const std::exception& error) {
    ShowErrorBox(QString::fromUtf8(error.what()));
  }
  return 0;
}

}  // namespace kestrum::ui
