#pragma once
// Pieces every GUI test program shares. Header-only: the support library itself
// stays free of Qt.

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <cstdlib>
#include <functional>

#include "tests/support/temp_dir.h"

namespace kestrum::test {

// A fresh runtime and configuration folder for one test process, set before the
// application object exists (Qt makes its runtime folder itself and insists on
// owning it), and the offscreen platform unless another one is chosen.
class GuiTestEnvironment {
 public:
  GuiTestEnvironment() {
    setenv("XDG_RUNTIME_DIR", (base_ / "runtime").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (base_ / "config").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  }

 private:
  TempDir base_;
};

// Closes every message box that opens while it lives, keeping their texts.
class MessageBoxCloser {
 public:
  MessageBoxCloser() {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      texts.push_back(box->text());
      box->accept();
    });
    poll_.start(10);
  }
  QStringList texts;

 private:
  QTimer poll_;
};

// Calls open, which shows Qt's file dialog, and returns what the dialog said: the
// "Look in" and file name labels, then its buttons. The dialog is cancelled.
inline QStringList TextsOfTheFileDialog(const std::function<void()>& open) {
  QStringList texts;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    for (const char* name : {"lookInLabel", "fileNameLabel"}) {
      if (const auto* label = dialog->findChild<QLabel*>(name)) texts << label->text();
    }
    if (const auto* buttons = dialog->findChild<QDialogButtonBox*>()) {
      for (const QAbstractButton* button : buttons->buttons()) texts << button->text();
    }
    dialog->reject();
  });
  poll.start(10);
  open();
  return texts;
}

}  // namespace kestrum::test
