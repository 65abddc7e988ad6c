#pragma once
// The application object of a program with windows: the GUI module's windowed mode
// and message box, the installer, and the GUI tests.

#include <QApplication>

#include <memory>
#include <string>

namespace kestrum::ui {

// A new application object. A display that cannot be opened (none named, a server
// that is not there, a refused authorisation, a missing platform plugin) ends the
// process at once with the line "<program>: <caption>: <why>" on standard error and
// the exit code kExitCannotShowWindows, where the toolkit would abort; program is
// the name argv[0] ends in. Qt's own dialogs and buttons then speak Japanese, as
// the forms do.
std::unique_ptr<QApplication> StartApplication(int& argc, char** argv, const std::string& caption);

}  // namespace kestrum::ui
