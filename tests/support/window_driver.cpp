// Preloaded (LD_PRELOAD) into a shipped program to drive its windows from inside, as a
// user would, with the program and its modules exactly as they ship.
//
// KESTRUM_DRIVE holds steps separated by ';', run one after another, 300 ms apart once the
// application has started:
//   click:<name>          clicks the button of that object name
//   pick:<name>:<index>   chooses an item of the combo box as a user does (activated)
//   report:<file>         appends what the windows show: "<name>=<text>" for every named
//                         label and combo box (its items as "<name>[i]=<text>") and
//                         "<name>/<item>" for every item of a named tree
//   quit                  ends the event loop with exit code 0
// A message box open when a step is due is answered with its default button first; its
// text is appended to KESTRUM_DRIVE_BOXES, one line each.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

void Append(const char* file, const QString& text) {
  if (file == nullptr) return;
  std::ofstream(file, std::ios::app) << text.toStdString() << '\n';
}

// The widget of that name in a shown window first, as a user sees it: both windows have
// a Button2, and the order of the top-level windows is not defined.
template <typename T>
T* Find(const QString& name) {
  for (const bool shown : {true, false}) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->isVisible() != shown) continue;
      if (top->objectName() == name) {
        if (auto* found = qobject_cast<T*>(top)) return found;
      }
      if (auto* found = top->findChild<T*>(name)) return found;
    }
  }
  return nullptr;
}

void AnswerBoxes() {
  while (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
    Append(std::getenv("KESTRUM_DRIVE_BOXES"), box->windowTitle() + ": " + box->text().replace('\n', ' '));
    box->done(QMessageBox::Ok);
  }
}

void Report(const char* file) {
  QStringList lines;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    for (QWidget* widget : widgets) {
      const QString name = widget->objectName();
      if (name.isEmpty()) continue;
      if (auto* label = qobject_cast<QLabel*>(widget)) lines << name + "=" + label->text();
      if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        lines << name + "=" + combo->currentText();
        for (int i = 0; i < combo->count(); ++i) lines << name + "[" + QString::number(i) + "]=" + combo->itemText(i);
      }
      if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
          const QTreeWidgetItem* top_item = tree->topLevelItem(i);
          for (int j = 0; j < top_item->childCount(); ++j) {
            lines << name + "/" + top_item->text(0) + "/" + top_item->child(j)->text(0);
          }
        }
      }
    }
  }
  Append(file, lines.join('\n'));
}

void RunStep(const QString& step) {
  AnswerBoxes();
  const QStringList parts = step.split(':');
  const QString& verb = parts.value(0);
  if (verb == "click") {
    if (auto* button = Find<QAbstractButton>(parts.value(1))) button->click();
  } else if (verb == "pick") {
    if (auto* combo = Find<QComboBox>(parts.value(1))) {
      const int index = parts.value(2).toInt();
      combo->setCurrentIndex(index);
      emit combo->activated(index);
    }
  } else if (verb == "report") {
    Report(parts.mid(1).join(':').toLocal8Bit().constData());
  } else if (verb == "quit") {
    QCoreApplication::exit(0);
  }
  AnswerBoxes();
}

void Schedule(std::shared_ptr<QStringList> steps) {
  if (steps->isEmpty()) return;
  QTimer::singleShot(300, qApp, [steps] {
    RunStep(steps->takeFirst());
    Schedule(steps);
  });
}

void StartDriving() {
  const char* drive = std::getenv("KESTRUM_DRIVE");
  if (drive == nullptr || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
  Schedule(std::make_shared<QStringList>(QString::fromUtf8(drive).split(';', Qt::SkipEmptyParts)));
}

// The programs this one starts (kwriteconfig, gdbus …) are not driven.
__attribute__((constructor)) void KeepToThisProcess() { unsetenv("LD_PRELOAD"); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartDriving)
