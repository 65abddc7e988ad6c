#include "ui/application.h"

namespace kestrum::ui {

std::unique_ptr<QApplication> EnsureApplication() {
  if (QApplication::instance() != nullptr) return nullptr;
  static int argc = 1;
  static char name[] = "Kestrum";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QApplication>(argc, argv);
}

}  // namespace kestrum::ui
