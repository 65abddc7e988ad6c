// The main window over a temporary hive and settings file, driven through its
// real widgets.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFontInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/internet_settings.h"
#include "tests/support/fakes.h"
#include "tests/support/registry_peek.h"
#include "tests/support/gui_test.h"
#include "ui/application.h"
#include "ui/start/application_start.h"
#include "ui/fonts.h"
#include "ui/main/tform1.h"
#include "ui/settings/tform2.h"
#include "ui/windowed_mode.h"

namespace {

using kestrum::test::CoreFixture;
using kestrum::test::kInternetSettings;
using kestrum::ui::TForm1;
using kestrum::ui::TForm2;

const QString kLanLabel = QStringLiteral("接続ﾓｰﾄﾞ : LAN");
const QString kModemLabel = QStringLiteral("接続ﾓｰﾄﾞ : MODEM");

// The Internet Settings key with EnableAutodial given as a hive value ("hex:01,00,00,00",
// "dword:00000001"), or without it when value is empty.
std::string InternetSettings(const std::string& value) {
  std::string body = std::string("[HKEY_CURRENT_USER\\") + kInternetSettings + "]\n";
  if (!value.empty()) body += "\"EnableAutodial\"=" + value + "\n";
  return body + "\"ProxyEnable\"=hex:00,00,00,00\n\"ProxyServer\"=\"\"\n\"ProxyOverride\"=\"\"\n\n";
}

std::string ModeValue(int mode) { return "hex:0" + std::to_string(mode) + ",00,00,00"; }

// The dial-up directory, with a Default value unless default_name is nothing.
std::string Connections(const QStringList& names, const std::optional<std::string>& default_name) {
  std::string body = "[HKEY_CURRENT_USER\\RemoteAccess]\n";
  if (default_name) body += "\"Default\"=\"" + *default_name + "\"\n";
  body += "\n[HKEY_CURRENT_USER\\RemoteAccess\\Addresses]\n";
  for (const QString& name : names) body += "\"" + name.toStdString() + "\"=hex:00\n";
  return body + "\n";
}

struct Box {
  QString text;
  QMessageBox::Icon icon;
};

// Closes every message box as soon as it opens and records it: the error box is
// modal and would otherwise hold the test. Tests that expect no box check that
// none was recorded.
class BoxCloser : public QObject {
 public:
  std::vector<Box> boxes;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched) != nullptr) {
      QTimer::singleShot(0, this, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        boxes.push_back({box->text(), box->icon()});
        box->button(QMessageBox::Ok)->click();
      });
    }
    return false;
  }
};

BoxCloser* g_boxes = nullptr;

// One test's world: a hive, a settings file, fakes, and the main window over them.
struct Fixture {
  CoreFixture core;
  std::unique_ptr<TForm1> form;

  explicit Fixture(const std::string& hive, const std::string& ini = "") {
    g_boxes->boxes.clear();
    core.WriteHive(hive);
    if (!ini.empty()) core.WriteIni(ini);
  }

  TForm1& Open() {
    form = std::make_unique<TForm1>(core.platform);
    form->show();
    return *form;
  }

  QLabel* Label1() const { return form->findChild<QLabel*>("Label1"); }
  QComboBox* ComboBox1() const { return form->findChild<QComboBox*>("ComboBox1"); }
  QPushButton* Button(const char* name) const { return form->findChild<QPushButton*>(name); }
  void Click(const char* name) const { QTest::mouseClick(Button(name), Qt::LeftButton); }

  std::optional<std::int32_t> Mode() { return kestrum::test::PeekMode(core.hive); }
  std::optional<std::string> RemoteAccess(const char* name) {
    return kestrum::test::PeekString(core.hive, "RemoteAccess", name);
  }
  QStringList Items() const {
    QStringList items;
    for (int i = 0; i < ComboBox1()->count(); ++i) items << ComboBox1()->itemText(i);
    return items;
  }
};

constexpr const char* kProfiles =
    "[LAN_PROXY]\nHTTP=lan-cache:8080\nProxyUse=1\nNotUseLocal=1\nException=intra\n"
    "[MODEM_PROXY]\nHTTP=isp-proxy:3128\nFTP=isp-proxy:21\nProxyUse=0\nNotUseLocal=0\n";

struct ProxyValues {
  std::optional<std::string> server, override_list;
  std::optional<std::vector<std::uint8_t>> enable;
  bool operator==(const ProxyValues&) const = default;
};

ProxyValues PeekProxy(Fixture& f) {
  return {kestrum::test::PeekString(f.core.hive, kInternetSettings, "ProxyServer"),
          kestrum::test::PeekString(f.core.hive, kInternetSettings, "ProxyOverride"),
          kestrum::test::PeekBinary(f.core.hive, kInternetSettings, "ProxyEnable")};
}

const ProxyValues kLanProfileApplied{"http=lan-cache:8080;", "<local>;intra", std::vector<std::uint8_t>{1, 0, 0, 0}};
const ProxyValues kModemProfileApplied{"http=isp-proxy:3128;ftp=isp-proxy:21;", "",
                                       std::vector<std::uint8_t>{0, 0, 0, 0}};

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void labelShowsStoredModeAndClickSwitchesAway_data();
  void labelShowsStoredModeAndClickSwitchesAway();
  void twoClicksRestoreStartingModeAndProfile_data();
  void twoClicksRestoreStartingModeAndProfile();
  void switchFollowsRegistryNotLabel();
  void desktopFailureIsShownAndTheSwitchStands();
  void soundAfterSwitch_data();
  void soundAfterSwitch();
  void switchIsOneTransaction();
  void connectionBoxSelectsDefault_data();
  void connectionBoxSelectsDefault();
  void userChoiceEnablesAndButton4Saves();
  void keyboardFocusAndMnemonic();
  void registryErrorInHandlerKeepsWindowUsable();
  void formCreateFailureStillOpensWindow_data();
  void formCreateFailureStillOpensWindow();
  void button2ShowsDialogAndHidesWindow();
  void endingTheProgram_data();
  void endingTheProgram();
  void windowedModeShowsOneWindowAtATime();
  void iconsRender();
  void screenshot();
};

void MainWindowTest::labelShowsStoredModeAndClickSwitchesAway_data() {
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QString>("label");
  QTest::addColumn<int>("written");
  QTest::addColumn<QString>("label_after");
  QTest::newRow("0 is LAN") << "hex:00,00,00,00" << kLanLabel << 1 << kModemLabel;
  QTest::newRow("1 is MODEM") << "hex:01,00,00,00" << kModemLabel << 0 << kLanLabel;
  QTest::newRow("2 counts as MODEM") << "hex:02,00,00,00" << kModemLabel << 0 << kLanLabel;
  QTest::newRow("high byte only") << "hex:00,00,00,01" << kModemLabel << 0 << kLanLabel;
  QTest::newRow("missing reads as LAN") << "" << kLanLabel << 1 << kModemLabel;
}

void MainWindowTest::labelShowsStoredModeAndClickSwitchesAway() {
  QFETCH(QString, stored);
  QFETCH(QString, label);
  QFETCH(int, written);
  QFETCH(QString, label_after);
  Fixture f(InternetSettings(stored.toStdString()) + Connections({"Office"}, "Office"));
  f.Open();
  QCOMPARE(f.Label1()->text(), label);
  // The whole text shows, not just the designed width of the bare caption.
  QVERIFY(f.Label1()->width() >= f.Label1()->fontMetrics().horizontalAdvance(label));

  f.Click("Button3");
  QCOMPARE(f.Mode(), written);
  QCOMPARE(f.Label1()->text(), label_after);
  QVERIFY(g_boxes->boxes.empty());
}

void MainWindowTest::twoClicksRestoreStartingModeAndProfile_data() {
  QTest::addColumn<int>("start");
  QTest::newRow("from LAN") << 0;
  QTest::newRow("from MODEM") << 1;
}

void MainWindowTest::twoClicksRestoreStartingModeAndProfile() {
  QFETCH(int, start);
  Fixture f(InternetSettings(ModeValue(start)) + Connections({"Office"}, "Office"), kProfiles);
  f.Open();
  const QString start_label = start == 0 ? kLanLabel : kModemLabel;
  const QString other_label = start == 0 ? kModemLabel : kLanLabel;
  const ProxyValues start_profile = start == 0 ? kLanProfileApplied : kModemProfileApplied;
  const ProxyValues other_profile = start == 0 ? kModemProfileApplied : kLanProfileApplied;

  f.Click("Button3");
  QCOMPARE(f.Mode(), 1 - start);
  QCOMPARE(f.Label1()->text(), other_label);
  QVERIFY(PeekProxy(f) == other_profile);
  // Each switch ends with the desktop following the profile it applied.
  QCOMPARE(f.core.desktop.followed.size(), std::size_t{1});
  QCOMPARE(std::optional(f.core.desktop.followed.back().server), other_profile.server);

  f.Click("Button3");
  QCOMPARE(f.Mode(), start);
  QCOMPARE(f.Label1()->text(), start_label);
  QVERIFY(PeekProxy(f) == start_profile);
  QCOMPARE(f.core.desktop.followed.size(), std::size_t{2});
  QCOMPARE(std::optional(f.core.desktop.followed.back().server), start_profile.server);
}

void MainWindowTest::desktopFailureIsShownAndTheSwitchStands() {
  Fixture f(InternetSettings(ModeValue(1)) + Connections({"Office"}, "Office"), kProfiles);
  f.core.desktop.failures = {{"KDE", "'kioslaverc' は書き込み禁止です"}};
  f.Open();
  f.Click("Button3");
  QCOMPARE(f.Mode(), 0);
  QCOMPARE(f.Label1()->text(), kLanLabel);
  QVERIFY(PeekProxy(f) == kLanProfileApplied);
  QCOMPARE(f.core.messages.shown.size(), std::size_t{1});
  QCOMPARE(f.core.messages.shown[0].caption, std::string("Kestrum"));
  QVERIFY(f.core.messages.shown[0].text.find("(KDE)") != std::string::npos);
  QVERIFY(g_boxes->boxes.empty());  // a message, not an error of the handler
}

void MainWindowTest::switchFollowsRegistryNotLabel() {
  Fixture f(InternetSettings(ModeValue(0)) + Connections({"Office", "Home"}, "Home"), kProfiles);
  f.Open();
  // Another program switches to MODEM behind the window's back.
  kestrum::core::WriteConnectionMode(f.core.platform, kestrum::core::kModem);
  QCOMPARE(f.Label1()->text(), kLanLabel);

  f.Click("Button3");
  QCOMPARE(f.Mode(), 0);
  QCOMPARE(f.Label1()->text(), kLanLabel);
  QVERIFY(PeekProxy(f) == kLanProfileApplied);
  // The dial-up connection is not part of the switch.
  QCOMPARE(f.RemoteAccess("Default"), std::optional<std::string>("Home"));
  QCOMPARE(f.ComboBox1()->currentText(), QString("Home"));
  QVERIFY(!f.Button("Button4")->isEnabled());
}

void MainWindowTest::soundAfterSwitch_data() {
  QTest::addColumn<int>("start");
  QTest::addColumn<QString>("main_section");  // keys of [Kestrum] besides the sound names
  QTest::addColumn<bool>("write_ini");
  QTest::addColumn<int>("ac_line");  // -1: the power query fails
  QTest::addColumn<QStringList>("played");
  const QStringList modem{"modem.wav"};
  const QStringList lan{"lan.wav"};
  QTest::newRow("defaults on mains, to MODEM") << 0 << "" << true << 1 << modem;
  QTest::newRow("defaults on mains, to LAN") << 1 << "" << true << 1 << lan;
  QTest::newRow("ChangeSound 0") << 0 << "ChangeSound=0\n" << true << 1 << QStringList{};
  QTest::newRow("ChangeSound 2") << 0 << "ChangeSound=2\n" << true << 1 << QStringList{};
  QTest::newRow("battery, rule on") << 0 << "Battery=1\n" << true << 0 << QStringList{};
  QTest::newRow("battery, rule by default") << 1 << "" << true << 0 << QStringList{};
  QTest::newRow("battery, rule off") << 0 << "Battery=0\n" << true << 0 << modem;
  QTest::newRow("battery, rule 2 is off") << 0 << "Battery=2\n" << true << 0 << modem;
  QTest::newRow("mains, rule on") << 0 << "Battery=1\n" << true << 1 << modem;
  QTest::newRow("AC status unknown") << 0 << "Battery=1\n" << true << 255 << modem;
  QTest::newRow("power query fails") << 0 << "Battery=1\n" << true << -1 << modem;
  QTest::newRow("no settings file: empty name played") << 0 << "" << false << 1 << QStringList{""};
}

void MainWindowTest::soundAfterSwitch() {
  QFETCH(int, start);
  QFETCH(QString, main_section);
  QFETCH(bool, write_ini);
  QFETCH(int, ac_line);
  QFETCH(QStringList, played);
  Fixture f(InternetSettings(ModeValue(start)) + Connections({}, std::nullopt),
            write_ini ? "[Kestrum]\nLanSound=lan.wav\nModemSound=modem.wav\n" + main_section.toStdString() : "");
  if (ac_line < 0) {
    f.core.power.status.reset();
  } else {
    f.core.power.status = kestrum::sys::PowerStatus{static_cast<std::uint8_t>(ac_line), 1, 80};
  }
  f.Open();

  f.Click("Button3");
  QCOMPARE(f.Mode(), 1 - start);
  QStringList actual;
  for (const std::string& name : f.core.sound.played) actual << QString::fromStdString(name);
  QCOMPARE(actual, played);
}

void MainWindowTest::switchIsOneTransaction() {
  // The sound plays after the mode and the profile are written: no other switch may have
  // come in between since the mode was read, so the hive is still locked then.
  Fixture f(InternetSettings(ModeValue(0)) + Connections({}, std::nullopt),
            std::string(kProfiles) + "[Kestrum]\nLanSound=lan.wav\nModemSound=modem.wav\nChangeSound=1\nBattery=1\n");
  std::optional<bool> free_while_playing;
  f.core.sound.on_play = [&] { free_while_playing = kestrum::test::HiveLockIsFree(f.core.hive); };
  f.Open();
  f.Click("Button3");
  QCOMPARE(f.core.sound.played.size(), std::size_t{1});
  QCOMPARE(free_while_playing, std::optional<bool>(false));
  QVERIFY(kestrum::test::HiveLockIsFree(f.core.hive));
  QVERIFY(PeekProxy(f) == kModemProfileApplied);
}

void MainWindowTest::connectionBoxSelectsDefault_data() {
  QTest::addColumn<QStringList>("names");
  QTest::addColumn<QString>("default_name");  // "<none>": no Default value
  QTest::addColumn<int>("selected");
  const QStringList three{"Office", "Home", "Mobile"};
  QTest::newRow("same case") << three << "Home" << 1;
  QTest::newRow("other case") << three << "mOBILE" << 2;
  QTest::newRow("only ASCII letters fold") << QStringList{"ＡＢＣ"} << "ａｂｃ" << -1;
  QTest::newRow("not listed") << three << "Hotel" << -1;
  QTest::newRow("no default") << three << "<none>" << -1;
  QTest::newRow("empty default") << three << "" << -1;
  QTest::newRow("no connections") << QStringList{} << "Office" << -1;
}

void MainWindowTest::connectionBoxSelectsDefault() {
  QFETCH(QStringList, names);
  QFETCH(QString, default_name);
  QFETCH(int, selected);
  const auto stored = default_name == "<none>" ? std::nullopt : std::optional(default_name.toStdString());
  Fixture f(InternetSettings(ModeValue(0)) + Connections(names, stored));
  f.Open();

  QCOMPARE(f.Items(), names);
  QCOMPARE(f.ComboBox1()->currentIndex(), selected);
  QCOMPARE(f.ComboBox1()->currentText(), selected < 0 ? QString() : names[selected]);
  QVERIFY(!f.ComboBox1()->isEditable());
  QVERIFY(!f.Button("Button4")->isEnabled());
  QVERIFY(g_boxes->boxes.empty());
}

void MainWindowTest::userChoiceEnablesAndButton4Saves() {
  Fixture f(InternetSettings(ModeValue(0)) + Connections({"Office", "Home", "Mobile"}, "Office"));
  f.Open();
  QComboBox* box = f.ComboBox1();

  // Keyboard: the next name in the closed box.
  box->setFocus();
  QTest::keyClick(box, Qt::Key_Down);
  QCOMPARE(box->currentText(), QString("Home"));
  QVERIFY(f.Button("Button4")->isEnabled());
  QCOMPARE(f.RemoteAccess("Default"), std::optional<std::string>("Office"));

  f.Click("Button4");
  QVERIFY(!f.Button("Button4")->isEnabled());
  QCOMPARE(f.RemoteAccess("Default"), std::optional<std::string>("Home"));
  QCOMPARE(f.RemoteAccess("InternetProfile"), std::optional<std::string>("Home"));

  // Opened with the mouse, a name picked from the list.
  QTest::mouseClick(box, Qt::LeftButton);
  QAbstractItemView* list = box->view();
  QTRY_VERIFY(list->isVisible());
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
  QTRY_VERIFY(!list->isVisible());
  QCOMPARE(box->currentText(), QString("Mobile"));
  QVERIFY(f.Button("Button4")->isEnabled());
  f.Click("Button4");
  QCOMPARE(f.RemoteAccess("Default"), std::optional<std::string>("Mobile"));
  QVERIFY(g_boxes->boxes.empty());
}

void MainWindowTest::keyboardFocusAndMnemonic() {
  Fixture f(InternetSettings(ModeValue(0)) + Connections({"Office"}, "Office"));
  TForm1& form = f.Open();
  form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  QCOMPARE(QApplication::focusWidget(), f.Button("Button1"));

  // Tab order; the disabled Button4 is skipped.
  const std::vector<QWidget*> chain{f.Button("Button2"), f.ComboBox1(), f.Button("Button3"), f.Button("Button1")};
  for (QWidget* next : chain) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), next);
  }
  QTest::keyClick(&form, Qt::Key_D, Qt::AltModifier);
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.ComboBox1()));
}

void MainWindowTest::registryErrorInHandlerKeepsWindowUsable() {
  const std::string connections = Connections({"Office", "Home"}, "Office");
  Fixture f(InternetSettings(ModeValue(0)) + connections, kProfiles);
  f.Open();

  // The mode stored with the wrong type: the switch ends at its first read.
  f.core.WriteHive(InternetSettings("dword:00000001") + connections);
  const std::string broken = f.core.HiveText();
  f.Click("Button3");
  QCOMPARE(g_boxes->boxes.size(), std::size_t{1});
  QCOMPARE(g_boxes->boxes[0].text, QString("'EnableAutodial' のﾃﾞｰﾀ型が不正です"));
  QCOMPARE(g_boxes->boxes[0].icon, QMessageBox::Critical);
  QCOMPARE(f.Label1()->text(), kLanLabel);
  QCOMPARE(f.core.HiveText(), broken);
  QVERIFY(f.core.sound.played.empty());

  // Repaired, the same window switches again.
  f.core.WriteHive(InternetSettings(ModeValue(0)) + connections);
  QVERIFY(f.form->isVisible() && f.form->isEnabled());
  f.Click("Button3");
  QCOMPARE(f.Mode(), 1);
  QCOMPARE(f.Label1()->text(), kModemLabel);
  QCOMPARE(g_boxes->boxes.size(), std::size_t{1});

  // The directory key gone: saving the choice fails and nothing is written.
  f.core.WriteHive(InternetSettings(ModeValue(1)));
  f.ComboBox1()->setFocus();
  QTest::keyClick(f.ComboBox1(), Qt::Key_Down);
  QVERIFY(f.Button("Button4")->isEnabled());
  f.Click("Button4");
  QCOMPARE(g_boxes->boxes.size(), std::size_t{2});
  QCOMPARE(g_boxes->boxes[1].text, QString("'Default' の設定に失敗しました"));
  QVERIFY(!f.Button("Button4")->isEnabled());
  QCOMPARE(f.RemoteAccess("Default"), std::nullopt);
}

void MainWindowTest::formCreateFailureStillOpensWindow_data() {
  QTest::addColumn<QString>("hive");
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("label");
  QTest::addColumn<QStringList>("items");
  QTest::newRow("mode unreadable")
      << QString::fromStdString(InternetSettings("dword:00000000") + Connections({"Office"}, "Office"))
      << "'EnableAutodial' のﾃﾞｰﾀ型が不正です" << QStringLiteral("接続ﾓｰﾄﾞ : ") << QStringList{};
  QTest::newRow("default unreadable")
      << QString::fromStdString(InternetSettings(ModeValue(1)) +
                                "[HKEY_CURRENT_USER\\RemoteAccess]\n\"Default\"=dword:00000001\n\n"
                                "[HKEY_CURRENT_USER\\RemoteAccess\\Addresses]\n\"Office\"=hex:00\n")
      << "'Default' のﾃﾞｰﾀ型が不正です" << kModemLabel << QStringList{"Office"};
}

void MainWindowTest::formCreateFailureStillOpensWindow() {
  QFETCH(QString, hive);
  QFETCH(QString, message);
  QFETCH(QString, label);
  QFETCH(QStringList, items);
  Fixture f(hive.toStdString());
  f.Open();

  QCOMPARE(g_boxes->boxes.size(), std::size_t{1});
  QCOMPARE(g_boxes->boxes[0].text, message);
  QVERIFY(f.form->isVisible());
  QCOMPARE(f.Label1()->text(), label);
  QCOMPARE(f.Items(), items);
  QCOMPARE(f.ComboBox1()->currentIndex(), -1);
  QCOMPARE(f.ComboBox1()->currentText(), QString());
  QVERIFY(!f.Button("Button4")->isEnabled());
}

void MainWindowTest::button2ShowsDialogAndHidesWindow() {
  Fixture f(InternetSettings(ModeValue(0)) + Connections({"Office"}, "Office"));
  TForm1& form = f.Open();
  QDialog dialog;
  form.SetSettingsDialog(&dialog);

  f.Click("Button2");
  QVERIFY(dialog.isVisible());
  QVERIFY(!form.isVisible());
}

void MainWindowTest::endingTheProgram_data() {
  QTest::addColumn<bool>("close_box");
  QTest::newRow("Button1") << false;
  QTest::newRow("close box") << true;
}

void MainWindowTest::endingTheProgram() {
  QFETCH(bool, close_box);
  Fixture f(InternetSettings(ModeValue(0)) + Connections({"Office"}, "Office"));
  TForm1& form = f.Open();
  QTimer::singleShot(0, &form, [&] {
    if (close_box) {
      form.close();
    } else {
      f.Click("Button1");
    }
  });
  // Only a loop left by the window returns 0; the guard keeps a broken run from hanging.
  QTimer guard;
  guard.setSingleShot(true);
  connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  guard.start(60000);
  QCOMPARE(QCoreApplication::exec(), 0);
}

void MainWindowTest::windowedModeShowsOneWindowAtATime() {
  Fixture f(InternetSettings(ModeValue(0)) + Connections({"Office"}, "Office"), kProfiles);
  std::vector<std::pair<bool, bool>> seen;  // main window, dialog visible
  bool has_icon = false;
  QTimer::singleShot(0, [&] {
    TForm1* main_window = nullptr;
    TForm2* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* form = qobject_cast<TForm1*>(widget)) main_window = form;
      if (auto* form = qobject_cast<TForm2*>(widget)) dialog = form;
    }
    if (main_window != nullptr && dialog != nullptr) {
      const auto click = [](QWidget* form, const char* name) {
        QTest::mouseClick(form->findChild<QPushButton*>(name), Qt::LeftButton);
      };
      const auto note = [&] { seen.emplace_back(main_window->isVisible(), dialog->isVisible()); };
      note();
      click(main_window, "Button2");
      note();
      click(dialog, "EnvCancel");
      note();
      click(main_window, "Button2");
      note();
      click(dialog, "EnvSetting");
      note();
      has_icon = !main_window->windowIcon().isNull();
      click(main_window, "Button1");
    } else {
      QCoreApplication::exit(0);
    }
  });
  QTimer guard;
  guard.setSingleShot(true);
  connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  guard.start(60000);

  QCOMPARE(kestrum::ui::RunWindowedMode(f.core.platform), 0);
  QVERIFY(guard.isActive());
  const std::vector<std::pair<bool, bool>> expected{
      {true, false}, {false, true}, {true, false}, {false, true}, {true, false}};
  QCOMPARE(seen, expected);
  QVERIFY(has_icon);
  QVERIFY(g_boxes->boxes.empty());
}

void MainWindowTest::iconsRender() {
  QImage sheet(5 * 72 + 8, 80, QImage::Format_ARGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  for (int index = 0; index < 5; ++index) {
    const QIcon icon(QStringLiteral(":/icons/kestrum-%1.svg").arg(index));
    QVERIFY2(!icon.isNull(), qPrintable(QString::number(index)));
    const QImage image = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(32, 32));
    int opaque = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) opaque += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    QVERIFY2(opaque > 200, qPrintable(QString::number(index)));
    painter.drawPixmap(8 + index * 72, 8, icon.pixmap(64, 64));
  }
  painter.end();
  const QString dir = QStringLiteral(KESTRUM_BUILD_DIR "/screenshots");
  QVERIFY(QDir().mkpath(dir));
  QVERIFY(sheet.save(dir + "/icons.png"));
}

void MainWindowTest::screenshot() {
  Fixture f(InternetSettings(ModeValue(1)) + Connections({"ﾌﾟﾛﾊﾞｲﾀﾞA", "Office", "Home"}, "ﾌﾟﾛﾊﾞｲﾀﾞA"));
  TForm1& form = f.Open();

  QCOMPARE(form.windowTitle(), QString("Kestrum Ver.1.21"));
  QCOMPARE(form.size(), QSize(203, 99));
  QCOMPARE(form.minimumSize(), form.maximumSize());
  const Qt::WindowFlags flags = form.windowFlags();
  QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint) && !flags.testFlag(Qt::WindowMaximizeButtonHint));
  // The Japanese captions need the IPA faces; anything else shows empty boxes.
  QCOMPARE(QFontInfo(f.Label1()->font()).family(), QString("IPAGothic"));
  QCOMPARE(QFontInfo(f.Button("Button2")->font()).family(), QString("IPAPGothic"));

  const QString dir = QStringLiteral(KESTRUM_BUILD_DIR "/screenshots");
  QVERIFY(QDir().mkpath(dir));
  QVERIFY(form.grab().save(dir + "/main_window.png"));
}

int main(int argc, char** argv) {
  const kestrum::test::GuiTestEnvironment environment;
  int result = 0;
  {
    const auto app = kestrum::ui::StartApplication(argc, argv, "Kestrum");
    // As the windowed mode's start-up does, before any form exists.
    kestrum::ui::PrepareApplication();
    // Leaving the loop is the main window's business, as in the program.
    QApplication::setQuitOnLastWindowClosed(false);
    BoxCloser boxes;
    app->installEventFilter(&boxes);
    g_boxes = &boxes;
    MainWindowTest test;
    result = QTest::qExec(&test, argc, argv);
  }
  return result;
}

#include "main_window_test.moc"
