#pragma once
// The one world of every GUI test program: a QtTest class derived from GuiTest gets a
// fresh temporary hive, settings file and working directory with recording fakes
// before each test function (init), and one helper that answers every modal box
// (ModalBoxes). RunGuiTest is the programs' main.

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>

#include <deque>
#include <initializer_list>
#include <memory>
#include <vector>

#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"

namespace kestrum::test {

// A modal box as it was shown: a message box, or Qt's file dialog, whose "Look in"
// and file name labels are its labels.
struct ShownBox {
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  QStringList labels;
  QStringList button_texts;
};

// Answers every modal box as soon as it opens, and records it: the boxes are modal
// and would otherwise hold the test. A message box gets the next queued answer, or
// OK; a file dialog is cancelled.
class ModalBoxes : public QObject {
 public:
  explicit ModalBoxes(QApplication& app);

  // The answers of the next message boxes, in order.
  void Answer(std::initializer_list<QMessageBox::StandardButton> answers);
  // The boxes shown since the last call, oldest first; they count as looked at.
  std::vector<ShownBox> Take();
  // The texts of the boxes Take returns.
  QStringList TakeTexts();
  // Forgets the boxes shown and the answers queued, whether looked at or not.
  void Reset();
  // The boxes shown and not yet taken.
  const std::vector<ShownBox>& untaken() const { return shown_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Close(QWidget* box);

  std::vector<ShownBox> shown_;
  std::deque<QMessageBox::StandardButton> answers_;
};

// The base of every GUI test class. Each test function starts in a world of its own
// and must look at every box it made appear: a box nobody took fails the test.
class GuiTest : public QObject {
  Q_OBJECT

 protected:
  // Builds what the test class adds to the world, after the core's fakes exist.
  virtual void SetUp() {}
  // Ends it, before the core's fakes go.
  virtual void TearDown() {}

  CoreFixture& core() const { return *core_; }
  static ModalBoxes& boxes();

  // The widget below root with that object name; the program stops when there is none.
  template <class T>
  static T* Child(const QObject& root, const char* name) {
    auto* child = root.findChild<T*>(QString::fromLatin1(name));
    if (child == nullptr) qFatal("no widget %s", name);
    return child;
  }

  // Saves the picture as <build>/screenshots/<name>.png.
  static void SaveScreenshot(const QImage& picture, const QString& name);

 private slots:
  void init();
  void cleanup();

 private:
  std::unique_ptr<CoreFixture> core_;

  template <class Test>
  friend int RunGuiTest(int argc, char** argv, std::unique_ptr<QApplication> (*start)(int&, char**));
  static ModalBoxes* boxes_;
};

// A fresh runtime and configuration folder for one test process, set before the
// application object exists (Qt makes its runtime folder itself and insists on
// owning it), and the offscreen platform unless another one is chosen.
class GuiTestEnvironment {
 public:
  GuiTestEnvironment();

 private:
  TempDir base_;
};

// The main of a GUI test program: the environment, the application object made by
// start as the program under test makes it, the modal box helper, then the test
// functions of Test. Leaving the event loop is the windows' business, as in both
// programs, never that of the last window closed.
template <class Test>
int RunGuiTest(int argc, char** argv, std::unique_ptr<QApplication> (*start)(int&, char**)) {
  const GuiTestEnvironment environment;
  const std::unique_ptr<QApplication> app = start(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  ModalBoxes boxes(*app);
  GuiTest::boxes_ = &boxes;
  Test test;
  const int result = QTest::qExec(&test, argc, argv);
  GuiTest::boxes_ = nullptr;
  return result;
}

}  // namespace kestrum::test
