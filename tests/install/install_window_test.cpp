// The installer's window over a temporary home and ship folder, driven through
// its real widgets.

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "install/application.h"
#include "install/tform1.h"
#include "sys/session/user_folders.h"
#include "tests/support/gui_test.h"

namespace {

namespace fs = std::filesystem;
using kestrum::install::TForm1;
using kestrum::test::ShownBox;

// The world adds the installer's window over a home and a ship folder in the world's
// temporary folder.
class InstallWindowTest : public kestrum::test::GuiTest {
  Q_OBJECT

 private slots:
  // Runs the same window checks as install_window_qtest.cpp, built on the GuiTest base instead of
  // its own harness. The base's core() supplies the temporary folder, and its boxes() records
  // every message box and folder chooser shown as a ShownBox and answers it. Answer queues replies
  // before an action; Take returns the boxes shown since the last Take and empties the list, as
  // the counts in cancelAsksAndOnlyYesEnds show. SetUp builds the form over a temporary home and
  // ship folder, TearDown drops it, and main hands the class and StartInstaller to RunGuiTest.
  void opensWithTheDesignedCaptionsAndStates();
  void makeShortCutClickEnablesAndDisablesTheGroup();
  void theThreeDesktopBoxesAreTriState();
  void cancelAsksAndOnlyYesEnds();
  void okInstallsIntoTheTemporaryHome();
  void okReportsAMissingFileAndEnds();
  // Covers an install folder that cannot be created: the error is shown, the form stays, and a
  // corrected folder then installs from the same window.
  void aFolderThatCannotBeMadeKeepsTheWindowOpen();
  void button1ClickPutsTheChosenFolderIntoEdit1();
  void theFolderChooserSpeaksJapanese();
  void screenshot();

 private:
  // Builds and shows the form; the temporary folder comes from the base.
  void SetUp() override;
  void TearDown() override;

  template <typename T>
  T* Child(const char* name) const {
    // Delegates the lookup by object name to the base, scoped to this form.
    return GuiTest::Child<T>(*form_, name);
  }
  QCheckBox* Box(const char* name) const { return Child<QCheckBox>(name); }
  void Click(const char* name) const { QTest::mouseClick(Child<QPushButton>(name), Qt::LeftButton); }
  // A tick, a clear box or a grey box, by clicking as a user would.
  static void SetState(QCheckBox* box, Qt::CheckState state) {
    // Stops as soon as the wanted state is reached; three clicks cover every state of a tristate
    // box.
    for (int i = 0; i < 3 && box->checkState() != state; ++i) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, 8));
    QCOMPARE(box->checkState(), state);
  }
  void MakeShip(bool with_read_me) const;

  kestrum::install::Locations locations_;
  std::unique_ptr<TForm1> form_;
};

void InstallWindowTest::SetUp() {
  // The home folder is made now, while the ship folder is left for MakeShip.
  const fs::path home = core().dir.path() / "home";
  fs::create_directories(home);
  // Only HOME is answered, so every user folder derived from it lies under the temporary home.
  locations_.shell = kestrum::sys::UserFoldersFor([&](std::string_view name) -> std::optional<std::string> {
    if (name == "HOME") return home.string();
    return std::nullopt;
  });
  locations_.source_folder = (core().dir.path() / "ship").string();
  locations_.current_directory = core().dir.path().string();
  // The form is shown, activated and exposed before any slot uses focus or keyboard mnemonics.
  form_ = std::make_unique<TForm1>(locations_);
  form_->show();
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

// Only the form is released here; the temporary folder belongs to the base.
void InstallWindowTest::TearDown() { form_.reset(); }

void InstallWindowTest::MakeShip(bool with_read_me) const {
  const fs::path ship = locations_.source_folder;
  // Each program file holds its own name, which okInstallsIntoTheTemporaryHome reads back to check
  // the copy.
  for (const std::string& name : kestrum::install::ProgramFiles()) kestrum::test::WriteFile(ship / name, name);
  kestrum::test::WriteFile(ship / kestrum::install::kSettingsFile, "[Kestrum]\n");
  // Without the read-me, installation stops at a missing file.
  if (with_read_me) kestrum::test::WriteFile(ship / kestrum::install::kReadMeFile, "read me");
}

void InstallWindowTest::opensWithTheDesignedCaptionsAndStates() {
  QCOMPARE(form_->windowTitle(), QStringLiteral("Kestrumsetｲﾝｽﾄｰﾙ"));
  QCOMPARE(form_->size(), QSize(345, 205));
  // A fixed window: its minimum and maximum sizes are equal.
  QCOMPARE(form_->minimumSize(), form_->maximumSize());
  const Qt::WindowFlags flags = form_->windowFlags();
  QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint) && !flags.testFlag(Qt::WindowMaximizeButtonHint));
  QCOMPARE(QFontInfo(form_->font()).family(), QStringLiteral("IPAPGothic"));
  QCOMPARE(QFontInfo(form_->font()).pixelSize(), 12);

  QCOMPARE(Child<QLabel>("Label1")->text(), QStringLiteral("ｲﾝｽﾄｰﾙ先(&F):"));
  QCOMPARE(Child<QLabel>("Label1")->buddy(), Child<QLineEdit>("Edit1"));
  // The line edit starts with the default folder, the home folder plus /Kestrumset.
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
  // Caption, starting state and tristate flag are checked for each row of the table.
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
  // The point just inside MakeShortCut's left edge, at the group's top y, falls within the box, so
  // the box covers the group's top edge.
  QVERIFY(Box("MakeShortCut")->geometry().contains(Box("MakeShortCut")->x() + 1, group->y()));
}

void InstallWindowTest::makeShortCutClickEnablesAndDisablesTheGroup() {
  const char* inside[] = {"CreateKestrum", "CreateLan", "CreateModem"};
  // A grey box set up first shows that the group's enabled state never touches the ticks.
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
  // Polls with event processing until the mnemonic has toggled the box.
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
    // From Checked, three clicks give Unchecked, then grey, then Checked again.
    QCOMPARE(seen, (std::vector<Qt::CheckState>{Qt::Unchecked, Qt::PartiallyChecked, Qt::Checked}));
  }
  for (const char* name : {"MakeShortCut", "CreateStartup", "IniOverwtite"}) {
    QTest::mouseClick(Box(name), Qt::LeftButton, {}, QPoint(6, 8));
    QTest::mouseClick(Box(name), Qt::LeftButton, {}, QPoint(6, 8));
    QVERIFY2(Box(name)->checkState() != Qt::PartiallyChecked, name);
  }
}

void InstallWindowTest::cancelAsksAndOnlyYesEnds() {
  QSignalSpy finished(form_.get(), &TForm1::Finished);

  // A No answer keeps the window and emits nothing.
  boxes().Answer({QMessageBox::No});
  Click("Cancel_Button");
  // Take empties the record, so later counts cover only boxes opened after this call.
  const std::vector<ShownBox> shown = boxes().Take();
  QCOMPARE(shown.size(), 1u);
  const ShownBox& question = shown.front();
  QCOMPARE(question.caption, QStringLiteral("ｲﾝｽﾄｰﾙ中止"));
  QCOMPARE(question.text, QStringLiteral("ｲﾝｽﾄｰﾙを中止してもよろしいですか?"));
  QCOMPARE(question.icon, QMessageBox::Warning);
  QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
  // Qt's own buttons speak the language of the form.
  QCOMPARE(question.button_texts, (QStringList{"はい(&Y)", "いいえ(&N)"}));
  QCOMPARE(finished.count(), 0);
  QVERIFY(form_->isVisible());

  // Esc and the close box ask the same question.
  boxes().Answer({QMessageBox::No, QMessageBox::No});
  QTest::keyClick(form_.get(), Qt::Key_Escape);
  QVERIFY(!form_->close());
  // Two boxes, one for Escape and one for close(); close() returns false because the answer
  // refused it.
  QCOMPARE(boxes().Take().size(), 2u);
  QCOMPARE(finished.count(), 0);
  QVERIFY(form_->isVisible());

  boxes().Answer({QMessageBox::Yes});
  Click("Cancel_Button");
  // The Yes answer closes the form with exit code 0.
  QCOMPARE(boxes().Take().size(), 1u);
  QCOMPARE(finished.count(), 1);
  QCOMPARE(finished.front().front().toInt(), 0);
  QVERIFY(!form_->isVisible());
  // Nothing was installed.
  QVERIFY(!fs::exists(locations_.shell.home + "/Kestrumset"));
}

void InstallWindowTest::okInstallsIntoTheTemporaryHome() {
  MakeShip(true);
  QSignalSpy finished(form_.get(), &TForm1::Finished);
  // The target folder has a space and non-ASCII text in its name and does not exist yet.
  const fs::path folder = core().dir.path() / "ｲﾝｽﾄｰﾙ 先";
  Child<QLineEdit>("Edit1")->setText(QString::fromStdString(folder.string()));
  SetState(Box("CreateLan"), Qt::PartiallyChecked);  // grey counts as clear
  SetState(Box("CreateStartup"), Qt::Unchecked);

  Click("OK_Button");
  const std::vector<ShownBox> shown = boxes().Take();
  QCOMPARE(shown.size(), 1u);
  const ShownBox& done = shown.front();
  QCOMPARE(done.caption, QStringLiteral("Kestrumset Install"));
  QCOMPARE(done.text, QStringLiteral("ｲﾝｽﾄｰﾙ完了"));
  QCOMPARE(done.icon, QMessageBox::Information);
  QCOMPARE(done.buttons, QMessageBox::Ok);
  QCOMPARE(finished.count(), 1);
  QCOMPARE(finished.front().front().toInt(), 0);
  QVERIFY(!form_->isVisible());

  QCOMPARE(kestrum::test::ReadFile(folder / "Kestrum"), std::string("Kestrum"));
  QCOMPARE(kestrum::test::ReadFile(folder / "readme.txt"), std::string("read me"));
  // The settings file is not copied while IniOverwtite is unchecked.
  QVERIFY(!fs::exists(folder / "Kestrum.ini"));
  QVERIFY(fs::exists(locations_.shell.programs + "/Kestrumset/LANﾓｰﾄﾞ 切替.desktop"));
  // A clear CreateStartup means the autostart folder is never made.
  QVERIFY(!fs::exists(locations_.shell.autostart));
  QVERIFY(fs::exists(locations_.shell.desktop + "/Kestrumset.desktop"));
  QVERIFY(fs::exists(locations_.shell.desktop + "/MODEMﾓｰﾄﾞ 切替.desktop"));
  // The grey LAN box made no desktop entry, although the program menu still has one.
  QVERIFY(!fs::exists(locations_.shell.desktop + "/LANﾓｰﾄﾞ 切替.desktop"));
}

void InstallWindowTest::okReportsAMissingFileAndEnds() {
  MakeShip(false);
  QSignalSpy finished(form_.get(), &TForm1::Finished);
  // Return in the line edit presses OK, the default button.
  QTest::keyClick(Child<QLineEdit>("Edit1"), Qt::Key_Return);  // OK is the default button
  const std::vector<ShownBox> shown = boxes().Take();
  QCOMPARE(shown.size(), 1u);
  const ShownBox& error = shown.front();
  QCOMPARE(error.caption, QStringLiteral("ｲﾝｽﾄｰﾙｴﾗｰ"));
  // The second line names the missing file and why.
  QCOMPARE(error.text, QStringLiteral("ｲﾝｽﾄｰﾙﾌｧｲﾙが見つかりません。\n") +
                           QString::fromStdString(locations_.source_folder + "/readme.txt: " +
                                                  std::generic_category().message(ENOENT)));
  QCOMPARE(error.icon, QMessageBox::Critical);
  QCOMPARE(finished.count(), 1);
  // Exit code 1 marks the failed installation.
  QCOMPARE(finished.front().front().toInt(), 1);
  // The folder exists but holds no copied program.
  QVERIFY(fs::is_directory(locations_.shell.home + "/Kestrumset"));
  QVERIFY(!fs::exists(locations_.shell.home + "/Kestrumset/Kestrum"));
}

void InstallWindowTest::aFolderThatCannotBeMadeKeepsTheWindowOpen() {
  MakeShip(true);
  // A regular file stands where a parent folder of the target would be.
  kestrum::test::WriteFile(core().dir.path() / "a file", "not a folder");
  // The file's own permissions are ordinary, so the failure comes from its being a file.
  fs::permissions(core().dir.path() / "a file", fs::perms(0644));
  const std::string blocked = (core().dir.path() / "a file/Kestrumset").string();
  Child<QLineEdit>("Edit1")->setText(QString::fromStdString(blocked));
  QSignalSpy finished(form_.get(), &TForm1::Finished);
  Click("OK_Button");
  std::vector<ShownBox> shown = boxes().Take();
  QCOMPARE(shown.size(), 1u);
  QCOMPARE(shown.front().caption, QStringLiteral("ｲﾝｽﾄｰﾙｴﾗｰ"));
  QCOMPARE(shown.front().text, QStringLiteral("ｲﾝｽﾄｰﾙに失敗しました。\n") + QString::fromStdString(blocked) +
                                   QStringLiteral(": 途中にﾌｫﾙﾀﾞでないﾌｧｲﾙがあります"));
  QCOMPARE(shown.front().icon, QMessageBox::Critical);
  // No Finished signal is emitted: this failure leaves the window open for the user to correct the
  // folder.
  QCOMPARE(finished.count(), 0);
  QVERIFY(form_->isVisible());

  // The user corrects the folder, and the same window installs.
  const fs::path corrected = core().dir.path() / "My Apps/Kestrum";
  Child<QLineEdit>("Edit1")->setText(QString::fromStdString(corrected.string()));
  Click("OK_Button");
  shown = boxes().Take();
  QCOMPARE(shown.size(), 1u);
  QCOMPARE(shown.front().text, QStringLiteral("ｲﾝｽﾄｰﾙ完了"));
  // Only this second, successful click emits Finished.
  QCOMPARE(finished.count(), 1);
  QVERIFY(fs::exists(corrected / "Kestrum"));
}

void InstallWindowTest::theFolderChooserSpeaksJapanese() {
  const QString typed = Child<QLineEdit>("Edit1")->text();
  // The real chooser opens and is recorded and answered like any box, so Edit1 stays unchanged.
  Click("Button1");
  const std::vector<ShownBox> shown = boxes().Take();
  QCOMPARE(shown.size(), 1u);
  // Labels come first, then the button texts, in the order the dialog holds them.
  QCOMPARE(shown[0].labels + shown[0].button_texts,
           (QStringList{"アドレス:", "ディレクトリ:", "選択(&C)", "キャンセル"}));
  QCOMPARE(Child<QLineEdit>("Edit1")->text(), typed);
}

void InstallWindowTest::button1ClickPutsTheChosenFolderIntoEdit1() {
  QString answer = QStringLiteral("/srv/ｿﾌﾄ");
  QWidget* owner = nullptr;
  QString title, start;
  // Replaces the chooser with a recorder; answer is captured by reference, so clearing it changes
  // what the next call returns.
  form_->SetFolderChooser([&](QWidget* o, const QString& t, const QString& s) {
    owner = o;
    title = t;
    start = s;
    return answer;
  });
  Click("Button1");
  QCOMPARE(owner, static_cast<QWidget*>(Child<QLineEdit>("Edit1")));
  QCOMPARE(title, QStringLiteral("インストール先のフォルダを選択してください。"));
  // The chooser starts in the home folder rather than in Edit1's text.
  QCOMPARE(start, QString::fromStdString(locations_.shell.home));
  QCOMPARE(Child<QLineEdit>("Edit1")->text(), QStringLiteral("/srv/ｿﾌﾄ"));

  // Nothing chosen: the text stays.
  answer.clear();
  // Cleared so that the QTRY_VERIFY below sees the second call.
  title.clear();
  QTest::keyClick(form_.get(), Qt::Key_B, Qt::AltModifier);
  QTRY_VERIFY(!title.isEmpty());
  QCOMPARE(Child<QLineEdit>("Edit1")->text(), QStringLiteral("/srv/ｿﾌﾄ"));
}

void InstallWindowTest::screenshot() {
  // Each picture is saved under the given name; the second is taken with the group disabled.
  SaveScreenshot(form_->grab().toImage(), QStringLiteral("install_window"));
  Child<QCheckBox>("MakeShortCut")->click();
  SaveScreenshot(form_->grab().toImage(), QStringLiteral("install_window_no_desktop"));
}

}  // namespace

int main(int argc, char** argv) {
  // RunGuiTest receives StartInstaller to create the application and runs this class's slots.
  return kestrum::test::RunGuiTest<InstallWindowTest>(argc, argv, kestrum::install::StartInstaller);
}

#include "install_window_test.moc"
