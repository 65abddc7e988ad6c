#include "install/application.h"

#include <QFileInfo>
#include <QIcon>

#include "install/tform1.h"
#include "ui/fonts.h"
#include "ui/start/application_start.h"

namespace kestrum::install {

std::unique_ptr<QApplication> StartInstaller(int& argc, char** argv) {
  // The installer's title names its window only: an application display name
  // would be appended by Qt to the caption of every window and box.
  auto app = ui::StartApplication(argc, argv, "Kestrumsetｲﾝｽﾄｰﾙ");
  QApplication::setQuitOnLastWindowClosed(false);
  ui::InstallFontSubstitutions();
  const QString icon = QCoreApplication::applicationDirPath() + QStringLiteral("/icons/kestrum-0.svg");
  if (QFileInfo::exists(icon)) QApplication::setWindowIcon(QIcon(icon));
  return app;
}

}  // namespace kestrum::install
