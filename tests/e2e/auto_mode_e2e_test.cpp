// The shipped program's "-auto" against the network it sees: a mock NetworkManager on
// a private system bus, and, without NetworkManager, the kernel of a network namespace
// of its own. Every outcome is read from the hive's raw text.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "tests/support/hive_file_text.h"
#include "tests/support/mock_network_manager.h"
#include "tests/support/registry_peek.h"
#include "tests/support/sandbox.h"

namespace kestrum {
namespace {

using test::Store;

const std::string kProgram = std::string(KESTRUM_DIST_DIR) + "/Kestrum";

constexpr const char* kSettings =
    "[Kestrum]\nChangeSound=0\n[LAN_PROXY]\nProxyUse=1\nHTTP=lan:8080\n[MODEM_PROXY]\nProxyUse=0\n";
constexpr const char* kLanText = "\"EnableAutodial\"=hex:00,00,00,00";
constexpr const char* kModemText = "\"EnableAutodial\"=hex:01,00,00,00";

std::string Hive(int mode) {
  return test::HiveFileText().Key(test::kInternetSettings,
                                  "\"EnableAutodial\"=hex:0" + std::to_string(mode) +
                                      ",00,00,00\n\"ProxyEnable\"=hex:00,00,00,00\n\"ProxyServer\"=\"\"\n"
                                      "\"ProxyOverride\"=\"\"\n");
}

class AutoRun : public ::testing::Test {
 protected:
  void SetUp() override { sandbox_.Write(Store::kSettings, kSettings); }

  // Runs "-auto" from the other mode than expected, so that a switch shows; true when
  // the hive's raw text holds the expected mode afterwards and no other.
  ::testing::AssertionResult AutoEndsIn(bool lan) {
    sandbox_.Write(Store::kHive, Hive(lan ? 1 : 0));
    const auto r = sandbox_.Run({kProgram, "-auto"});
    if (r.exit_code != 0) return ::testing::AssertionFailure() << "exit " << r.exit_code << ": " << r.err;
    const std::string text = sandbox_.Text(Store::kHive);
    const bool has_lan = text.find(kLanText) != std::string::npos;
    const bool has_modem = text.find(kModemText) != std::string::npos;
    if (has_lan == lan && has_modem == !lan) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "hive:\n" << text;
  }

  test::Sandbox sandbox_;
};

TEST_F(AutoRun, NetworkManagersPrimaryConnectionDecides) {
  test::MockNetworkManager nm;
  sandbox_.UseSystemBus(nm.address());
  const auto wired = nm.AddActiveConnection(nm.AddDevice("eth0", "eth0", 1),
                                            nm.AddConnection("Wired", "u-eth", "802-3-ethernet"), "1");
  const auto wifi_device = nm.AddDevice("wlan0", "wlan0", 2);
  const auto home_ap = nm.AddAccessPoint(wifi_device, "home", "HomeNet");
  const auto home = nm.AddActiveConnection(wifi_device, nm.AddConnection("Home", "u-home", "802-11-wireless"), "2",
                                           home_ap);
  const auto gsm = nm.AddActiveConnection(nm.AddDevice("ttyUSB0", "ttyUSB0", 8),
                                          nm.AddConnection("Carrier", "u-gsm", "gsm"), "3");
  const auto bluetooth = nm.AddActiveConnection(nm.AddDevice("bt0", "bt0", 5),
                                                nm.AddConnection("Phone", "u-bt", "bluetooth"), "4");
  const auto cdma = nm.AddActiveConnection(nm.AddDevice("ttyUSB1", "ttyUSB1", 8),
                                           nm.AddConnection("CDMA", "u-cdma", "cdma"), "5");

  struct Case {
    const char* name;
    std::string primary;
    const char* type;
    unsigned state;
    bool lan;
  } cases[] = {
      {"ethernet", wired, "802-3-ethernet", 70, true},
      {"Wi-Fi", home, "802-11-wireless", 70, true},
      {"gsm", gsm, "gsm", 70, false},
      {"cdma", cdma, "cdma", 70, false},
      {"bluetooth", bluetooth, "bluetooth", 70, false},
      {"no connection", "/", "", 20, false},
      {"ethernet, still connecting", wired, "802-3-ethernet", 40, false},
  };
  for (const Case& c : cases) {
    nm.SetState(c.state);
    nm.SetPrimary(c.primary, c.type);
    EXPECT_TRUE(AutoEndsIn(c.lan)) << c.name;
  }

  // Rules of bridge.ini, by UUID, name and SSID: the home Wi-Fi means no office proxy.
  nm.SetState(70);
  nm.SetPrimary(home, "802-11-wireless");
  for (const char* rule : {"U-HOME", "Home", "HomeNet"}) {
    sandbox_.Write(Store::kBridge, std::string("[Auto]\nRule1=MODEM ") + rule + "\n");
    EXPECT_TRUE(AutoEndsIn(false)) << rule;
  }
  sandbox_.Write(Store::kBridge, "[Auto]\nRule1=MODEM Elsewhere\nRule2=LAN Carrier\n");
  EXPECT_TRUE(AutoEndsIn(true)) << "rules for other networks leave the type to decide";
  nm.SetPrimary(gsm, "gsm");
  EXPECT_TRUE(AutoEndsIn(true)) << "a rule can make a modem count as LAN";
}

// Without NetworkManager, in a network namespace of its own where the machine's host
// name still resolves (to 127.0.1.1 or 127.0.0.1): only loopback means MODEM; a veth
// link that is up, with an address and the default route, means LAN.
TEST_F(AutoRun, WithoutNetworkManagerTheDefaultRouteDecides) {
  if (sandbox_.Run({"/usr/bin/unshare", "-rnm", "/bin/true"}).exit_code != 0) {
    GTEST_SKIP() << "no unprivileged network namespaces here";
  }
  sandbox_.Write(Store::kHive, Hive(1));
  const std::string script =
      "set -e\n"
      "mount -t sysfs sysfs /sys\n"
      "ip link set lo up\n"
      "\"$0\" -modem; \"$0\" -auto\n"
      "cp \"$1\" \"$1.loopback\"\n"
      "ip link add v0 type veth peer name v1\n"
      "ip addr add 10.9.0.1/24 dev v0\n"
      "ip link set v1 up\n"
      "ip link set v0 up\n"
      "ip route add default via 10.9.0.2 dev v0\n"
      "\"$0\" -auto\n";
  const auto r =
      sandbox_.Run({"/usr/bin/unshare", "-rnm", "/bin/sh", "-c", script, kProgram, sandbox_.Path(Store::kHive).string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string loopback = test::ReadFile(sandbox_.Path(Store::kHive).string() + ".loopback");
  EXPECT_NE(loopback.find(kModemText), std::string::npos) << loopback;
  const std::string veth = sandbox_.Text(Store::kHive);
  EXPECT_NE(veth.find(kLanText), std::string::npos) << veth;
  EXPECT_NE(veth.find("\"ProxyServer\"=\"http=lan:8080;\""), std::string::npos) << veth;
}

}  // namespace
}  // namespace kestrum
