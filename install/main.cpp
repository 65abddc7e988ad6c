// The installer: one window that copies the switcher into a folder of the user's
// choice and makes the shortcuts that start it.

#include <QApplication>
#include <QFileInfo>
#include <QIcon>

#include "install/tform1.h"
#include "sys/shell_folders.h"
#include "sys/working_directory.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Kestrumsetｲﾝｽﾄｰﾙ"));
  // The window decides when the installer ends, with which exit code.
  QApplication::setQuitOnLastWindowClosed(false);
  kestrum::install::InstallFontSubstitutions();

  // The files to install ship in the installer's own folder.
  kestrum::install::Locations locations;
  locations.source_folder = QCoreApplication::applicationDirPath().toStdString();
  locations.shell = kestrum::sys::CurrentShellFolders();
  locations.current_directory = kestrum::sys::ProcessWorkingDirectory().Get();

  const QString icon = QCoreApplication::applicationDirPath() + QStringLiteral("/icons/kestrum-0.svg");
  if (QFileInfo::exists(icon)) QApplication::setWindowIcon(QIcon(icon));

  kestrum::install::TForm1 form(locations);
  QObject::connect(&form, &kestrum::install::TForm1::Finished, &app, &QCoreApplication::exit);
  form.show();
  return app.exec();
}
