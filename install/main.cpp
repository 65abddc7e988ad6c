// The installer: one window that copies the switcher into a folder of the user's
// choice and makes the shortcuts that start it.

#include <QApplication>

#include "install/application.h"
#include "install/tform1.h"
#include "sys/session/user_folders.h"
#include "sys/files/working_directory.h"

int main(int argc, char* argv[]) {
  const auto app = kestrum::install::StartInstaller(argc, argv);

  // The files to install ship in the installer's own folder.
  kestrum::install::Locations locations;
  locations.source_folder = QCoreApplication::applicationDirPath().toStdString();
  locations.shell = kestrum::sys::CurrentUserFolders();
  locations.current_directory = kestrum::sys::ProcessWorkingDirectory().Get();

  kestrum::install::TForm1 form(locations);
  QObject::connect(&form, &kestrum::install::TForm1::Finished, app.get(), &QCoreApplication::exit);
  form.show();
  return QApplication::exec();
}
