/*
 * Implements the helper that answers modal boxes and the per-function setup of GuiTest. ModalBoxes
 * sees every Show event in the application; for a message box or file dialog it schedules Close
 * for the next loop turn. Close records the box, then cancels a file dialog or clicks the next
 * queued answer, OK when none is queued. Tests read the records with Take, and cleanup fails the
 * function if any remain. init resets the helper and builds a fresh CoreFixture before the
 * subclass SetUp; cleanup undoes this in reverse.
 */
#include "tests/support/gui_test.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <cstdlib>
#include <utility>

namespace kestrum::test {

ModalBoxes::ModalBoxes(QApplication& app) { app.installEventFilter(this); }

void ModalBoxes::Answer(std::initializer_list<QMessageBox::StandardButton> answers) {
  // Appends, so answers queued by earlier calls are used first.
  answers_.insert(answers_.end(), answers);
}

std::vector<ShownBox> ModalBoxes::Take() { return std::exchange(shown_, {}); }

QStringList ModalBoxes::TakeTexts() {
  QStringList texts;
  for (const ShownBox& box : Take()) texts << box.text;
  return texts;
}

void ModalBoxes::Reset() {
  shown_.clear();
  answers_.clear();
}

bool ModalBoxes::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show &&
      (qobject_cast<QMessageBox*>(watched) != nullptr || qobject_cast<QFileDialog*>(watched) != nullptr)) {
    // Closed once its own event loop runs: closed while it is being shown, the box
    // would leave that loop waiting for ever.
    QPointer<QWidget> box = static_cast<QWidget*>(watched);
    // The QPointer becomes null if the box is destroyed first; the visibility check skips a box
    // that has already closed.
    QTimer::singleShot(0, this, [this, box] {
      if (box != nullptr && box->isVisible()) Close(box);
    });
  }
  // Only observes: the Show event still reaches the box.
  return false;
}

void ModalBoxes::Close(QWidget* widget) {
  ShownBox shown{widget->windowTitle(), {}, QMessageBox::NoIcon, {}, {}, {}};
  if (auto* dialog = qobject_cast<QFileDialog*>(widget)) {
    for (const char* name : {"lookInLabel", "fileNameLabel"}) {
      // A label that is not found is skipped, so labels can hold fewer than two texts.
      if (const auto* label = dialog->findChild<QLabel*>(name)) shown.labels << label->text();
    }
    if (const auto* buttons = dialog->findChild<QDialogButtonBox*>()) {
      for (const QAbstractButton* button : buttons->buttons()) shown.button_texts << button->text();
    }
    shown_.push_back(shown);
    // No queued answer is used up by a file dialog.
    dialog->reject();
    return;
  }
  auto* box = static_cast<QMessageBox*>(widget);
  shown.text = box->text();
  shown.icon = box->icon();
  shown.buttons = box->standardButtons();
  for (const QAbstractButton* button : box->buttons()) shown.button_texts << button->text();
  shown_.push_back(shown);
  QMessageBox::StandardButton answer = QMessageBox::Ok;
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  }
  QAbstractButton* button = box->button(answer);
  // A queued answer the box lacks stops the program, for example Yes queued for a box that offers
  // only OK.
  if (button == nullptr) qFatal("the box \"%s\" has no button %d", qPrintable(shown.text), int(answer));
  button->click();
}

// Set by RunGuiTest only for the duration of qExec; boxes() relies on it.
ModalBoxes* GuiTest::boxes_ = nullptr;

ModalBoxes& GuiTest::boxes() { return *boxes_; }

void GuiTest::SaveScreenshot(const QImage& picture, const QString& name) {
  const QString dir = QStringLiteral(KESTRUM_BUILD_DIR "/screenshots");
  QVERIFY(QDir().mkpath(dir));
  QVERIFY(picture.save(dir + "/" + name + ".png"));
}

void GuiTest::init() {
  // Reset first, so boxes left by an earlier test function do not count against this one.
  boxes().Reset();
  core_ = std::make_unique<CoreFixture>();
  SetUp();
}

void GuiTest::cleanup() {
  TearDown();
  // The fixture goes after TearDown, so the subclass's objects never outlive the fakes; boxes
  // shown during teardown are still checked.
  core_.reset();
  QStringList untaken;
  for (const ShownBox& box : boxes().untaken()) untaken << box.caption + ": " + box.text;
  QVERIFY2(untaken.isEmpty(), qPrintable("boxes the test did not look at: " + untaken.join(" / ")));
}

GuiTestEnvironment::GuiTestEnvironment() {
  setenv("XDG_RUNTIME_DIR", (base_ / "runtime").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (base_ / "config").c_str(), 1);
  // XDG folders are overwritten, while an already chosen platform is kept.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

}  // namespace kestrum::test
