// The main window over a mock NetworkManager on a private system bus, through the
// real bus client: its connection list, and dialling with the mode switch.

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QtTest>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/settings/bridge_settings.h"
#include "core/dialup/dial_up.h"
#include "sys/nm/gdbus/gdbus_network_manager.h"
#include "tests/support/fakes.h"
#include "tests/support/mock_network_manager.h"
#include "tests/support/gui_test.h"
#include "tests/support/registry_peek.h"
#include "tests/ui/gui_module_start.h"
#include "ui/main/tform1.h"

namespace {

using kestrum::test::kInternetSettings;

// A hive in LAN mode whose directory holds entries (hive text lines) and whose default
// connection is default_name.
kestrum::test::HiveFileText Hive(const std::string& default_name, const std::string& entries) {
  return kestrum::test::HiveFileText()
      .Key(kInternetSettings,
           "\"EnableAutodial\"=hex:00,00,00,00\n\"ProxyEnable\"=hex:00,00,00,00\n\"ProxyServer\"=\"\"\n"
           "\"ProxyOverride\"=\"\"\n")
      .Key("RemoteAccess", "\"Default\"=\"" + default_name + "\"\n")
      .Key("RemoteAccess\\Addresses", entries);
}

}  // namespace

// The world adds a bus with the mock, and the main window over the real client.
class NetworkManagerWindowTest : public kestrum::test::GuiTest {
  Q_OBJECT

 private:
  std::unique_ptr<kestrum::test::MockNetworkManager> nm_;
  std::unique_ptr<kestrum::sys::NetworkManager> client_;
  std::unique_ptr<kestrum::core::Platform> platform_;
  std::unique_ptr<kestrum::ui::TForm1> form_;

  void SetUp() override {
    nm_ = std::make_unique<kestrum::test::MockNetworkManager>();
    setenv("DBUS_SYSTEM_BUS_ADDRESS", nm_->address().c_str(), 1);
    client_ = kestrum::sys::CreateGDBusNetworkManager();
    kestrum::test::CoreFixture& c = core();
    platform_ = std::make_unique<kestrum::core::Platform>(kestrum::core::Platform{
        c.hive, c.settings, c.sound, c.power, c.network, c.messages, c.machine, *client_, c.desktop});
    // Both files live in the process's configuration folder, shared by the tests.
    std::filesystem::remove(kestrum::core::BridgeSettingsPath());
    std::filesystem::remove(kestrum::core::DialledConnectionPath());
  }
  void TearDown() override {
    form_.reset();
    platform_.reset();
    client_.reset();
    nm_.reset();
  }

  void Open() {
    form_ = std::make_unique<kestrum::ui::TForm1>(*platform_);
    form_->show();
  }
  QComboBox* ComboBox1() const { return Child<QComboBox>(*form_, "ComboBox1"); }
  QStringList Items() const {
    QStringList items;
    for (int i = 0; i < ComboBox1()->count(); ++i) items << ComboBox1()->itemText(i);
    return items;
  }
  void SwitchMode() const { QTest::mouseClick(Child<QPushButton>(*form_, "Button3"), Qt::LeftButton); }

 private slots:
  void connectionsAppearInTheList();
  void modeSwitchDialsAndHangsUp();
};

void NetworkManagerWindowTest::connectionsAppearInTheList() {
  nm_->AddConnection("Mobile", "u-gsm", "gsm");
  nm_->AddConnection("Wired", "u-eth", "802-3-ethernet");
  nm_->AddConnection("Phone", "u-dun", "bluetooth", "'bluetooth': {'type': <'dun'>}");
  core().WriteHive(Hive("Phone", "\"Hand\"=hex:00\n"));

  Open();
  // Shown at once with the list the registry file holds; NetworkManager's come after.
  QCOMPARE(Items(), QStringList({"Hand"}));
  QTRY_COMPARE(Items(), QStringList({"Hand", "Mobile", "Phone"}));
  QCOMPARE(ComboBox1()->currentText(), QString("Phone"));
  QVERIFY(core().messages.shown.empty());
}

void NetworkManagerWindowTest::modeSwitchDialsAndHangsUp() {
  const std::string mobile = nm_->AddConnection("Mobile", "u-gsm", "gsm");
  core().WriteHive(Hive("Mobile", "\"Mobile\"=\"nm:u-gsm\"\n"));
  kestrum::test::WriteFile(kestrum::core::BridgeSettingsPath(), "[NetworkManager]\nDialOnModem=1\n");

  Open();
  SwitchMode();  // into MODEM
  QCOMPARE(kestrum::test::PeekMode(core().hive), 1);
  QCOMPARE(nm_->Calls("ActivateConnection"), std::vector<std::string>{mobile});
  SwitchMode();  // back to LAN
  QCOMPARE(nm_->Calls("DeactivateConnection").size(), std::size_t{1});
  QVERIFY(core().messages.shown.empty());
}

int main(int argc, char** argv) {
  return kestrum::test::RunGuiTest<NetworkManagerWindowTest>(argc, argv, kestrum::test::StartGuiModule);
}

#include "network_manager_window_test.moc"
