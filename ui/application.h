#pragma once
// The one application object the GUI needs.

#include <QApplication>

#include <memory>

namespace kestrum::ui {

// A new application object made by StartApplication, or nothing when the host
// already runs one (the GUI tests do); keep the result alive while widgets are in use.
std::unique_ptr<QApplication> EnsureApplication();

// What every form needs from the application before it is created: the name
// (the error box's caption), the icons, the font mapping and the windows' icon.
void PrepareApplication();

}  // namespace kestrum::ui
