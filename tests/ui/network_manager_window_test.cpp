// The main window over a mock NetworkManager on a private system bus, through the
// real bus client: its connection list, and dialling with the mode switch.

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QtTest>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/bridge_settings.h"
#include "core/dial_up.h"
#include "sys/nm/gdbus_network_manager.h"
#include "tests/support/fakes.h"
#include "tests/support/gui_test.h"
#include "tests/support/mock_network_manager.h"
#include "tests/support/registry_peek.h"
#include "ui/application.h"
#include "ui/main/tform1.h"

namespace {

using kestrum::test::kInternetSettings;

std::string Hive(const std::string& default_name, const std::string& entries) {
  return std::string("[HKEY_CURRENT_USER\\") + kInternetSettings +
         "]\n\"EnableAutodial\"=hex:00,00,00,00\n\"ProxyEnable\"=hex:00,00,00,00\n\"ProxyServer\"=\"\"\n"
         "\"ProxyOverride\"=\"\"\n\n[HKEY_CURRENT_USER\\RemoteAccess]\n\"Default\"=\"" + default_name +
         "\"\n\n[HKEY_CURRENT_USER\\RemoteAccess\\Addresses]\n" + entries + "\n";
}

// One test's world: a bus with the mock, a hive, and the main window over the real client.
struct World {
  kestrum::test::MockNetworkManager nm;
  kestrum::test::CoreFixture core;
  std::unique_ptr<kestrum::sys::NetworkManager> client;
  std::unique_ptr<kestrum::core::Platform> platform;
  std::unique_ptr<kestrum::ui::TForm1> form;

  World() {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", nm.address().c_str(), 1);
    client = kestrum::sys::CreateGDBusNetworkManager();
    platform = std::make_unique<kestrum::core::Platform>(kestrum::core::Platform{
        core.hive, core.cwd, core.sound, core.power, core.network, core.messages, core.machine, *client,
        core.desktop});
    // Both files live in the process's configuration folder, shared by the tests.
    std::filesystem::remove(kestrum::core::BridgeSettingsPath());
    std::filesystem::remove(kestrum::core::DialledConnectionPath());
  }

  kestrum::ui::TForm1& Open() {
    form = std::make_unique<kestrum::ui::TForm1>(*platform);
    form->show();
    return *form;
  }
  QStringList Items() const {
    auto* box = form->findChild<QComboBox*>("ComboBox1");
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
  }
  void SwitchMode() const { QTest::mouseClick(form->findChild<QPushButton*>("Button3"), Qt::LeftButton); }
};

}  // namespace

class NetworkManagerWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void connectionsAppearInTheList();
  void modeSwitchDialsAndHangsUp();
};

void NetworkManagerWindowTest::connectionsAppearInTheList() {
  World w;
  w.nm.AddConnection("Mobile", "u-gsm", "gsm");
  w.nm.AddConnection("Wired", "u-eth", "802-3-ethernet");
  w.nm.AddConnection("Phone", "u-dun", "bluetooth", "'bluetooth': {'type': <'dun'>}");
  w.core.WriteHive(Hive("Phone", "\"Hand\"=hex:00\n"));

  w.Open();
  QCOMPARE(w.Items(), QStringList({"Hand", "Mobile", "Phone"}));
  QCOMPARE(w.form->findChild<QComboBox*>("ComboBox1")->currentText(), QString("Phone"));
  QVERIFY(w.core.messages.shown.empty());
}

void NetworkManagerWindowTest::modeSwitchDialsAndHangsUp() {
  World w;
  const std::string mobile = w.nm.AddConnection("Mobile", "u-gsm", "gsm");
  w.core.WriteHive(Hive("Mobile", "\"Mobile\"=\"nm:u-gsm\"\n"));
  kestrum::test::WriteFile(kestrum::core::BridgeSettingsPath(), "[NetworkManager]\nDialOnModem=1\n");

  w.Open();
  w.SwitchMode();  // into MODEM
  QCOMPARE(kestrum::test::PeekMode(w.core.hive), 1);
  QCOMPARE(w.nm.Calls("ActivateConnection"), std::vector<std::string>{mobile});
  w.SwitchMode();  // back to LAN
  QCOMPARE(w.nm.Calls("DeactivateConnection").size(), std::size_t{1});
  QVERIFY(w.core.messages.shown.empty());
}

int main(int argc, char** argv) {
  const kestrum::test::GuiTestEnvironment environment;
  int result = 0;
  {
    QApplication app(argc, argv);
    kestrum::ui::PrepareApplication();
    QApplication::setQuitOnLastWindowClosed(false);
    NetworkManagerWindowTest test;
    result = QTest::qExec(&test, argc, argv);
  }
  return result;
}

#include "network_manager_window_test.moc"
