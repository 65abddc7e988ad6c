// The floor for the windowed start-up: a bare Qt window of two widgets, ended the
// moment it is shown, as the preloaded shown_exit ends the program's main window.

#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("floor"));
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("LAN"), &window));
  layout->addWidget(new QPushButton(QStringLiteral("OK"), &window));
  window.show();
  _exit(0);
}
