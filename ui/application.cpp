#include "ui/application.h"

#include <QIcon>
#include <QString>

#include "core/program_caption.h"
#include "ui/fonts.h"
#include "ui/start/application_start.h"

// Resources linked from a static library are registered by hand, outside any namespace.
static void InitIconResources() { Q_INIT_RESOURCE(icons); }

namespace kestrum::ui {

std::unique_ptr<QApplication> EnsureApplication() {
  if (QApplication::instance() != nullptr) return nullptr;
  static int argc = 1;
  // The program's name, which begins the line written when the display cannot be opened.
  static char name[] = "Kestrum";
  static char* argv[] = {name, nullptr};
  return StartApplication(argc, argv, core::kProgramCaption);
}

void PrepareApplication() {
  QApplication::setApplicationName(QString::fromUtf8(core::kProgramCaption));
  InitIconResources();
  InstallFontSubstitutions();
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/kestrum-0.svg")));
}

}  // namespace kestrum::ui
