// The main window over a temporary hive and settings file, driven through its
// real widgets.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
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

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/desktop/proxy_plan.h"
#include "core/internet_settings.h"
#include "tests/support/fakes.h"
#include "tests/support/gui_test.h"
#include "tests/support/registry_peek.h"
#include "tests/ui/gui_module_start.h"
#include "ui/main/tform1.h"
#include "ui/settings/tform2.h"
#include "ui/windowed_mode.h"

namespace {

using kestrum::test::CoreFixture;
using kestrum::test::HiveFileText;
using kestrum::test::ShownBox;
using kestrum::test::kInternetSettings;
using kestrum::ui::TForm1;
using kestrum::ui::TForm2;

// The two label texts for each stored mode. Tests compare Label1's text to these exactly, so any
// change to the form's caption must be made here as well.
const QString kLanLabel = QStringLiteral("接続ﾓｰﾄﾞ : LAN");
const QString kModemLabel = QStringLiteral("接続ﾓｰﾄﾞ : MODEM");

// A hive with the Internet Settings key alone, EnableAutodial given as a hive value
// ("hex:01,00,00,00", "dword:00000001"), or without it when value is empty.
HiveFileText InternetSettings(const std::string& value) {
  // An empty value leaves EnableAutodial out entirely, so only the three proxy values remain. For
  // example, "hex:01,00,00,00" adds the line "EnableAutodial"=hex:01,00,00,00 ahead of them.
  const std::string mode = value.empty() ? "" : "\"EnableAutodial\"=" + value + "\n";
  return HiveFileText().Key(kInternetSettings,
                            mode + "\"ProxyEnable\"=hex:00,00,00,00\n\"ProxyServer\"=\"\"\n\"ProxyOverride\"=\"\"\n");
}

// Builds the four-byte binary form of a mode with the mode in the first byte, so 1 gives
// "hex:01,00,00,00". Only modes 0 through 9 produce a single two-digit byte this way.
std::string ModeValue(int mode) { return "hex:0" + std::to_string(mode) + ",00,00,00"; }

// That hive with the dial-up directory, with a Default value unless default_name is nothing.
HiveFileText Hive(const std::string& value, const QStringList& names, const std::optional<std::string>& default_name) {
  // Each connection name becomes a value holding one zero byte under Addresses. The tests expect
  // the combo box to list exactly these names in this order.
  std::string addresses;
  for (const QString& name : names) addresses += "\"" + name.toStdString() + "\"=hex:00\n";
  // When default_name is nullopt, RemoteAccess is still written but without a Default value. An
  // empty string writes Default as "", which the tests treat as a distinct case.
  return InternetSettings(value)
      .Key("RemoteAccess", default_name ? "\"Default\"=\"" + *default_name + "\"\n" : "")
      .Key("RemoteAccess\\Addresses", addresses);
}

// Two settings-file sections holding the proxy profiles the switch applies. LAN_PROXY turns the
// proxy on with a local bypass and one exception; MODEM_PROXY lists two protocols with the proxy
// off.
constexpr const char* kProfiles =
    "[LAN_PROXY]\nHTTP=lan-cache:8080\nProxyUse=1\nNotUseLocal=1\nException=intra\n"
    "[MODEM_PROXY]\nHTTP=isp-proxy:3128\nFTP=isp-proxy:21\nProxyUse=0\nNotUseLocal=0\n";

// A snapshot of the three proxy values in the hive, each nullopt when absent. The defaulted
// equality lets a whole snapshot be compared in one step.
struct ProxyValues {
  std::optional<std::string> server, override_list;
  std::optional<std::vector<std::uint8_t>> enable;
  bool operator==(const ProxyValues&) const = default;
};

// Reads straight from the hive file rather than through the window, so the checks see what was
// actually saved.
ProxyValues PeekProxy(CoreFixture& core) {
  return {kestrum::test::PeekString(core.hive, kInternetSettings, "ProxyServer"),
          kestrum::test::PeekString(core.hive, kInternetSettings, "ProxyOverride"),
          kestrum::test::PeekBinary(core.hive, kInternetSettings, "ProxyEnable")};
}

// Traced from LAN_PROXY: HTTP=lan-cache:8080 becomes "http=lan-cache:8080;", NotUseLocal=1 puts
// "<local>" ahead of Exception=intra, and ProxyUse=1 gives the enable bytes 1,0,0,0.
const ProxyValues kLanProfileApplied{"http=lan-cache:8080;", "<local>;intra", std::vector<std::uint8_t>{1, 0, 0, 0}};
// Traced from MODEM_PROXY: HTTP and FTP are joined in that order, each ending in ';'.
// NotUseLocal=0 with no Exception leaves the override empty, and ProxyUse=0 gives four zero bytes.
const ProxyValues kModemProfileApplied{"http=isp-proxy:3128;ftp=isp-proxy:21;", "",
                                       std::vector<std::uint8_t>{0, 0, 0, 0}};

// What the desktop is given for the values a profile applied.
kestrum::sys::DesktopProxyValues DesktopValues(const ProxyValues& applied) {
  // Derives the desktop values with the same PlanProxy call used outside the tests, so the check
  // compares against the plan rather than a hand-written copy. Any enable bytes other than four
  // zeros count as enabled, and value() requires both strings to be present.
  return kestrum::core::PlanProxy({applied.enable != std::vector<std::uint8_t>{0, 0, 0, 0}, applied.server.value(),
                                   applied.override_list.value()})
      .desktop;
}

}  // namespace

// The world adds the main window over the core's hive and settings file.
class MainWindowTest : public kestrum::test::GuiTest {
  Q_OBJECT

 private:
  // Owns the window for one test. Open creates it and TearDown destroys it, so no window carries
  // over into the next test.
  std::unique_ptr<TForm1> form_;

  // Releases the window after each test, so the next Open builds a fresh one over that test's
  // hive.
  void TearDown() override { form_.reset(); }

  // The hive, and the settings file unless ini is empty.
  void Given(const HiveFileText& hive, const std::string& ini = "") {
    // The hive must be written before Open, because the window reads it while being built;
    // formCreateFailureStillOpensWindow sees its error box right at Open.
    core().WriteHive(hive);
    // An empty ini writes no settings file at all, which gives soundAfterSwitch its no-file case.
    if (!ini.empty()) core().WriteIni(ini);
  }
  // Any earlier window is destroyed by the reassignment. The reference is returned for tests that
  // need the form itself.
  TForm1& Open() {
    form_ = std::make_unique<TForm1>(core().platform);
    form_->show();
    return *form_;
  }

  QLabel* Label1() const { return Child<QLabel>(*form_, "Label1"); }
  QComboBox* ComboBox1() const { return Child<QComboBox>(*form_, "ComboBox1"); }
  QPushButton* Button(const char* name) const { return Child<QPushButton>(*form_, name); }
  // A real left-button press, so the button's slot runs just as it would for a user.
  void Click(const char* name) const { QTest::mouseClick(Button(name), Qt::LeftButton); }

  std::optional<std::int32_t> Mode() const { return kestrum::test::PeekMode(core().hive); }
  std::optional<std::string> RemoteAccess(const char* name) const {
    return kestrum::test::PeekString(core().hive, "RemoteAccess", name);
  }
  // The combo box entries in display order, for comparing with the names passed to Hive.
  QStringList Items() const {
    QStringList items;
    for (int i = 0; i < ComboBox1()->count(); ++i) items << ComboBox1()->itemText(i);
    return items;
  }

 private slots:
  // Each _data slot feeds rows to the slot of the same name, which reads them with QFETCH.
  void labelShowsStoredModeAndClickSwitchesAway_data();
  void labelShowsStoredModeAndClickSwitchesAway();
  void twoClicksRestoreStartingModeAndProfile_data();
  void twoClicksRestoreStartingModeAndProfile();
  void switchFollowsRegistryNotLabel();
  void labelFollowsAModeStoredByAnotherRun();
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

// Columns: the stored hive value, the label shown at start, the mode written by one click, and the
// label after it. Any nonzero byte counts as MODEM, including 2 and a set high byte.
void MainWindowTest::labelShowsStoredModeAndClickSwitchesAway_data() {
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QString>("label");
  QTest::addColumn<int>("written");
  QTest::addColumn<QString>("label_after");
  QTest::newRow("0 is LAN") << "hex:00,00,00,00" << kLanLabel << 1 << kModemLabel;
  QTest::newRow("1 is MODEM") << "hex:01,00,00,00" << kModemLabel << 0 << kLanLabel;
  QTest::newRow("2 counts as MODEM") << "hex:02,00,00,00" << kModemLabel << 0 << kLanLabel;
  QTest::newRow("high byte only") << "hex:00,00,00,01" << kModemLabel << 0 << kLanLabel;
  // With EnableAutodial absent, the window shows LAN and the click writes 1.
  QTest::newRow("missing reads as LAN") << "" << kLanLabel << 1 << kModemLabel;
}

void MainWindowTest::labelShowsStoredModeAndClickSwitchesAway() {
  QFETCH(QString, stored);
  QFETCH(QString, label);
  QFETCH(int, written);
  QFETCH(QString, label_after);
  // One listed connection is set as Default, so the combo box starts with a selection and no box
  // opens.
  Given(Hive(stored.toStdString(), {"Office"}, "Office"));
  Open();
  QCOMPARE(Label1()->text(), label);
  // The whole text shows, not just the designed width of the bare caption.
  QVERIFY(Label1()->width() >= Label1()->fontMetrics().horizontalAdvance(label));

  Click("Button3");
  QCOMPARE(Mode(), written);
  QCOMPARE(Label1()->text(), label_after);
  // A successful switch opens no message box.
  QVERIFY(boxes().Take().empty());
}

void MainWindowTest::twoClicksRestoreStartingModeAndProfile_data() {
  QTest::addColumn<int>("start");
  QTest::newRow("from LAN") << 0;
  QTest::newRow("from MODEM") << 1;
}

void MainWindowTest::twoClicksRestoreStartingModeAndProfile() {
  QFETCH(int, start);
  // The profiles are present, so each click also writes a proxy profile to the hive.
  Given(Hive(ModeValue(start), {"Office"}, "Office"), kProfiles);
  Open();
  const QString start_label = start == 0 ? kLanLabel : kModemLabel;
  const QString other_label = start == 0 ? kModemLabel : kLanLabel;
  const ProxyValues start_profile = start == 0 ? kLanProfileApplied : kModemProfileApplied;
  const ProxyValues other_profile = start == 0 ? kModemProfileApplied : kLanProfileApplied;

  Click("Button3");
  // The click writes the other mode: 0 becomes 1 and 1 becomes 0.
  QCOMPARE(Mode(), 1 - start);
  QCOMPARE(Label1()->text(), other_label);
  QVERIFY(PeekProxy(core()) == other_profile);
  // Each switch ends with the desktop following the profile it applied.
  QCOMPARE(core().desktop.followed.size(), std::size_t{1});
  QVERIFY(core().desktop.followed.back() == DesktopValues(other_profile));

  // The second click returns to the starting mode and rewrites its profile. The desktop list grows
  // to two entries, the last one matching the starting profile.
  Click("Button3");
  QCOMPARE(Mode(), start);
  QCOMPARE(Label1()->text(), start_label);
  QVERIFY(PeekProxy(core()) == start_profile);
  QCOMPARE(core().desktop.followed.size(), std::size_t{2});
  QVERIFY(core().desktop.followed.back() == DesktopValues(start_profile));
}

void MainWindowTest::desktopFailureIsShownAndTheSwitchStands() {
  Given(Hive(ModeValue(1), {"Office"}, "Office"), kProfiles);
  // One desktop entry is made to fail, to show that the switch still writes the mode and profile.
  core().desktop.failures = {{"KDE", "'kioslaverc' は書き込み禁止です"}};
  Open();
  Click("Button3");
  QCOMPARE(Mode(), 0);
  QCOMPARE(Label1()->text(), kLanLabel);
  QVERIFY(PeekProxy(core()) == kLanProfileApplied);
  // The failure goes to the message sink, not a box, as a single message. Its caption is the
  // program's name and its text names the failed desktop in parentheses.
  QCOMPARE(core().messages.shown.size(), std::size_t{1});
  QCOMPARE(core().messages.shown[0].caption, std::string("Kestrum"));
  QVERIFY(core().messages.shown[0].text.find("(KDE)") != std::string::npos);
  QVERIFY(boxes().Take().empty());  // a message, not an error of the handler
}

void MainWindowTest::switchFollowsRegistryNotLabel() {
  Given(Hive(ModeValue(0), {"Office", "Home"}, "Home"), kProfiles);
  Open();
  // Another program switches to MODEM behind the window's back.
  kestrum::core::WriteConnectionMode(core().platform, kestrum::core::kModem);
  // The label is not refreshed at once and still reads LAN.
  QCOMPARE(Label1()->text(), kLanLabel);

  // The click reads the stored MODEM and switches to LAN, so the switch acts on the hive rather
  // than on what the label showed.
  Click("Button3");
  QCOMPARE(Mode(), 0);
  QCOMPARE(Label1()->text(), kLanLabel);
  QVERIFY(PeekProxy(core()) == kLanProfileApplied);
  // The dial-up connection is not part of the switch.
  QCOMPARE(RemoteAccess("Default"), std::optional<std::string>("Home"));
  // The combo box keeps Home, and Button4 stays disabled because the user made no choice.
  QCOMPARE(ComboBox1()->currentText(), QString("Home"));
  QVERIFY(!Button("Button4")->isEnabled());
}

void MainWindowTest::labelFollowsAModeStoredByAnotherRun() {
  Given(Hive(ModeValue(0), {"Office"}, "Office"), kProfiles);
  Open();
  QCOMPARE(Label1()->text(), kLanLabel);
  // Another run (the follower, a shortcut) replaces the hive as every write does.
  const auto replace = [&](const std::string& text) {
    // The new text is written to a sibling file and renamed over the hive, so the window only ever
    // sees a whole file.
    const std::filesystem::path path = core().hive.path();
    kestrum::test::WriteFile(path.string() + ".other", text);
    std::filesystem::rename(path.string() + ".other", path);
  };
  replace(Hive(ModeValue(1), {"Office"}, "Office").str());
  // QTRY_COMPARE polls, because the window picks up the new file only as events are processed.
  QTRY_COMPARE(Label1()->text(), kModemLabel);

  // A hive broken meanwhile leaves the label alone and opens no box.
  replace("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\broken\n");
  // A fixed wait is used because the expected outcome is no change, which leaves nothing to poll
  // for.
  QTest::qWait(300);
  QCOMPARE(Label1()->text(), kModemLabel);
  QVERIFY(boxes().Take().empty());

  // A repaired hive is followed again, which shows that the broken one did not stop the window
  // from watching.
  replace(Hive(ModeValue(0), {"Office"}, "Office").str());
  QTRY_COMPARE(Label1()->text(), kLanLabel);
}

void MainWindowTest::soundAfterSwitch_data() {
  QTest::addColumn<int>("start");
  QTest::addColumn<QString>("main_section");  // keys of [Kestrum] besides the sound names
  QTest::addColumn<bool>("write_ini");
  QTest::addColumn<int>("ac_line");  // -1: the power query fails
  QTest::addColumn<QStringList>("played");
  const QStringList modem{"modem.wav"};
  const QStringList lan{"lan.wav"};
  // Defaults on mains play the sound named for the target mode: modem.wav when switching to MODEM
  // and lan.wav when switching to LAN.
  QTest::newRow("defaults on mains, to MODEM") << 0 << "" << true << 1 << modem;
  QTest::newRow("defaults on mains, to LAN") << 1 << "" << true << 1 << lan;
  // ChangeSound values 0 and 2 both play nothing, while an absent ChangeSound plays.
  QTest::newRow("ChangeSound 0") << 0 << "ChangeSound=0\n" << true << 1 << QStringList{};
  QTest::newRow("ChangeSound 2") << 0 << "ChangeSound=2\n" << true << 1 << QStringList{};
  // The Battery rule is on by default and mutes the sound when ac_line is 0. Battery=0 and
  // Battery=2 both turn it off.
  QTest::newRow("battery, rule on") << 0 << "Battery=1\n" << true << 0 << QStringList{};
  QTest::newRow("battery, rule by default") << 1 << "" << true << 0 << QStringList{};
  QTest::newRow("battery, rule off") << 0 << "Battery=0\n" << true << 0 << modem;
  QTest::newRow("battery, rule 2 is off") << 0 << "Battery=2\n" << true << 0 << modem;
  QTest::newRow("mains, rule on") << 0 << "Battery=1\n" << true << 1 << modem;
  // On mains, with an AC status of 255, or with a failed query, the rule does not mute.
  QTest::newRow("AC status unknown") << 0 << "Battery=1\n" << true << 255 << modem;
  QTest::newRow("power query fails") << 0 << "Battery=1\n" << true << -1 << modem;
  // Without a settings file, the switch still plays exactly one name, and it is empty.
  QTest::newRow("no settings file: empty name played") << 0 << "" << false << 1 << QStringList{""};
}

void MainWindowTest::soundAfterSwitch() {
  QFETCH(int, start);
  QFETCH(QString, main_section);
  QFETCH(bool, write_ini);
  QFETCH(int, ac_line);
  QFETCH(QStringList, played);
  // Connections don't matter here. The file holds both sound names plus the row's extra keys
  // appended to the same section.
  Given(Hive(ModeValue(start), {}, std::nullopt),
            write_ini ? "[Kestrum]\nLanSound=lan.wav\nModemSound=modem.wav\n" + main_section.toStdString() : "");
  // A negative ac_line clears the status to model a failed power query. Otherwise only the AC byte
  // varies and the other two fields stay fixed.
  if (ac_line < 0) {
    core().power.status.reset();
  } else {
    core().power.status = kestrum::sys::PowerStatus{static_cast<std::uint8_t>(ac_line), 1, 80};
  }
  Open();

  Click("Button3");
  QCOMPARE(Mode(), 1 - start);
  QStringList actual;
  for (const std::string& name : core().sound.played) actual << QString::fromStdString(name);
  // Comparing lists checks both the order and the count, so two plays or none would fail.
  QCOMPARE(actual, played);
}

void MainWindowTest::switchIsOneTransaction() {
  // The mode and the profile are written in one transaction and saved together; the sound
  // plays once it has let go of the hive, so that it holds up no other switch.
  Given(Hive(ModeValue(0), {}, std::nullopt),
            std::string(kProfiles) + "[Kestrum]\nLanSound=lan.wav\nModemSound=modem.wav\nChangeSound=1\nBattery=1\n");
  // These are filled inside on_play, so a play that never happens leaves them nullopt and false,
  // and the comparisons below fail.
  std::optional<bool> free_while_playing;
  std::optional<std::int32_t> mode_while_playing;
  bool profile_while_playing = false;
  // Runs while the sound plays, capturing the hive lock, the stored mode and the profile at that
  // moment.
  core().sound.on_play = [&] {
    free_while_playing = kestrum::test::HiveLockIsFree(core().hive);
    mode_while_playing = kestrum::test::PeekMode(core().hive);
    profile_while_playing = PeekProxy(core()) == kModemProfileApplied;
  };
  Open();
  Click("Button3");
  QCOMPARE(core().sound.played.size(), std::size_t{1});
  // By the time the sound plays, the lock is free and both mode 1 and the modem profile are
  // already saved.
  QCOMPARE(free_while_playing, std::optional<bool>(true));
  QCOMPARE(mode_while_playing, std::optional<std::int32_t>(1));
  QVERIFY(profile_while_playing);
  // The lock is still free after the click returns.
  QVERIFY(kestrum::test::HiveLockIsFree(core().hive));
  QVERIFY(PeekProxy(core()) == kModemProfileApplied);
}

void MainWindowTest::connectionBoxSelectsDefault_data() {
  QTest::addColumn<QStringList>("names");
  QTest::addColumn<QString>("default_name");  // "<none>": no Default value
  QTest::addColumn<int>("selected");
  const QStringList three{"Office", "Home", "Mobile"};
  // The Default is matched case-insensitively for ASCII only: "mOBILE" selects Mobile at index 2,
  // while full-width letters don't fold and select nothing.
  QTest::newRow("same case") << three << "Home" << 1;
  QTest::newRow("other case") << three << "mOBILE" << 2;
  QTest::newRow("only ASCII letters fold") << QStringList{"ＡＢＣ"} << "ａｂｃ" << -1;
  // An unlisted, missing or empty Default, or an empty list, leaves the selection at -1.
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
  Given(Hive(ModeValue(0), names, stored));
  Open();

  QCOMPARE(Items(), names);
  QCOMPARE(ComboBox1()->currentIndex(), selected);
  QCOMPARE(ComboBox1()->currentText(), selected < 0 ? QString() : names[selected]);
  // The box is not editable, and Button4 stays disabled because a selection made at start is not a
  // user choice.
  QVERIFY(!ComboBox1()->isEditable());
  QVERIFY(!Button("Button4")->isEnabled());
  QVERIFY(boxes().Take().empty());
}

void MainWindowTest::userChoiceEnablesAndButton4Saves() {
  Given(Hive(ModeValue(0), {"Office", "Home", "Mobile"}, "Office"));
  Open();
  QComboBox* box = ComboBox1();

  // Keyboard: the next name in the closed box.
  box->setFocus();
  // Down on the closed box moves to the next name and enables Button4, but the hive still holds
  // Office.
  QTest::keyClick(box, Qt::Key_Down);
  QCOMPARE(box->currentText(), QString("Home"));
  QVERIFY(Button("Button4")->isEnabled());
  QCOMPARE(RemoteAccess("Default"), std::optional<std::string>("Office"));

  // Button4 writes the choice to both Default and InternetProfile, then disables itself again.
  Click("Button4");
  QVERIFY(!Button("Button4")->isEnabled());
  QCOMPARE(RemoteAccess("Default"), std::optional<std::string>("Home"));
  QCOMPARE(RemoteAccess("InternetProfile"), std::optional<std::string>("Home"));

  // Opened with the mouse, a name picked from the list.
  QTest::mouseClick(box, Qt::LeftButton);
  QAbstractItemView* list = box->view();
  QTRY_VERIFY(list->isVisible());
  // Down moves from Home to Mobile, and Return commits the choice and closes the list.
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
  QTRY_VERIFY(!list->isVisible());
  QCOMPARE(box->currentText(), QString("Mobile"));
  QVERIFY(Button("Button4")->isEnabled());
  Click("Button4");
  QCOMPARE(RemoteAccess("Default"), std::optional<std::string>("Mobile"));
  QVERIFY(boxes().Take().empty());
}

void MainWindowTest::keyboardFocusAndMnemonic() {
  Given(Hive(ModeValue(0), {"Office"}, "Office"));
  TForm1& form = Open();
  form.activateWindow();
  // Focus checks need an active window, so the test waits for activation first.
  QVERIFY(QTest::qWaitForWindowActive(&form));
  QCOMPARE(QApplication::focusWidget(), Button("Button1"));

  // Tab order; the disabled Button4 is skipped.
  const std::vector<QWidget*> chain{Button("Button2"), ComboBox1(), Button("Button3"), Button("Button1")};
  for (QWidget* next : chain) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), next);
  }
  // Alt+D reaches the combo box through a mnemonic. QTRY allows for the shortcut taking extra
  // event-loop turns.
  QTest::keyClick(&form, Qt::Key_D, Qt::AltModifier);
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ComboBox1()));
}

void MainWindowTest::registryErrorInHandlerKeepsWindowUsable() {
  // Every hive here has two connections with Default set to Office; only the mode value varies.
  const auto hive = [](const std::string& value) { return Hive(value, {"Office", "Home"}, "Office"); };
  Given(hive(ModeValue(0)), kProfiles);
  Open();

  // The mode stored with the wrong type: the switch ends at its first read.
  core().WriteHive(hive("dword:00000001"));
  // Captured so the test can show that the failed switch leaves the hive byte for byte unchanged.
  const std::string broken = core().HiveText();
  Click("Button3");
  std::vector<ShownBox> shown = boxes().Take();
  QCOMPARE(shown.size(), std::size_t{1});
  // A single critical box carries the type error. The label, the hive and the sound list are all
  // untouched.
  QCOMPARE(shown[0].text, QString("'EnableAutodial' のﾃﾞｰﾀ型が不正です"));
  QCOMPARE(shown[0].icon, QMessageBox::Critical);
  QCOMPARE(Label1()->text(), kLanLabel);
  QCOMPARE(core().HiveText(), broken);
  QVERIFY(core().sound.played.empty());

  // Repaired, the same window switches again.
  core().WriteHive(hive(ModeValue(0)));
  // The error box leaves the window visible and enabled.
  QVERIFY(form_->isVisible() && form_->isEnabled());
  Click("Button3");
  QCOMPARE(Mode(), 1);
  QCOMPARE(Label1()->text(), kModemLabel);
  QVERIFY(boxes().Take().empty());

  // The directory key gone: saving the choice fails and nothing is written.
  core().WriteHive(InternetSettings(ModeValue(1)));
  // Choosing Home enables Button4 before the failing save.
  ComboBox1()->setFocus();
  QTest::keyClick(ComboBox1(), Qt::Key_Down);
  QVERIFY(Button("Button4")->isEnabled());
  Click("Button4");
  shown = boxes().Take();
  QCOMPARE(shown.size(), std::size_t{1});
  // The failed save shows one box, still disables Button4, and leaves Default absent.
  QCOMPARE(shown[0].text, QString("'Default' の設定に失敗しました"));
  QVERIFY(!Button("Button4")->isEnabled());
  QCOMPARE(RemoteAccess("Default"), std::nullopt);
}

void MainWindowTest::formCreateFailureStillOpensWindow_data() {
  QTest::addColumn<HiveFileText>("hive");
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("label");
  QTest::addColumn<QStringList>("items");
  // When the mode can't be read, the label shows the bare caption and the list stays empty.
  QTest::newRow("mode unreadable")
      << Hive("dword:00000000", {"Office"}, "Office")
      << "'EnableAutodial' のﾃﾞｰﾀ型が不正です" << QStringLiteral("接続ﾓｰﾄﾞ : ") << QStringList{};
  // When Default has the wrong type, the mode still shows as MODEM and the list is filled, but
  // nothing is selected.
  QTest::newRow("default unreadable")
      << InternetSettings(ModeValue(1))
             .Key("RemoteAccess", "\"Default\"=dword:00000001\n")
             .KeyWithoutBlankLine("RemoteAccess\\Addresses", "\"Office\"=hex:00\n")
      << "'Default' のﾃﾞｰﾀ型が不正です" << kModemLabel << QStringList{"Office"};
}

void MainWindowTest::formCreateFailureStillOpensWindow() {
  QFETCH(HiveFileText, hive);
  QFETCH(QString, message);
  QFETCH(QString, label);
  QFETCH(QStringList, items);
  Given(hive);
  Open();

  // Construction shows exactly one box, and the window still opens with no selection and Button4
  // disabled.
  const std::vector<ShownBox> shown = boxes().Take();
  QCOMPARE(shown.size(), std::size_t{1});
  QCOMPARE(shown[0].text, message);
  QVERIFY(form_->isVisible());
  QCOMPARE(Label1()->text(), label);
  QCOMPARE(Items(), items);
  QCOMPARE(ComboBox1()->currentIndex(), -1);
  QCOMPARE(ComboBox1()->currentText(), QString());
  QVERIFY(!Button("Button4")->isEnabled());
}

void MainWindowTest::button2ShowsDialogAndHidesWindow() {
  Given(Hive(ModeValue(0), {"Office"}, "Office"));
  TForm1& form = Open();
  QDialog dialog;
  // Any dialog can be given to the form; Button2 shows it and hides the window.
  form.SetSettingsDialog(&dialog);

  Click("Button2");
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
  Given(Hive(ModeValue(0), {"Office"}, "Office"));
  TForm1& form = Open();
  // A zero-delay timer defers the close or click until exec's event loop is running.
  QTimer::singleShot(0, &form, [&] {
    if (close_box) {
      form.close();
    } else {
      Click("Button1");
    }
  });
  // Only a loop left by the window returns 0; the guard keeps a broken run from hanging.
  QTimer guard;
  guard.setSingleShot(true);
  connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  guard.start(60000);
  // The result is 0 only if the window's ending quits the loop; the guard would return 99 instead.
  QCOMPARE(QCoreApplication::exec(), 0);
}

void MainWindowTest::windowedModeShowsOneWindowAtATime() {
  Given(Hive(ModeValue(0), {"Office"}, "Office"), kProfiles);
  std::vector<std::pair<bool, bool>> seen;  // main window, dialog visible
  bool has_icon = false;
  // Runs once RunWindowedMode's loop starts, and finds both windows among the top-level widgets by
  // their type.
  QTimer::singleShot(0, [&] {
    TForm1* main_window = nullptr;
    TForm2* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* form = qobject_cast<TForm1*>(widget)) main_window = form;
      if (auto* form = qobject_cast<TForm2*>(widget)) dialog = form;
    }
    // Without both windows, the loop ends at once and the empty seen list fails the comparison
    // below.
    if (main_window != nullptr && dialog != nullptr) {
      const auto click = [](QWidget* form, const char* name) {
        QTest::mouseClick(form->findChild<QPushButton*>(name), Qt::LeftButton);
      };
      const auto note = [&] { seen.emplace_back(main_window->isVisible(), dialog->isVisible()); };
      // Visibility is noted after each step. Button2 swaps to the dialog, EnvCancel and EnvSetting
      // each return to the main window, and Button1 ends the run.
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

  QCOMPARE(kestrum::ui::RunWindowedMode(core().platform), 0);
  // A still-active guard shows that the program ended the loop itself and not through the 60 s
  // timeout.
  QVERIFY(guard.isActive());
  // The windows alternate, so exactly one of the two is visible at every step.
  const std::vector<std::pair<bool, bool>> expected{
      {true, false}, {false, true}, {true, false}, {false, true}, {true, false}};
  QCOMPARE(seen, expected);
  QVERIFY(has_icon);
  QVERIFY(boxes().Take().empty());
}

void MainWindowTest::iconsRender() {
  // Room for five 64 px icons at a 72 px pitch with 8 px margins: 5 × 72 + 8 = 368 wide and 80
  // high.
  QImage sheet(5 * 72 + 8, 80, QImage::Format_ARGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  for (int index = 0; index < 5; ++index) {
    const QIcon icon(QStringLiteral(":/icons/kestrum-%1.svg").arg(index));
    QVERIFY2(!icon.isNull(), qPrintable(QString::number(index)));
    // A 32 px render must have more than 200 of its 1024 pixels with nonzero alpha, so an icon
    // that renders blank or nearly blank fails.
    const QImage image = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(32, 32));
    int opaque = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) opaque += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    QVERIFY2(opaque > 200, qPrintable(QString::number(index)));
    // Each icon is drawn at x = 8 + index × 72, giving icon 4 an x of 296.
    painter.drawPixmap(8 + index * 72, 8, icon.pixmap(64, 64));
  }
  painter.end();
  SaveScreenshot(sheet, QStringLiteral("icons"));
}

void MainWindowTest::screenshot() {
  // A non-ASCII connection name is listed first and set as Default, so the screenshot shows it
  // selected.
  Given(Hive(ModeValue(1), {"ﾌﾟﾛﾊﾞｲﾀﾞA", "Office", "Home"}, "ﾌﾟﾛﾊﾞｲﾀﾞA"));
  TForm1& form = Open();

  QCOMPARE(form.windowTitle(), QString("Kestrum Ver.1.21"));
  // Equal minimum and maximum sizes make the window fixed at 203 by 99.
  QCOMPARE(form.size(), QSize(203, 99));
  QCOMPARE(form.minimumSize(), form.maximumSize());
  const Qt::WindowFlags flags = form.windowFlags();
  QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint) && !flags.testFlag(Qt::WindowMaximizeButtonHint));
  // The Japanese captions need the IPA faces; anything else shows empty boxes.
  QCOMPARE(QFontInfo(Label1()->font()).family(), QString("IPAGothic"));
  QCOMPARE(QFontInfo(Button("Button2")->font()).family(), QString("IPAPGothic"));

  // Grabs the window as rendered and saves it as an image file.
  SaveScreenshot(form.grab().toImage(), QStringLiteral("main_window"));
}

int main(int argc, char** argv) {
  // Runs this test class through the shared GUI runner with StartGuiModule.
  return kestrum::test::RunGuiTest<MainWindowTest>(argc, argv, kestrum::test::StartGuiModule);
}

#include "main_window_test.moc"
