// The settings dialog over a temporary hive and settings file, driven through
// its real widgets.

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTextCursor>
#include <QWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sys/text/profile.h"
#include "tests/support/fakes.h"
#include "tests/support/gui_test.h"
#include "tests/ui/gui_module_start.h"
#include "tests/ui/settings_dialog_fixture.h"
#include "tests/support/registry_peek.h"
#include "ui/settings/multi_row_tab_widget.h"
#include "ui/settings/tform2.h"

using kestrum::test::kInternetSettings;

namespace {

// The text the power group shows for any value it cannot give, with a full-width space between its
// two characters; the power rows below expect it for mode, status and percentage alike.
const QString kUnknown = QStringLiteral("不\u3000明");

// Builds a hive whose Internet Settings key holds nothing but EnableAutodial with the given value
// text. As the tests use it, "hex:00,00,00,00" puts the machine in LAN mode, any other first byte
// in MODEM mode, and a "dword:" value is the wrong data type that makes the dialog's registry read
// fail. Since ProxyServer is never written here, reading it back gives std::nullopt until the
// dialog saves.
kestrum::test::HiveFileText HiveWithAutodial(const std::string& value) {
  return kestrum::test::HiveFileText().KeyWithoutBlankLine(kInternetSettings, "\"EnableAutodial\"=" + value + "\n");
}

}  // namespace

// Each slot builds its own dialog with Create() before looking up any control. Controls, including
// the timer, are found by their object names, so renaming a widget in the form breaks these tests.
class SettingsDialogTest : public kestrum::test::SettingsDialogFixture {
  Q_OBJECT

 private:
  QString Text(const char* label) const { return W<QLabel>(label)->text(); }
  QString Edit(const char* edit) const { return W<QLineEdit>(edit)->text(); }
  bool Checked(const char* box) const { return W<QCheckBox>(box)->isChecked(); }
  // The power display's timer is looked up among the dialog's children by name, the same way as
  // the widgets.
  QTimer* Timer1() const { return W<QTimer>("Timer1"); }

  // A real mouse click through QTest, so the button's clicked signal runs the way it does for the
  // user.
  void Click(const char* button) { QTest::mouseClick(W<QPushButton>(button), Qt::LeftButton); }

  // One tick of the power display's timer.
  void Tick() { QVERIFY(QMetaObject::invokeMethod(Timer1(), "timeout")); }

 private slots:
  // Checks the hidden dialog against its fixed design: title, size, no close button or system
  // menu, page order and captions, label and button texts, some field widths, the icon image and
  // the idle 500 ms timer.
  void formMatchesItsDesign() {
    Create();
    QVERIFY(!dialog_->isVisible());
    QCOMPARE(dialog_->windowTitle(), QStringLiteral("Kestrum Environment Setting"));
    QCOMPARE(dialog_->size(), QSize(290, 355));
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    QCOMPARE(dialog_->minimumSize(), dialog_->maximumSize());
    QVERIFY(!(dialog_->windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(dialog_->windowFlags() & Qt::WindowSystemMenuHint));

    auto* tabs = W<QTabWidget>("PageControl1");
    // The sound page TabSheet3 comes last, after TabSheet4; later tests select pages by these
    // names, not by index.
    const QStringList pages{"TabSheet1", "TabSheet2", "TabSheet4", "TabSheet3"};
    const QStringList captions{"LANﾓｰﾄﾞProxy", "ﾓﾃﾞﾑﾓｰﾄﾞProxy", "OutlookExpressｱｶｳﾝﾄ", "ｻｳﾝﾄﾞ設定他"};
    QCOMPARE(tabs->count(), 4);
    for (int i = 0; i < tabs->count(); ++i) {
      QCOMPARE(tabs->widget(i)->objectName(), pages[i]);
      QCOMPARE(tabs->tabText(i), captions[i]);
    }
    QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("TabSheet1"));

    QCOMPARE(Text("Label3"), QStringLiteral("Kestrum Ver.1.21"));
    QCOMPARE(Text("Label4"), QStringLiteral("Copyright (C) 2026"));
    QCOMPARE(Text("Label5"), QStringLiteral("Kestrum Project"));
    QCOMPARE(Text("Label37"), QStringLiteral("ﾏｼﾝ名\u3000  :"));
    QCOMPARE(W<QPushButton>("EnvSetting")->text(), QStringLiteral("&OK"));
    QCOMPARE(W<QPushButton>("EnvCancel")->text(), QStringLiteral("ｷｬﾝｾﾙ"));
    QCOMPARE(W<QLineEdit>("LAN_HTTP")->width(), 121);
    QCOMPARE(W<QLineEdit>("MODEM_Socks_P")->width(), 41);
    QCOMPARE(W<QLineEdit>("LanSound")->width(), 113);
    QCOMPARE(W<QLabel>("Image1")->size(), QSize(32, 32));
    // Image1 shows the application's icon, also when it is set after creation.
    const QImage icon = W<QLabel>("Image1")->pixmap().toImage();
    QVERIFY(!icon.isNull());
    // Changing the application icon after creation must change Image1 as well. Setting kestrum-0
    // again must give back the first image, so the test world starts with that icon and is left
    // with it.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/kestrum-1.svg")));
    QVERIFY(W<QLabel>("Image1")->pixmap().toImage() != icon);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/kestrum-0.svg")));
    QCOMPARE(W<QLabel>("Image1")->pixmap().toImage(), icon);
    QCOMPARE(Timer1()->interval(), 500);
    QVERIFY(!Timer1()->isActive());
  }

  // Goes once around the focus chain, starting and stopping at the tab bar. It keeps only the
  // first visit of each expected name, so labels, pages and group boxes are skipped and the listed
  // controls must come in exactly this order.
  void tabOrderFollowsEachPage() {
    Create();
    const QStringList expected{
        "CheckBox1",  "LAN_HTTP",      "LAN_HTTP_P",   "LAN_HTTPS",     "LAN_HTTPS_P",    "LAN_FTP",
        "LAN_FTP_P",  "LAN_Gopher",    "LAN_Gopher_P", "LAN_Socks",     "LAN_Socks_P",    "Memo1",
        "LocalProxy", "CheckBox2",     "MODEM_HTTP",   "MODEM_HTTP_P",  "MODEM_HTTPS",    "MODEM_HTTPS_P",
        "MODEM_FTP",  "MODEM_FTP_P",   "MODEM_Gopher", "MODEM_Gopher_P", "MODEM_Socks",   "MODEM_Socks_P",
        "Memo2",      "CheckBox3",     "NoSound",      "LanSound",      "Button1",        "ModemSound",
        "Button2",    "BatteryNoSound", "EnvSetting",  "EnvCancel"};
    QStringList chain;
    QWidget* w = W<QTabWidget>("PageControl1")->tabBar();
    do {
      if (expected.contains(w->objectName()) && !chain.contains(w->objectName())) chain << w->objectName();
      w = w->nextInFocusChain();
    } while (w != W<QTabWidget>("PageControl1")->tabBar());
    QCOMPARE(chain, expected);
  }

  // Alt shortcuts reach only the active window, so the dialog is activated first. Focus moves
  // through the event loop, which is why QTRY is used. Alt+L toggles CheckBox1 on rather than
  // focusing it, and Alt+M is tried only after the sound page is selected.
  void mnemonicsReachTheirControls() {
    Create();
    ShowDialog();
    dialog_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog_.get()));

    QTest::keyClick(dialog_.get(), Qt::Key_K, Qt::AltModifier);
    QTRY_COMPARE(QApplication::focusWidget(), W<QWidget>("LAN_Socks"));
    QTest::keyClick(dialog_.get(), Qt::Key_N, Qt::AltModifier);
    QTRY_COMPARE(QApplication::focusWidget(), W<QWidget>("Memo1"));
    QTest::keyClick(dialog_.get(), Qt::Key_L, Qt::AltModifier);
    QTRY_VERIFY(Checked("CheckBox1"));

    SelectPage("TabSheet3");
    QTest::keyClick(dialog_.get(), Qt::Key_M, Qt::AltModifier);
    QTRY_COMPARE(QApplication::focusWidget(), W<QWidget>("ModemSound"));
  }

  // Each "host:port" value is split at its first colon. For example "ftp.lan:21:x" gives host
  // "ftp.lan" and port "21:x", ":1080" gives an empty host and port 1080, and "secure.lan" leaves
  // the port empty. The quotes around Exception are removed and the spaces inside them are kept.
  void fillShowsTheSettingsFile() {
    core().WriteIni(
        "[Kestrum]\nLanSound=sounds/lan.wav\nModemSound=SystemAsterisk\n"
        "[LAN_PROXY]\nHTTP=proxy.lan:8080\nHTTPS=secure.lan\nFTP=ftp.lan:21:x\nSocks=:1080\n"
        "Exception=\" *.local;intra \"\n"
        "[MODEM_PROXY]\nGopher=gopher.isp:70\n");
    Create();
    QCOMPARE(Edit("LAN_HTTP"), QStringLiteral("proxy.lan"));
    QCOMPARE(Edit("LAN_HTTP_P"), QStringLiteral("8080"));
    QCOMPARE(Edit("LAN_HTTPS"), QStringLiteral("secure.lan"));
    QCOMPARE(Edit("LAN_HTTPS_P"), QString());
    QCOMPARE(Edit("LAN_FTP"), QStringLiteral("ftp.lan"));
    QCOMPARE(Edit("LAN_FTP_P"), QStringLiteral("21:x"));
    QCOMPARE(Edit("LAN_Gopher"), QString());
    QCOMPARE(Edit("LAN_Socks"), QString());
    QCOMPARE(Edit("LAN_Socks_P"), QStringLiteral("1080"));
    QCOMPARE(Edit("MODEM_Gopher"), QStringLiteral("gopher.isp"));
    QCOMPARE(Edit("MODEM_Gopher_P"), QStringLiteral("70"));
    QCOMPARE(Edit("MODEM_HTTP"), QString());
    QCOMPARE(W<QPlainTextEdit>("Memo1")->toPlainText(), QStringLiteral(" *.local;intra "));
    QCOMPARE(W<QPlainTextEdit>("Memo2")->toPlainText(), QString());
    QCOMPARE(Edit("LanSound"), QStringLiteral("sounds/lan.wav"));
    QCOMPARE(Edit("ModemSound"), QStringLiteral("SystemAsterisk"));

    // Every show reads the file again, over whatever the controls held.
    core().WriteIni("[LAN_PROXY]\nHTTP=other.lan:3128\n");
    // Keys that are missing from the rewritten file clear their controls. LAN_HTTPS, MODEM_Gopher,
    // Memo1 and LanSound come back empty rather than keeping the earlier values.
    ShowDialog();
    QCOMPARE(Edit("LAN_HTTP"), QStringLiteral("other.lan"));
    QCOMPARE(Edit("LAN_HTTP_P"), QStringLiteral("3128"));
    QCOMPARE(Edit("LAN_HTTPS"), QString());
    QCOMPARE(Edit("MODEM_Gopher"), QString());
    QCOMPARE(W<QPlainTextEdit>("Memo1")->toPlainText(), QString());
    QCOMPARE(Edit("LanSound"), QString());
  }

  // Any number other than 0 checks a box, including 2 and -1. When the keys are missing, the proxy
  // boxes stay off while the sound boxes default to on.
  void checkBoxesShowAnyNumberButZeroAsOn_data() {
    QTest::addColumn<QString>("stored");  // "missing": no such keys
    QTest::addColumn<bool>("proxy_boxes");
    QTest::addColumn<bool>("sound_boxes");
    QTest::newRow("0") << "0" << false << false;
    QTest::newRow("1") << "1" << true << true;
    QTest::newRow("2") << "2" << true << true;
    QTest::newRow("-1") << "-1" << true << true;
    QTest::newRow("missing") << "missing" << false << true;
  }

  void checkBoxesShowAnyNumberButZeroAsOn() {
    QFETCH(QString, stored);
    QFETCH(bool, proxy_boxes);
    QFETCH(bool, sound_boxes);
    // In the "missing" row no settings file is written at all.
    if (stored != "missing") {
      const std::string v = stored.toStdString();
      core().WriteIni("[Kestrum]\nChangeSound=" + v + "\nBattery=" + v + "\n[LAN_PROXY]\nProxyUse=" + v +
                    "\nNotUseLocal=" + v + "\n[MODEM_PROXY]\nProxyUse=" + v + "\nNotUseLocal=" + v + "\n");
    }
    Create();
    // The four proxy boxes read the ProxyUse and NotUseLocal keys of both proxy sections, and the
    // two sound boxes read ChangeSound and Battery.
    for (const char* box : {"CheckBox1", "LocalProxy", "CheckBox2", "CheckBox3"}) QCOMPARE(Checked(box), proxy_boxes);
    for (const char* box : {"NoSound", "BatteryNoSound"}) QCOMPARE(Checked(box), sound_boxes);
  }

  // OK rewrites every key. Keys already in the file are rewritten where they stand, with the
  // comment and blank line kept. Missing keys go at the end of their section, and a missing
  // section is appended. For example ChangeSound=2 and NotUseLocal=5 become 1, and Battery, which
  // was absent, is saved as 1.
  void okRewritesEveryKey() {
    core().WriteIni(
        "; Kestrum settings\n[Kestrum]\nLanSound=lan.wav\nChangeSound=2\n\n"
        "[LAN_PROXY]\nHTTP=proxy.lan:8080\nProxyUse=2\nNotUseLocal=5\nException=\" *.local \"\n");
    Create();
    ShowDialog();
    // A port without a host is not kept.
    QTest::keyClicks(W<QLineEdit>("LAN_FTP_P"), "21");
    QTest::keyClicks(W<QLineEdit>("MODEM_HTTP"), " m.isp ");
    QTest::keyClicks(W<QLineEdit>("MODEM_HTTP_P"), "3128");
    W<QPlainTextEdit>("Memo2")->setPlainText(QStringLiteral("\t a.isp;b.isp  \n"));
    Click("EnvSetting");

    // Values are saved trimmed: " m.isp " with port 3128 becomes "m.isp:3128", " *.local " loses
    // its quotes and spaces, and Memo2's tab, spaces and newline are dropped. The port "21" typed
    // with no FTP host gives an empty FTP=.
    QCOMPARE(QString::fromStdString(kestrum::test::ReadFile(core().IniPath())),
             QStringLiteral("; Kestrum settings\n[Kestrum]\nLanSound=lan.wav\nChangeSound=1\nModemSound=\nBattery=1\n\n"
                            "[LAN_PROXY]\nHTTP=proxy.lan:8080\nProxyUse=1\nNotUseLocal=1\nException=*.local\n"
                            "HTTPS=\nFTP=\nGopher=\nSocks=\n\n"
                            "[MODEM_PROXY]\nHTTP=m.isp:3128\nHTTPS=\nFTP=\nGopher=\nSocks=\nProxyUse=0\n"
                            "Exception=a.isp;b.isp\nNotUseLocal=0\n"));
    QVERIFY(!dialog_->isVisible());
    QVERIFY(main_->isVisible());
    // The desktop follows the profile of the mode the machine is in (LAN).
    QCOMPARE(core().desktop.followed.size(), std::size_t{1});
    QVERIFY(core().desktop.followed[0].http == (kestrum::sys::ProxyEndpoint{"proxy.lan", 8080}));
    QVERIFY(core().desktop.followed[0].manual);

    ShowDialog();
    // Reopening reads the file that was saved, so the dropped port and the trimmed host show.
    QCOMPARE(Edit("LAN_FTP_P"), QString());
    QCOMPARE(Edit("MODEM_HTTP"), QStringLiteral("m.isp"));
  }

  // Return in Memo1 inserts nothing and does not close the dialog.
  void exceptionListsKeepToOneLine() {
    Create();
    ShowDialog();
    auto* memo1 = W<QPlainTextEdit>("Memo1");
    QTest::keyClicks(memo1, "a.lan");
    QTest::keyClick(memo1, Qt::Key_Return);
    QTest::keyClicks(memo1, ";b.lan");
    QCOMPARE(memo1->toPlainText(), QStringLiteral("a.lan;b.lan"));
    QVERIFY(dialog_->isVisible());

    // Memo2 takes line breaks; the file gets one line with ";" between them.
    auto* memo2 = W<QPlainTextEdit>("Memo2");
    QTest::keyClicks(memo2, "a.isp");
    QTest::keyClick(memo2, Qt::Key_Return);
    QTest::keyClicks(memo2, " b.isp ");
    QTest::keyClick(memo2, Qt::Key_Return);
    QTest::keyClick(memo2, Qt::Key_Return);
    QTest::keyClicks(memo2, "c.isp;");
    QTest::keyClick(memo2, Qt::Key_Return);
    QTest::keyClicks(memo2, "d.isp");
    // Memo2 holds five lines: "a.isp", " b.isp ", an empty one, "c.isp;" and "d.isp".
    QCOMPARE(memo2->toPlainText().count('\n'), 4);
    Click("EnvSetting");

    const std::string ini = core().IniPath();
    const auto read = [&](const char* section) {
      return kestrum::sys::ReadProfileString(section, "Exception", "", 512, ini);
    };
    QCOMPARE(read("LAN_PROXY"), std::string("a.lan;b.lan"));
    // When saved, each line is trimmed, the empty line is dropped, and "c.isp;" does not produce a
    // doubled separator.
    QCOMPARE(read("MODEM_PROXY"), std::string("a.isp;b.isp;c.isp;d.isp"));
  }

  // Only the mode chosen by EnableAutodial is applied to the hive. Each server entry is written as
  // "scheme=host[:port];". In LAN mode the LocalProxy click adds "<local>" before Memo1's list and
  // ProxyUse=1 sets enable to 1. The MODEM profile has ProxyUse off, so enable is 0 and the bypass
  // list is empty.
  void okAppliesTheProfileOfTheCurrentMode_data() {
    QTest::addColumn<QString>("autodial");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("bypass");
    QTest::addColumn<int>("enable");
    QTest::newRow("LAN") << "hex:00,00,00,00" << "http=proxy.lan:8080;" << "<local>;*.lan" << 1;
    QTest::newRow("MODEM") << "hex:01,00,00,00" << "http=m.isp:3128;socks=s.isp;" << "" << 0;
    QTest::newRow("MODEM, any number but 0") << "hex:02,00,00,00" << "http=m.isp:3128;socks=s.isp;" << "" << 0;
  }

  void okAppliesTheProfileOfTheCurrentMode() {
    QFETCH(QString, autodial);
    QFETCH(QString, server);
    QFETCH(QString, bypass);
    QFETCH(int, enable);
    core().WriteHive(HiveWithAutodial(autodial.toStdString()));
    core().WriteIni("[LAN_PROXY]\nHTTP=proxy.lan:8080\nProxyUse=1\n");
    Create();
    ShowDialog();
    // LocalProxy starts off because the file has no NotUseLocal key, so this click turns it on.
    QTest::mouseClick(W<QCheckBox>("LocalProxy"), Qt::LeftButton);
    QTest::keyClicks(W<QPlainTextEdit>("Memo1"), "*.lan");
    QTest::keyClicks(W<QLineEdit>("MODEM_HTTP"), "m.isp");
    QTest::keyClicks(W<QLineEdit>("MODEM_HTTP_P"), "3128");
    QTest::keyClicks(W<QLineEdit>("MODEM_Socks"), "s.isp");
    Click("EnvSetting");

    QCOMPARE(kestrum::test::PeekString(core().hive, kInternetSettings, "ProxyServer"), server.toStdString());
    QCOMPARE(kestrum::test::PeekString(core().hive, kInternetSettings, "ProxyOverride"), bypass.toStdString());
    // ProxyEnable is stored as four bytes with the flag in the first one.
    const std::vector<std::uint8_t> enable_bytes{static_cast<std::uint8_t>(enable), 0, 0, 0};
    QCOMPARE(kestrum::test::PeekBinary(core().hive, kInternetSettings, "ProxyEnable"), enable_bytes);
    // The save never switches the mode.
    QVERIFY(core().HiveText().find("\"EnableAutodial\"=" + autodial.toStdString()) != std::string::npos);
  }

  // OK saves the profiles, reads the mode and applies its profile as one transaction; the
  // desktop follows what it saved once the hive is free again, so that the desktop's bus
  // calls hold up no switch.
  void okIsOneTransactionOnTheHive() {
    core().WriteHive(HiveWithAutodial("hex:00,00,00,00"));
    core().WriteIni("[LAN_PROXY]\nHTTP=proxy.lan:8080\nProxyUse=1\n");
    Create();
    ShowDialog();
    // Both optionals stay empty if the desktop is never told to follow, so the comparisons below
    // fail instead of passing on default values.
    std::optional<bool> free_at_follow;
    std::optional<std::string> saved_at_follow;
    core().desktop.on_follow = [&] {
      free_at_follow = kestrum::test::HiveLockIsFree(core().hive);
      saved_at_follow = kestrum::test::PeekString(core().hive, kInternetSettings, "ProxyServer");
    };
    Click("EnvSetting");
    QCOMPARE(free_at_follow, std::optional<bool>(true));
    QCOMPARE(saved_at_follow, std::optional<std::string>("http=proxy.lan:8080;"));
    QCOMPARE(core().desktop.followed.size(), std::size_t{1});
    QVERIFY(core().desktop.followed[0].http == (kestrum::sys::ProxyEndpoint{"proxy.lan", 8080}));
    QVERIFY(main_->isVisible());
    QVERIFY(kestrum::test::HiveLockIsFree(core().hive));
    QCOMPARE(kestrum::test::PeekString(core().hive, kInternetSettings, "ProxyServer"), std::string("http=proxy.lan:8080;"));
  }

  // Four ways of hiding the dialog without OK, and each must discard the edits.
  void cancelWritesNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel button") << "cancel";
    QTest::newRow("Esc in a field") << "esc";
    QTest::newRow("Esc in the exception list") << "esc memo";
    QTest::newRow("hidden by anything else") << "hide";
  }

  // Edits are made on two pages and the timer is running on the sound page. Every way of hiding
  // must then stop the timer, show the main window again, leave the settings file unchanged byte
  // for byte and write nothing to the hive. The next show reloads everything from the file.
  void cancelWritesNothing() {
    QFETCH(QString, how);
    const std::string ini = "[LAN_PROXY]\nHTTP=proxy.lan:8080\nProxyUse=1\n";
    core().WriteIni(ini);
    core().WriteHive(HiveWithAutodial("hex:00,00,00,00"));
    Create();
    ShowDialog();
    QTest::keyClicks(W<QLineEdit>("LAN_HTTP"), ".edited");
    QTest::mouseClick(W<QCheckBox>("CheckBox1"), Qt::LeftButton);
    QVERIFY(!Checked("CheckBox1"));
    SelectPage("TabSheet3");
    QTest::keyClicks(W<QLineEdit>("LanSound"), "edited.wav");
    QVERIFY(Timer1()->isActive());

    if (how == "cancel") Click("EnvCancel");
    if (how == "esc") QTest::keyClick(W<QLineEdit>("LanSound"), Qt::Key_Escape);
    // Esc is also tried while the focus is in the plain-text exception list, not only in a line
    // edit.
    if (how == "esc memo") {
      SelectPage("TabSheet1");
      QTest::keyClick(W<QPlainTextEdit>("Memo1"), Qt::Key_Escape);
    }
    // A plain hide(), with no button involved, must behave the same as Cancel.
    if (how == "hide") dialog_->hide();

    QVERIFY(!dialog_->isVisible());
    QVERIFY(main_->isVisible());
    QVERIFY(!Timer1()->isActive());
    QCOMPARE(kestrum::test::ReadFile(core().IniPath()), ini);
    // std::nullopt means ProxyServer is absent altogether, not empty.
    QCOMPARE(kestrum::test::PeekString(core().hive, kInternetSettings, "ProxyServer"), std::nullopt);

    ShowDialog();
    QCOMPARE(Edit("LAN_HTTP"), QStringLiteral("proxy.lan"));
    QVERIFY(Checked("CheckBox1"));
    QCOMPARE(Edit("LanSound"), QString());
  }

  // The timer runs only while the dialog is shown on TabSheet3 and was reached by selecting that
  // page.
  void timerRunsOnlyWhileTheSoundPageIsSelected() {
    Create();
    ShowDialog();
    QVERIFY(!Timer1()->isActive());
    SelectPage("TabSheet3");
    QVERIFY(Timer1()->isActive());
    SelectPage("TabSheet4");
    QVERIFY(!Timer1()->isActive());
    SelectPage("TabSheet3");
    QVERIFY(Timer1()->isActive());

    // Its ticks refresh the power group.
    core().power.status = kestrum::sys::PowerStatus{0, 2, 42};
    // QTRY waits for a real timer tick, which comes every 500 ms, not for a direct call.
    QTRY_COMPARE(Text("BattPow"), QStringLiteral("42%"));

    Click("EnvSetting");
    QVERIFY(!Timer1()->isActive());
    // Showing the dialog again on the sound page does not start it.
    ShowDialog();
    QCOMPARE(W<QTabWidget>("PageControl1")->currentWidget(), W<QWidget>("TabSheet3"));
    QVERIFY(!Timer1()->isActive());
    // Leaving the sound page and coming back is what starts the timer again after a reshow.
    SelectPage("TabSheet2");
    SelectPage("TabSheet3");
    QVERIFY(Timer1()->isActive());
    Click("EnvCancel");
    QVERIFY(!Timer1()->isActive());
  }

  // Creating the dialog leaves the design text in place. Activating the shown dialog refreshes the
  // power group at once, even though the timer is idle on the first page.
  void activationRefreshesThePowerGroup() {
    core().power.status = kestrum::sys::PowerStatus{0, 9, 55};
    Create();
    QCOMPARE(Text("BattPow"), QStringLiteral("100%"));  // the design text, until the first refresh
    ShowDialog();
    dialog_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog_.get()));
    QTRY_COMPARE(Text("BattPow"), QStringLiteral("55%"));
    QCOMPARE(Text("BattMode"), QStringLiteral("内部電源"));
  }

  // As the rows show, ac 0 and 1 pick the two mode texts and any other value gives the unknown
  // text. A flag of 255 gives unknown even though its charging bit 8 is set. Otherwise bit 8 wins,
  // so 136 = 128 + 8 shows charging; 128 alone shows the not-installed text, and any other flag, 0
  // included, shows the normal text. A percent of 255 is unknown.
  void powerTexts_data() {
    QTest::addColumn<int>("ac");  // -1: the status cannot be read
    QTest::addColumn<int>("flag");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("pow");
    QTest::newRow("desktop without battery") << 1 << 128 << 255 << "外部電源" << "内部電源未実装" << kUnknown;
    QTest::newRow("battery, low, not charging") << 0 << 2 << 7 << "内部電源" << "通\u3000常" << "7%";
    QTest::newRow("mains, high and charging") << 1 << 9 << 100 << "外部電源" << "充電中" << "100%";
    QTest::newRow("no battery flag with charging bit") << 1 << 136 << 0 << "外部電源" << "充電中" << "0%";
    QTest::newRow("flag 0 is normal") << 0 << 0 << 50 << "内部電源" << "通\u3000常" << "50%";
    QTest::newRow("all not available") << 255 << 255 << 255 << kUnknown << kUnknown << kUnknown;
    QTest::newRow("other line status") << 2 << 1 << 99 << kUnknown << "通\u3000常" << "99%";
    QTest::newRow("status unreadable") << -1 << 0 << 0 << kUnknown << kUnknown << kUnknown;
  }

  void powerTexts() {
    QFETCH(int, ac);
    QFETCH(int, flag);
    QFETCH(int, percent);
    Create();
    core().power.status = kestrum::sys::PowerStatus{static_cast<std::uint8_t>(ac), static_cast<std::uint8_t>(flag),
                                                  static_cast<std::uint8_t>(percent)};
    // -1 is first cast to 255, but the status is then removed altogether, so "unreadable" differs
    // from "all 255" in having no status rather than in its values.
    if (ac < 0) core().power.status.reset();
    // Tick calls the timer's timeout directly, so the timer need not be running and nothing waits.
    Tick();
    QTEST(Text("BattMode"), "mode");
    QTEST(Text("BattStatus"), "status");
    QTEST(Text("BattPow"), "pow");
  }

  void machineGroupFollowsTheProbe_data() {
    QTest::addColumn<QString>("network");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mac");
    QTest::newRow("0: found") << "ok" << "notebook" << "192.168.1.20" << "00-0C-29-AB-CD-EF";
    QTest::newRow("0: adapter bytes") << "bytes" << "notebook" << "192.168.1.20" << "00-0A-AB-CD-01-FF";
    QTest::newRow("0: no adapter") << "no adapter" << "notebook" << "192.168.1.20" << "Nothing";
    QTest::newRow("-3: name without address") << "no address" << "notebook" << "No Address" << "Nothing";
    QTest::newRow("-3: no LAN, a modem's address") << "no lan" << "notebook" << "192.168.1.20" << "Nothing";
    QTest::newRow("-1: no socket layer") << "no startup" << "" << "" << "Nothing";
    QTest::newRow("-2: no TCP socket") << "no tcp" << "" << "" << "Nothing";
  }

  void machineGroupFollowsTheProbe() {
    QFETCH(QString, network);
    if (network == "bytes") core().machine.adapter = std::array<std::uint8_t, 6>{0, 10, 171, 205, 1, 255};
    if (network == "no adapter") core().machine.adapter.reset();
    if (network == "no address") {
      core().network.address.reset();
      core().network.route.reset();
    }
    if (network == "no lan") core().network.route.reset();
    if (network == "no startup") core().network.startup = false;
    if (network == "no tcp") core().network.tcp = false;
    Create();
    QTEST(Text("Label40"), "host");
    QTEST(Text("Label41"), "ip");
    QTEST(Text("Label44"), "mac");
    // The user-name label is independent of the network probe and shows the same name in every
    // row.
    QCOMPARE(Text("Label42"), QStringLiteral("tanaka"));
  }

  void unreadableUserNameShowsUnknown() {
    core().machine.user_name.clear();
    Create();
    QCOMPARE(Text("Label42"), QStringLiteral("Unknown"));
  }

  // EnableAutodial 5 is set to 0 for each probe, once at creation and once at show. Afterwards it
  // is restored to exactly 5, not to 1.
  void autodialIsOffDuringTheLookUpOnly() {
    core().WriteHive(HiveWithAutodial("hex:05,00,00,00"));
    std::vector<std::optional<std::int32_t>> during;
    core().network.on_probe = [&] { during.push_back(kestrum::test::PeekMode(core().hive)); };
    Create();
    ShowDialog();
    QCOMPARE(during.size(), std::size_t{2});  // creation and show
    for (const auto& mode : during) QCOMPARE(mode, std::optional<std::int32_t>(0));
    QCOMPARE(kestrum::test::PeekMode(core().hive), std::optional<std::int32_t>(5));
  }

  // The MAC label changes only after a probe that finds both an address and a route. Failed
  // probes, including one with no socket layer, keep the last address that was shown.
  void adapterAddressStaysFromTheLastSuccessfulProbe() {
    Create();
    QCOMPARE(Text("Label44"), QStringLiteral("00-0C-29-AB-CD-EF"));

    core().network.address.reset();
    core().network.route.reset();
    // These new adapter bytes stay hidden until the probe at the end succeeds.
    core().machine.adapter = std::array<std::uint8_t, 6>{1, 2, 3, 4, 5, 6};
    ShowDialog();
    QCOMPARE(Text("Label41"), QStringLiteral("No Address"));
    QCOMPARE(Text("Label44"), QStringLiteral("00-0C-29-AB-CD-EF"));
    Click("EnvCancel");

    core().network.startup = false;
    ShowDialog();
    QCOMPARE(Text("Label40"), QString());
    QCOMPARE(Text("Label44"), QStringLiteral("00-0C-29-AB-CD-EF"));
    Click("EnvCancel");

    core().network.startup = true;
    core().network.address = std::array<std::uint8_t, 4>{10, 0, 0, 7};
    core().network.route = kestrum::sys::RouteLink{"eth0", true, false, false, false};
    ShowDialog();
    QCOMPARE(Text("Label41"), QStringLiteral("10.0.0.7"));
    QCOMPARE(Text("Label44"), QStringLiteral("01-02-03-04-05-06"));
  }

  // A wrong data type for EnableAutodial stops the fill with one message box naming the value. The
  // settings file is already shown by then, the machine labels keep their design texts and no
  // probe has run. Later failing shows keep the dialog usable and leave the host label as it was,
  // ignoring "renamed".
  void registryErrorDuringTheFillIsShownAndTheDialogStaysUsable() {
    core().WriteIni("[LAN_PROXY]\nHTTP=proxy.lan:8080\n");
    core().WriteHive(HiveWithAutodial("dword:00000001"));
    int probes = 0;
    core().network.on_probe = [&] { ++probes; };
    Create();
    QCOMPARE(boxes().TakeTexts(), QStringList{QStringLiteral("'EnableAutodial' のﾃﾞｰﾀ型が不正です")});
    // The steps before the machine information ran; the machine group kept its design texts.
    QCOMPARE(Edit("LAN_HTTP"), QStringLiteral("proxy.lan"));
    QCOMPARE(Text("Label40"), QStringLiteral("Unknown"));
    QCOMPARE(Text("Label42"), QStringLiteral("Unknown"));
    QCOMPARE(Text("Label44"), QStringLiteral("Nothing"));
    QCOMPARE(probes, 0);

    // Shown all the same; the machine group keeps what it showed.
    core().WriteHive(HiveWithAutodial("hex:01,00,00,00"));
    ShowDialog();
    QCOMPARE(Text("Label40"), QStringLiteral("notebook"));
    Click("EnvCancel");
    core().network.host_name = "renamed";
    core().WriteHive(HiveWithAutodial("dword:00000001"));
    ShowDialog();
    QCOMPARE(boxes().Take().size(), std::size_t{1});
    QVERIFY(dialog_->isVisible());
    QCOMPARE(Text("Label40"), QStringLiteral("notebook"));
    Click("EnvCancel");
    QVERIFY(!dialog_->isVisible());
    QVERIFY(main_->isVisible());
  }

  // OK writes the settings file before the hive fails, so LanSound is saved. The error keeps the
  // dialog open and the main window hidden, yet the timer stops even though the sound page is
  // current. A second OK on a valid hive closes the dialog.
  void registryErrorDuringOkKeepsTheDialogOpen() {
    Create();
    ShowDialog();
    SelectPage("TabSheet3");
    core().WriteHive(HiveWithAutodial("dword:00000000"));
    QTest::keyClicks(W<QLineEdit>("LanSound"), "lan.wav");
    Click("EnvSetting");
    QCOMPARE(boxes().TakeTexts(), QStringList{QStringLiteral("'EnableAutodial' のﾃﾞｰﾀ型が不正です")});
    QVERIFY(dialog_->isVisible());
    QVERIFY(!main_->isVisible());
    QVERIFY(!Timer1()->isActive());
    // The settings file was written before the error.
    QCOMPARE(kestrum::sys::ReadProfileString("Kestrum", "LanSound", "", 256, core().IniPath()), std::string("lan.wav"));

    core().WriteHive(HiveWithAutodial("hex:00,00,00,00"));
    Click("EnvSetting");
    QVERIFY(!dialog_->isVisible());
    QVERIFY(main_->isVisible());
  }

  void unwritableSettingsFileKeepsTheDialogOpen() {
    const std::string ini = "[LAN_PROXY]\nHTTP=proxy.lan:8080\n";
    core().WriteIni(ini);
    // With only the owner's read permission, the dialog's write to the file fails.
    std::filesystem::permissions(core().IniPath(), std::filesystem::perms::owner_read);
    Create();
    ShowDialog();
    // The field holds 8080 from the file, so it is cleared before typing.
    W<QLineEdit>("LAN_HTTP_P")->clear();
    QTest::keyClicks(W<QLineEdit>("LAN_HTTP_P"), "3128");
    Click("EnvSetting");
    QCOMPARE(boxes().TakeTexts(), QStringList{QStringLiteral("'%1' の書き込みに失敗しました")
                                                  .arg(QString::fromStdString(core().IniPath()))});
    QVERIFY(dialog_->isVisible());
    QVERIFY(!main_->isVisible());
    QCOMPARE(Edit("LAN_HTTP_P"), QStringLiteral("3128"));
    QCOMPARE(kestrum::test::ReadFile(core().IniPath()), ini);
    // The hive keeps the empty ProxyServer it had; nothing is applied after the write fails.
    QCOMPARE(kestrum::test::PeekString(core().hive, kInternetSettings, "ProxyServer"), std::string());

    namespace fs = std::filesystem;
    // Once write permission is back, pressing OK again saves and applies the edited port.
    fs::permissions(core().IniPath(), fs::perms::owner_write, fs::perm_options::add);
    Click("EnvSetting");
    QVERIFY(!dialog_->isVisible());
    QCOMPARE(kestrum::test::PeekString(core().hive, kInternetSettings, "ProxyServer"),
             std::string("http=proxy.lan:3128;"));
  }

  // The stub chooser returns its answers in order, and an empty answer is a cancel that keeps the
  // text typed by hand. The list of offered names shows that both buttons share one remembered
  // name, which a cancel leaves unchanged.
  void soundFileChoice() {
    Create();
    ShowDialog();
    SelectPage("TabSheet3");
    QStringList offered;
    QStringList answers{"/snd/lan.wav", "", "/snd/modem.wav"};
    dialog_->SetFileChooser([&](const QString& name) {
      offered << name;
      return answers.takeFirst();
    });

    Click("Button1");
    QCOMPARE(Edit("LanSound"), QStringLiteral("/snd/lan.wav"));
    // Cancelling keeps a path typed by hand.
    QTest::keyClicks(W<QLineEdit>("ModemSound"), "typed.wav");
    Click("Button2");
    QCOMPARE(Edit("ModemSound"), QStringLiteral("typed.wav"));
    Click("Button2");
    QCOMPARE(Edit("ModemSound"), QStringLiteral("/snd/modem.wav"));
    QCOMPARE(Edit("LanSound"), QStringLiteral("/snd/lan.wav"));
    // The one dialog offers the name last chosen by either button.
    QCOMPARE(offered, (QStringList{"", "/snd/lan.wav", "/snd/lan.wav"}));

    Click("EnvSetting");
    const std::string ini = core().IniPath();
    QCOMPARE(kestrum::sys::ReadProfileString("Kestrum", "LanSound", "", 256, ini), std::string("/snd/lan.wav"));
    QCOMPARE(kestrum::sys::ReadProfileString("Kestrum", "ModemSound", "", 256, ini), std::string("/snd/modem.wav"));
  }

  // With no chooser set, Button1 opens the dialog's own file dialog. The test world records it as
  // one shown box with these label and button texts, and it returns no file, so LanSound stays
  // empty.
  void theFileChooserSpeaksJapanese() {
    Create();
    ShowDialog();
    SelectPage("TabSheet3");
    Click("Button1");
    const std::vector<kestrum::test::ShownBox> shown = boxes().Take();
    QCOMPARE(shown.size(), std::size_t{1});
    QCOMPARE(shown[0].labels + shown[0].button_texts,
             (QStringList{"アドレス:", "ファイル名(&N):", "開く(&O)", "キャンセル"}));
    QCOMPARE(Edit("LanSound"), QString());
  }

  // Return in a line edit neither closes the dialog nor saves, and no settings file is created.
  // The fixture starts without one.
  void enterNeverClosesTheDialogFromAField() {
    Create();
    ShowDialog();
    QTest::keyClicks(W<QLineEdit>("LAN_HTTP"), "p");
    QTest::keyClick(W<QLineEdit>("LAN_HTTP"), Qt::Key_Return);
    QVERIFY(dialog_->isVisible());
    QVERIFY(!std::filesystem::exists(core().IniPath()));
    // Enter on a focused button presses it.
    dialog_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog_.get()));
    W<QPushButton>("EnvCancel")->setFocus();
    QTest::keyClick(W<QPushButton>("EnvCancel"), Qt::Key_Return);
    QVERIFY(!dialog_->isVisible());
    QVERIFY(!std::filesystem::exists(core().IniPath()));
  }

  // Fills the values with long texts, such as a six-byte MAC, a long host name and a four-part
  // address of three-digit numbers, plus flag 128 for the not-installed status text, so that the
  // size checks meet them.
  void everythingFitsTheDialog() {
    core().machine.adapter = std::array<std::uint8_t, 6>{0xAB, 0xCD, 0xEF, 0xAB, 0xCD, 0xEF};
    core().network.host_name = "notebook-0123456789";
    core().network.address = std::array<std::uint8_t, 4>{192, 168, 100, 200};
    core().power.status = kestrum::sys::PowerStatus{0, 128, 100};
    Create();
    ShowDialog();
    Tick();
    // Captions and the longest value texts are not cut off.
    for (QWidget* w : dialog_->findChildren<QWidget*>()) {
      QSize needed;
      if (auto* button = qobject_cast<QPushButton*>(w)) {
        // The style's minimum button width is no matter of fitting.
        const QFontMetrics fm(button->font());
        // The '&' mnemonic marker is not drawn, so it is removed before measuring. The 8 pixels
        // allow for the button's text margin.
        needed = QSize(fm.horizontalAdvance(button->text().remove('&')) + 8, fm.height());
      } else if (qobject_cast<QLabel*>(w) != nullptr || qobject_cast<QCheckBox*>(w) != nullptr) {
        needed = w->sizeHint();
      } else {
        continue;
      }
      QVERIFY2(needed.width() <= w->width(), qPrintable(w->objectName()));
      // One pixel of height is tolerated.
      QVERIFY2(needed.height() <= w->height() + 1, qPrintable(w->objectName()));
    }
    // Nothing runs past its page or its group.
    for (const char* page : {"TabSheet1", "TabSheet2", "TabSheet3"}) {
      QWidget* sheet = W<QWidget>(page);
      for (auto* child : sheet->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        QVERIFY2(sheet->rect().contains(child->geometry()), qPrintable(child->objectName()));
      }
    }
    for (auto* group : dialog_->findChildren<QGroupBox*>()) {
      for (auto* child : group->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        QVERIFY2(group->rect().contains(child->geometry()), qPrintable(child->objectName()));
      }
    }
  }

  // Asks the style for the frame and title rectangles the way QGroupBox paints them. The group
  // box's own geometry cannot show where its frame and title lie.
  void groupBoxFramesAndTitlesClearTheirContents() {
    Create();
    ShowDialog();
    for (auto* group : dialog_->findChildren<QGroupBox*>()) {
      QStyleOptionGroupBox option;
      option.initFrom(group);
      option.text = group->title();
      option.textAlignment = group->alignment();
      option.lineWidth = 1;
      option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
      const QRect frame = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, group);
      const QRect title = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
      const QString name = group->objectName();
      QVERIFY2(group->rect().contains(title), qPrintable(name));
      // The title rectangle must be at least as wide as the title text without its '&'.
      QVERIFY2(title.width() >= group->fontMetrics().horizontalAdvance(group->title().remove('&')), qPrintable(name));
      // Every child, its focus frame included, lies inside the frame's lines and
      // below the title.
      const QRect inside = frame.adjusted(2, 2, -2, -2);
      for (auto* child : group->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QString what = name + "/" + child->objectName();
        QVERIFY2(inside.contains(child->geometry()), qPrintable(what));
        QVERIFY2(!title.intersects(child->geometry()), qPrintable(what));
      }
    }
  }

  void exceptionMemosShowTwoLines() {
    Create();
    ShowDialog();
    for (const char* name : {"Memo1", "Memo2"}) {
      auto* memo = W<QPlainTextEdit>(name);
      // The usable height is the viewport height minus the document margin at the top and at the
      // bottom.
      const int room = memo->viewport()->height() - 2 * static_cast<int>(memo->document()->documentMargin());
      QVERIFY2(room >= 2 * memo->fontMetrics().lineSpacing(), name);
      // With the cursor on the second line, the first still shows.
      memo->setPlainText(QStringLiteral("*.example.lan\n192.168.*"));
      QTextCursor cursor = memo->textCursor();
      cursor.movePosition(QTextCursor::End);
      memo->setTextCursor(cursor);
      memo->ensureCursorVisible();
      QTextCursor first(memo->document());
      QVERIFY2(memo->cursorRect(first).top() >= 0, name);
      QVERIFY2(memo->cursorRect(cursor).bottom() < memo->viewport()->height(), name);
      memo->clear();
    }
  }

  // Alt+N must move the focus to the memo even when the check box below it had the focus earlier,
  // starting from the page's HTTP field.
  void altNAlwaysReachesTheMemo() {
    Create();
    ShowDialog();
    const struct {
      const char* page;
      const char* last_in_group;
      const char* memo;
    } pages[] = {{"TabSheet1", "LocalProxy", "Memo1"}, {"TabSheet2", "CheckBox3", "Memo2"}};
    for (const auto& p : pages) {
      SelectPage(p.page);
      // The check box below the memo has had the focus before.
      W<QCheckBox>(p.last_in_group)->setFocus(Qt::TabFocusReason);
      QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(W<QCheckBox>(p.last_in_group)));
      W<QLineEdit>(p.page == std::string("TabSheet1") ? "LAN_HTTP" : "MODEM_HTTP")->setFocus(Qt::TabFocusReason);
      QTest::keyClick(dialog_.get(), Qt::Key_N, Qt::AltModifier);
      QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(W<QPlainTextEdit>(p.memo)));
    }
  }

  void theDialogStaysWhereItWasBetweenShowings() {
    Create();
    ShowDialog();
    // Wherever the window manager put it: the window moves, not the widget.
    const QPoint opened = dialog_->pos();
    // The window is moved through its QWindow, and QTRY waits for the move to reach the widget's
    // position.
    dialog_->windowHandle()->setPosition(opened + QPoint(37, 23));
    QTRY_VERIFY(dialog_->pos() != opened);
    const QPoint placed = dialog_->pos();
    Click("EnvCancel");
    QVERIFY(!dialog_->isVisible());
    ShowDialog();
    // After a hide and a show the dialog must come back where it was moved, not where it first
    // opened.
    QCOMPARE(dialog_->pos(), placed);
  }

  // Fills every page with sample values and saves one image per page, named "settings_" plus the
  // page's name. Tick fills the power group before each grab.
  void screenshotsOfEachPage() {
    core().WriteIni(
        "[Kestrum]\nLanSound=/usr/share/sounds/lan.wav\nModemSound=SystemAsterisk\nChangeSound=1\nBattery=1\n"
        "[LAN_PROXY]\nHTTP=proxy.example.lan:8080\nHTTPS=proxy.example.lan:8443\nFTP=ftp-gw.example.lan:21\n"
        "ProxyUse=1\nNotUseLocal=1\nException=*.example.lan;192.168.*\n"
        "[MODEM_PROXY]\nHTTP=cache.isp.example:3128\nProxyUse=0\n");
    core().power.status = kestrum::sys::PowerStatus{1, 9, 87};
    Create();
    ShowDialog();
    const std::vector<std::pair<const char*, const char*>> pages{
        {"TabSheet1", "lan_proxy"}, {"TabSheet2", "modem_proxy"}, {"TabSheet4", "mail_accounts"},
        {"TabSheet3", "sound_power"}};
    for (const auto& [page, name] : pages) {
      SelectPage(page);
      Tick();
      // The sound page with its first check box's focus frame, next to the group's frame.
      if (std::string(page) == "TabSheet3") W<QCheckBox>("NoSound")->setFocus(Qt::TabFocusReason);
      SaveScreenshot(dialog_->grab().toImage(), QStringLiteral("settings_") + name);
    }
  }
};

// Runs the test class through the shared GUI test runner, with this module's start function.
int main(int argc, char** argv) {
  return kestrum::test::RunGuiTest<SettingsDialogTest>(argc, argv, kestrum::test::StartGuiModule);
}

#include "settings_dialog_test.moc"
