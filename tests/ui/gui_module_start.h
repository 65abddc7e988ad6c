#pragma once
// The application object of the GUI module's tests, made as the windowed mode's
// start-up makes it: for RunGuiTest.

#include <QApplication>

#include <memory>

#include "ui/application.h"
#include "ui/start/application_start.h"

namespace kestrum::test {

inline std::unique_ptr<QApplication> StartGuiModule(int& argc, char** argv) {
  auto app = ui::StartApplication(argc, argv, "Kestrum");
  // Before any form exists.
  ui::PrepareApplication();
  return app;
}

}  // namespace kestrum::test
