#pragma once
// The installer's one application object.

#include <QApplication>

#include <memory>

namespace kestrum::install {

// The application object made by StartApplication, with what the window needs
// before it is created: the font mapping and, from the installer's own folder,
// the windows' icon. The window decides when the installer ends.
std::unique_ptr<QApplication> StartInstaller(int& argc, char** argv);

}  // namespace kestrum::install
