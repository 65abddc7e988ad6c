// The installer's window over a temporary home and ship folder, driven through
// its real widgets.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "install/application.h"
#include "install/tform1.h"
#include "sys/shell_folders.h"
#include "tests/support/temp_dir.h"
#include "tests/support/gui_test.h"

namespace {

namespace fs = std::filesystem;
using kestrum::install::TForm1;

// Drives the installer's TForm1 window through its real widgets with Qt Test, one fresh form per
// test slot: init builds it over a temporary home and ship folder, and cleanup destroys it. A
// BoxAnswerer is installed in main as an event filter on the whole application and reached through
// g_boxes. It records every QMessageBox the form opens as a ShownBox and clicks an answer, so a
// modal box closes inside the click that opened it. Tests queue answers in g_boxes->answers before
// the action and read g_boxes->boxes afterwards.
struct ShownBox {
  QString caption;
  QString text;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
  QStringList button_texts;
};

// Answers every message box as soon as it opens, with the next queued answer or
// OK, and records it: the boxes are modal and would otherwise hold the test.
class BoxAnswerer : public QObject {
 public:
  // Every box seen so far, in the order shown; init empties it so each test counts only its own
  // boxes.
  std::vector<ShownBox> boxes;
  // Consumed front first, one per box; once empty, every further box gets OK.
  std::deque<QMessageBox::StandardButton> answers;

 protected:
  // Watches events for every object in the application, but only the first Show of a message box
  // leads to any work.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched) != nullptr) {
      // The zero-delay timer fires inside the box's own modal loop, once that loop is running, so
      // the click ends the loop and the call that opened the box can return to the test.
      QTimer::singleShot(0, this, [this] {
        // Reads the active modal widget, not the watched object; if no message box is modal by the
        // time the timer fires, nothing is recorded or answered.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        QStringList button_texts;
        for (const QAbstractButton* button : box->buttons()) button_texts << button->text();
        boxes.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons(), button_texts});
        QMessageBox::StandardButton answer = QMessageBox::Ok;
        if (!answers.empty()) {
          answer = answers.front();
          answers.pop_front();
        }
        // The queued answer must be one of this box's buttons, because button() returns null for
        // any other.
        box->button(answer)->click();
      });
    }
    // Returning false lets the Show event go on to the box, so it still appears normally.
    return false;
  }
};

// Set in main before qExec runs the tests and pointing at an object on main's stack, so it is
// valid only during the test run.
BoxAnswerer* g_boxes = nullptr;

class InstallWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void opensWithTheDesignedCaptionsAndStates();
  void makeShortCutClickEnablesAndDisablesTheGroup();
  void theThreeDesktopBoxesAreTriState();
  void cancelAsksAndOnlyYesEnds();
  void okInstallsIntoTheTemporaryHome();
  void okReportsAMissingFileAndEnds();
  void button1ClickPutsTheChosenFolderIntoEdit1();
  void theFolderChooserSpeaksJapanese();
  void screenshot();

 private:
  // Finds a control by object name anywhere under the form; a missing name calls qFatal, which
  // aborts the whole run rather than failing one test.
  template <typename T>
  T* Child(const char* name) const {
    T* child = form_->findChild<T*>(name);
    if (child == nullptr) qFatal("no control %s", name);
    return child;
  }
  QCheckBox* Box(const char* name) const { return Child<QCheckBox>(name); }
  void Click(const char* name) const { QTest::mouseClick(Child<QPushButton>(name), Qt::LeftButton); }
  // A tick, a clear box or a grey box, by clicking as a user would.
  static void SetState(QCheckBox* box, Qt::CheckState state) {
    // At most three clicks, which is enough to cycle a tristate box through every state; the click
    // lands at a fixed point near the box's top-left. Asking a two-state box for the grey state
    // therefore ends in a failed comparison.
    for (int i = 0; i < 3 && box->checkState() != state; ++i) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, 8));
    // A failed QCOMPARE returns only from this helper, so the calling test keeps running after it.
    QCOMPARE(box->checkState(), state);
  }
  void MakeShip(bool with_read_me) const;

  // Holds home, ship and any install targets; cleanup resets it after the form.
  std::unique_ptr<kestrum::test::TempDir> dir_;
  kestrum::install::Locations locations_;
  std::unique_ptr<TForm1> form_;
};

// Runs before every slot, so no test sees another test's form, files or boxes.
void InstallWindowTest::init() {
  g_boxes->boxes.clear();
  g_boxes->answers.clear();
  dir_ = std::make_unique<kestrum::test::TempDir>();
  const fs::path home = dir_->path() / "home";
  fs::create_directories(home);
  // The environment lookup knows only HOME, so every folder derived from it falls under the
  // temporary home.
  locations_.shell = kestrum::sys::XdgShellFolders([&](std::string_view name) -> std::optional<std::string> {
    if (name == "HOME") return home.string();
    return std::nullopt;
  });
  // The ship folder is not created here; tests that install call MakeShip first.
  locations_.source_folder = (dir_->path() / "ship").string();
  locations_.current_directory = dir_->path().string();
  form_ = std::make_unique<TForm1>(locations_);
  // Showing and activating the form gives it focus, which the mnemonic and focus checks rely on.
  form_->show();
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

// The form goes first, before the folder it was built over is removed.
void InstallWindowTest::cleanup() {
  form_.reset();
  dir_.reset();
}

void InstallWindowTest::MakeShip(bool with_read_me) const {
  const fs::path ship = locations_.source_folder;
  // Each program file holds its own name, so a copy can be checked by comparing its content with
  // that name.
  for (const std::string& name : kestrum::install::ProgramFiles()) kestrum::test::WriteFile(ship / name, name);
  kestrum::test::WriteFile(ship / kestrum::install::kSettingsFile, "[Kestrum]\n");
  // Leaving the read-me out gives okReportsAMissingFileAndEnds its missing file.
  if (with_read_me) kestrum::test::WriteFile(ship / kestrum::install::kReadMeFile, "read me");
}

void InstallWindowTest::opensWithTheDesignedCaptionsAndStates() {
  QCOMPARE(form_->windowTitle(), QStringLiteral("Kestrumsetｲﾝｽﾄｰﾙ"));
  QCOMPARE(form_->size(), QSize(345, 205));
  // Equal minimum and maximum sizes keep the window at a fixed size.
  QCOMPARE(form_->minimumSize(), form_->maximumSize());
  const Qt::WindowFlags flags = form_->windowFlags();
  QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint) && !flags.testFlag(Qt::WindowMaximizeButtonHint));
  QCOMPARE(QFontInfo(form_->font()).family(), QStringLiteral("IPAPGothic"));
  QCOMPARE(QFontInfo(form_->font()).pixelSize(), 12);

  QCOMPARE(Child<QLabel>("Label1")->text(), QStringLiteral("ｲﾝｽﾄｰﾙ先(&F):"));
  QCOMPARE(Child<QLabel>("Label1")->buddy(), Child<QLineEdit>("Edit1"));
  // The default install folder is the home folder plus /Kestrumset.
  QCOMPARE(Child<QLineEdit>("Edit1")->text(), QString::fromStdString(locations_.shell.home + "/Kestrumset"));
  QCOMPARE(form_->focusWidget(), Child<QLineEdit>("Edit1"));
  QCOMPARE(Child<QPushButton>("Button1")->text(), QStringLiteral("参照(&B)"));
  QCOMPARE(Child<QPushButton>("OK_Button")->text(), QStringLiteral("&OK"));
  QVERIFY(Child<QPushButton>("OK_Button")->isDefault());
  QCOMPARE(Child<QPushButton>("Cancel_Button")->text(), QStringLiteral("ｷｬﾝｾﾙ"));
  QCOMPARE(Child<QGroupBox>("GroupBox1")->title(), QString());

  const struct {
    const char* name;
    const char* caption;
    Qt::CheckState state;
    bool tristate;
  } boxes[] = {
      {"MakeShortCut", "ﾃﾞｽｸﾄｯﾌﾟにｼｮｰﾄｶｯﾄを作成する(&S)", Qt::Checked, false},
      {"CreateKestrum", "Kestrumsetのｼｮｰﾄｶｯﾄ(&I)", Qt::Checked, true},
      {"CreateLan", "LANﾓｰﾄﾞ切替ｼｮｰﾄｶｯﾄ(&L)", Qt::Checked, true},
      {"CreateModem", "MODEMﾓｰﾄﾞ切替ｼｮｰﾄｶｯﾄ(&M)", Qt::Checked, true},
      {"CreateStartup", "ｽﾀｰﾄｱｯﾌﾟに自動切り替えを登録する(&A)", Qt::Checked, false},
      {"IniOverwtite", "環境定義ﾌｧｲﾙ(INIﾌｧｲﾙ)を上書きする(&N)", Qt::Unchecked, false},
  };
  // Checks each row's caption, starting state and tristate flag.
  for (const auto& b : boxes) {
    QCOMPARE(Box(b.name)->text(), QString::fromUtf8(b.caption));
    QCOMPARE(Box(b.name)->checkState(), b.state);
    QCOMPARE(Box(b.name)->isTristate(), b.tristate);
  }

  // The three boxes sit in the group, top to bottom; MakeShortCut lies over its top edge.
  auto* group = Child<QGroupBox>("GroupBox1");
  QCOMPARE(Box("CreateKestrum")->parentWidget(), group);
  QVERIFY(Box("CreateKestrum")->y() < Box("CreateLan")->y());
  QVERIFY(Box("CreateLan")->y() < Box("CreateModem")->y());
  QVERIFY(Box("MakeShortCut")->parentWidget() != group);
  // A point one pixel inside MakeShortCut's left edge, at the group's top y, lies within the box,
  // so the box overlaps the group's border.
  QVERIFY(Box("MakeShortCut")->geometry().contains(Box("MakeShortCut")->x() + 1, group->y()));
}

void InstallWindowTest::makeShortCutClickEnablesAndDisablesTheGroup() {
  const char* inside[] = {"CreateKestrum", "CreateLan", "CreateModem"};
  // Greying one box first lets the later checks show that disabling and re-enabling the group
  // leaves that state alone.
  SetState(Box("CreateLan"), Qt::PartiallyChecked);

  QTest::mouseClick(Box("MakeShortCut"), Qt::LeftButton, {}, QPoint(6, 8));
  QCOMPARE(Box("MakeShortCut")->checkState(), Qt::Unchecked);
  QVERIFY(!Child<QGroupBox>("GroupBox1")->isEnabled());
  for (const char* name : inside) QVERIFY2(!Box(name)->isEnabled(), name);
  // Their ticks stay as they were.
  QCOMPARE(Box("CreateKestrum")->checkState(), Qt::Checked);
  QCOMPARE(Box("CreateLan")->checkState(), Qt::PartiallyChecked);

  // The mnemonic works as a click does.
  QTest::keyClick(form_.get(), Qt::Key_S, Qt::AltModifier);
  // QTRY_COMPARE keeps processing events until the state matches or it times out, which gives the
  // shortcut time to take effect.
  QTRY_COMPARE(Box("MakeShortCut")->checkState(), Qt::Checked);
  QVERIFY(Child<QGroupBox>("GroupBox1")->isEnabled());
  for (const char* name : inside) QVERIFY2(Box(name)->isEnabled(), name);
  QCOMPARE(Box("CreateLan")->checkState(), Qt::PartiallyChecked);
}

void InstallWindowTest::theThreeDesktopBoxesAreTriState() {
  for (const char* name : {"CreateKestrum", "CreateLan", "CreateModem"}) {
    QCheckBox* box = Box(name);
    std::vector<Qt::CheckState> seen;
    for (int i = 0; i < 3; ++i) {
      QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, 8));
      seen.push_back(box->checkState());
    }
    // Starting from Checked, a tristate box steps to Unchecked, then PartiallyChecked, then back
    // to Checked.
    QCOMPARE(seen, (std::vector<Qt::CheckState>{Qt::Unchecked, Qt::PartiallyChecked, Qt::Checked}));
  }
  for (const char* name : {"MakeShortCut", "CreateStartup", "IniOverwtite"}) {
    QTest::mouseClick(Box(name), Qt::LeftButton, {}, QPoint(6, 8));
    QTest::mouseClick(Box(name), Qt::LeftButton, {}, QPoint(6, 8));
    // Two clicks return a two-state box to where it began, and it never passes through grey on the
    // way.
    QVERIFY2(Box(name)->checkState() != Qt::PartiallyChecked, name);
  }
}

void InstallWindowTest::cancelAsksAndOnlyYesEnds() {
  // Records each Finished emission together with its exit-code argument.
  QSignalSpy finished(form_.get(), &TForm1::Finished);

  // A No answer must leave the window open and must not emit Finished.
  g_boxes->answers = {QMessageBox::No};
  Click("Cancel_Button");
  // Exactly one box was opened and answered before mouseClick returned.
  QCOMPARE(g_boxes->boxes.size(), 1u);
  const ShownBox& question = g_boxes->boxes.front();
  QCOMPARE(question.caption, QStringLiteral("ｲﾝｽﾄｰﾙ中止"));
  QCOMPARE(question.text, QStringLiteral("ｲﾝｽﾄｰﾙを中止してもよろしいですか?"));
  QCOMPARE(question.icon, QMessageBox::Warning);
  QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
  // Qt's own buttons speak the language of the form.
  QCOMPARE(question.button_texts, (QStringList{"はい(&Y)", "いいえ(&N)"}));
  QCOMPARE(finished.count(), 0);
  QVERIFY(form_->isVisible());

  // Esc and the close box ask the same question.
  g_boxes->answers = {QMessageBox::No, QMessageBox::No};
  QTest::keyClick(form_.get(), Qt::Key_Escape);
  QVERIFY(!form_->close());
  // Three boxes, because the list still holds the first question and Escape and the close request
  // add one each; close() returns false because the close was refused.
  QCOMPARE(g_boxes->boxes.size(), 3u);
  QCOMPARE(finished.count(), 0);
  QVERIFY(form_->isVisible());

  g_boxes->answers = {QMessageBox::Yes};
  Click("Cancel_Button");
  QCOMPARE(finished.count(), 1);
  // Cancelling with Yes ends the installer with exit code 0.
  QCOMPARE(finished.front().front().toInt(), 0);
  QVERIFY(!form_->isVisible());
  // Nothing was installed.
  QVERIFY(!fs::exists(locations_.shell.home + "/Kestrumset"));
}

void InstallWindowTest::okInstallsIntoTheTemporaryHome() {
  MakeShip(true);
  QSignalSpy finished(form_.get(), &TForm1::Finished);
  // The folder name contains a space and non-ASCII text, and the folder does not exist before OK
  // is clicked.
  const fs::path folder = dir_->path() / "ｲﾝｽﾄｰﾙ 先";
  Child<QLineEdit>("Edit1")->setText(QString::fromStdString(folder.string()));
  SetState(Box("CreateLan"), Qt::PartiallyChecked);  // grey counts as clear
  SetState(Box("CreateStartup"), Qt::Unchecked);

  Click("OK_Button");
  QCOMPARE(g_boxes->boxes.size(), 1u);
  const ShownBox& done = g_boxes->boxes.front();
  QCOMPARE(done.caption, QStringLiteral("Kestrumset Install"));
  QCOMPARE(done.text, QStringLiteral("ｲﾝｽﾄｰﾙ完了"));
  QCOMPARE(done.icon, QMessageBox::Information);
  QCOMPARE(done.buttons, QMessageBox::Ok);
  QCOMPARE(finished.count(), 1);
  QCOMPARE(finished.front().front().toInt(), 0);
  QVERIFY(!form_->isVisible());

  QCOMPARE(kestrum::test::ReadFile(folder / "Kestrum"), std::string("Kestrum"));
  QCOMPARE(kestrum::test::ReadFile(folder / "readme.txt"), std::string("read me"));
  // The settings file is not copied, because IniOverwtite starts unchecked.
  QVERIFY(!fs::exists(folder / "Kestrum.ini"));
  // The program-menu entry for LAN is made even though its desktop box is grey.
  QVERIFY(fs::exists(locations_.shell.programs + "/Kestrumset/LANﾓｰﾄﾞ 切替.desktop"));
  // With CreateStartup clear, the autostart folder is not even created.
  QVERIFY(!fs::exists(locations_.shell.autostart));
  QVERIFY(fs::exists(locations_.shell.desktop + "/Kestrumset.desktop"));
  QVERIFY(fs::exists(locations_.shell.desktop + "/MODEMﾓｰﾄﾞ 切替.desktop"));
  QVERIFY(!fs::exists(locations_.shell.desktop + "/LANﾓｰﾄﾞ 切替.desktop"));
}

void InstallWindowTest::okReportsAMissingFileAndEnds() {
  MakeShip(false);
  QSignalSpy finished(form_.get(), &TForm1::Finished);
  // Return in the line edit reaches the default button.
  QTest::keyClick(Child<QLineEdit>("Edit1"), Qt::Key_Return);  // OK is the default button
  QCOMPARE(g_boxes->boxes.size(), 1u);
  const ShownBox& error = g_boxes->boxes.front();
  QCOMPARE(error.caption, QStringLiteral("ｲﾝｽﾄｰﾙｴﾗｰ"));
  // The second line names the missing file and why.
  QCOMPARE(error.text, QStringLiteral("ｲﾝｽﾄｰﾙﾌｧｲﾙが見つかりません。\n") +
                           QString::fromStdString(locations_.source_folder + "/readme.txt: " +
                                                  std::generic_category().message(ENOENT)));
  QCOMPARE(error.icon, QMessageBox::Critical);
  QCOMPARE(finished.count(), 1);
  // A failed installation ends with exit code 1.
  QCOMPARE(finished.front().front().toInt(), 1);
  // The install folder is made before the missing file is found, and nothing is copied into it.
  QVERIFY(fs::is_directory(locations_.shell.home + "/Kestrumset"));
  QVERIFY(!fs::exists(locations_.shell.home + "/Kestrumset/Kestrum"));
}

void InstallWindowTest::theFolderChooserSpeaksJapanese() {
  const QString typed = Child<QLineEdit>("Edit1")->text();
  // Clicking Button1 opens the real folder chooser; the helper returns the texts it showed.
  const QStringList texts = kestrum::test::TextsOfTheFileDialog([&] { Click("Button1"); });
  QCOMPARE(texts, (QStringList{"アドレス:", "ディレクトリ:", "選択(&C)", "キャンセル"}));
  // The chooser is closed without a choice, so the typed folder stays as it was.
  QCOMPARE(Child<QLineEdit>("Edit1")->text(), typed);
}

void InstallWindowTest::button1ClickPutsTheChosenFolderIntoEdit1() {
  QString answer = QStringLiteral("/srv/ｿﾌﾄ");
  QWidget* owner = nullptr;
  QString title, start;
  // Replaces the chooser with a recorder that returns answer by reference, so clearing answer
  // later changes what the next call returns.
  form_->SetFolderChooser([&](QWidget* o, const QString& t, const QString& s) {
    owner = o;
    title = t;
    start = s;
    return answer;
  });
  Click("Button1");
  QCOMPARE(owner, static_cast<QWidget*>(Child<QLineEdit>("Edit1")));
  QCOMPARE(title, QStringLiteral("インストール先のフォルダを選択してください。"));
  // The chooser starts in the home folder, not in the folder shown in Edit1.
  QCOMPARE(start, QString::fromStdString(locations_.shell.home));
  QCOMPARE(Child<QLineEdit>("Edit1")->text(), QStringLiteral("/srv/ｿﾌﾄ"));

  // Nothing chosen: the text stays.
  answer.clear();
  // Clearing title lets QTRY_VERIFY below detect the second call to the chooser.
  title.clear();
  QTest::keyClick(form_.get(), Qt::Key_B, Qt::AltModifier);
  QTRY_VERIFY(!title.isEmpty());
  QCOMPARE(Child<QLineEdit>("Edit1")->text(), QStringLiteral("/srv/ｿﾌﾄ"));
}

void InstallWindowTest::screenshot() {
  // The PNG files are written under the build folder given at compile time.
  const QString dir = QStringLiteral(KESTRUM_BUILD_DIR "/screenshots");
  QVERIFY(QDir().mkpath(dir));
  QVERIFY(form_->grab().save(dir + "/install_window.png"));
  // The second picture shows the window with MakeShortCut clear and the group disabled.
  Child<QCheckBox>("MakeShortCut")->click();
  QVERIFY(form_->grab().save(dir + "/install_window_no_desktop.png"));
}

}  // namespace

int main(int argc, char** argv) {
  // Lives for the whole run and is constructed before the application.
  const kestrum::test::GuiTestEnvironment environment;
  int result = 0;
  {
    // The application and the filter live in this inner scope, so both are destroyed before main
    // returns the result.
    const auto app = kestrum::install::StartInstaller(argc, argv);
    BoxAnswerer boxes;
    // A filter on the application sees events for every object, including message boxes that are
    // not children of the form.
    app->installEventFilter(&boxes);
    g_boxes = &boxes;
    InstallWindowTest test;
    result = QTest::qExec(&test, argc, argv);
  }
  // result is returned only after the inner scope has destroyed the application.
  return result;
}

#include "install_window_qtest.moc"
