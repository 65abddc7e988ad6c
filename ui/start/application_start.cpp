#include "ui/start/application_start.h"

#include <QByteArray>
#include <QLibraryInfo>
#include <QMessageLogContext>
#include <QTranslator>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/exit_codes.h"
#include "sys/session/display.h"
#include "sys/session/message.h"

namespace kestrum::ui {

namespace {

// What the message handler needs while the application object is being made.
struct Construction {
  std::string program;
  std::string caption;
  QtMessageHandler previous = nullptr;
  struct Held {
    QtMsgType type;
    QByteArray category;
    QString text;
  };
  std::vector<Held> held;
};
Construction* g_construction = nullptr;

// The toolkit reports a display it cannot open with a few diagnostics and then a
// fatal message that aborts. The diagnostics are held back: on success they are
// passed on, on failure the one line of the program replaces them all.
void DuringConstruction(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    g_construction->held.push_back({type, QByteArray(context.category), text});
    return;
  }
  sys::WriteMessageLine(g_construction->program, g_construction->caption, sys::NoWindowsText());
  // Nothing of the half-made application may run its destructors.
  std::_Exit(core::kExitCannotShowWindows);
}

std::string ProgramName(const char* argv0) {
  const std::string_view path = argv0 == nullptr ? std::string_view() : std::string_view(argv0);
  return std::string(path.substr(path.rfind('/') + 1));
}

// The forms are Japanese whatever the locale, so Qt's standard texts are too.
void InstallJapaneseQtTexts(QApplication& app) {
  auto* translator = new QTranslator(&app);
  if (translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
  } else {
    delete translator;
  }
}

}  // namespace

std::unique_ptr<QApplication> StartApplication(int& argc, char** argv, const std::string& caption) {
  Construction construction{argc > 0 ? ProgramName(argv[0]) : std::string(), caption, nullptr, {}};
  g_construction = &construction;
  construction.previous = qInstallMessageHandler(DuringConstruction);
  auto app = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(construction.previous);
  g_construction = nullptr;
  for (const Construction::Held& held : construction.held) {
    const char* category = held.category.isEmpty() ? nullptr : held.category.constData();
    const QMessageLogContext context(nullptr, 0, nullptr, category);
    construction.previous(held.type, context, held.text);
  }
  InstallJapaneseQtTexts(*app);
  return app;
}

}  // namespace kestrum::ui
