/*
 * Checks how the LAN-or-not reading and its network name are derived, from a NetworkManager view,
 * from the kernel's default-route link, and by ReadNetwork. ReadNetwork tries NetworkManager first
 * and falls back to the kernel. A NetworkManager view is a connectivity state plus a chain of
 * links: the first is the primary connection and later ones are what it runs over. The auto rules
 * of bridge.ini, matched against a link's name, SSID or UUID, can override the answer the
 * connection type gives.
 */
#include "core/network/lan_presence.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"

namespace kestrum::core {
namespace {

using sys::NmLink;
using sys::NmNetworkView;

// State of the fake view in most cases; in these tests 60 still counts as connected, and 50 or 40
// does not.
constexpr std::uint32_t kGlobal = 70;
// Each link holds a connection type, a name, a UUID, device types and an SSID. kHomeWifi's SSID is
// not valid UTF-8, to show that rules match its raw bytes.
const NmLink kWired{"802-3-ethernet", "Wired 1", "11111111-aaaa-4bbb-8ccc-000000000001", {1}, ""};
const NmLink kWifi{"802-11-wireless", "Office", "22222222-aaaa-4bbb-8ccc-000000000002", {2}, "office-ap"};
const NmLink kHomeWifi{"802-11-wireless", "Home", "33333333-aaaa-4bbb-8ccc-000000000003", {2}, "home\xff"};
const NmLink kGsm{"gsm", "Carrier", "44444444-aaaa-4bbb-8ccc-000000000004", {8}, ""};
const NmLink kVpn{"vpn", "Work VPN", "55555555-aaaa-4bbb-8ccc-000000000005", {1}, ""};
const NmLink kWireGuard{"wireguard", "wg", "66666666-aaaa-4bbb-8ccc-000000000006", {29}, ""};

// The type of the first link decides, unless it is a VPN or WireGuard link; then the next link's
// type decides while the name stays the VPN's. An unknown type falls back to the device type, and
// a bridge counts as LAN. With no name and an SSID that is not UTF-8, the UUID becomes the name.
TEST(ReadByNetworkManager, TheTypeOfWhatCarriesTheTrafficDecides) {
  struct Case {
    const char* name;
    NmNetworkView view;
    NetworkReading expected;
  } cases[] = {
      {"ethernet", {kGlobal, {kWired}}, {true, "Wired 1"}},
      {"Wi-Fi", {kGlobal, {kWifi}}, {true, "Office"}},
      {"connected-site is enough", {60, {kWired}}, {true, "Wired 1"}},
      {"connecting is not", {50, {kWired}}, {false, ""}},
      {"no primary connection", {kGlobal, {}}, {false, ""}},
      {"gsm", {kGlobal, {kGsm}}, {false, "Carrier"}},
      {"cdma", {kGlobal, {{"cdma", "CDMA", "u", {8}, ""}}}, {false, "CDMA"}},
      {"bluetooth, even over a LAN-looking device", {kGlobal, {{"bluetooth", "Phone", "u", {5}, ""}}},
       {false, "Phone"}},
      {"pppoe over Ethernet", {kGlobal, {{"pppoe", "DSL", "u", {1}, ""}}}, {false, "DSL"}},
      {"an unknown type on an Ethernet device", {kGlobal, {{"x-new", "New", "u", {1}, ""}}}, {true, "New"}},
      {"a bridge", {kGlobal, {{"bridge", "br0", "u", {13}, ""}}}, {true, "br0"}},
      {"an unknown type on no known device", {kGlobal, {{"x-new", "New", "u", {30}, ""}}}, {false, "New"}},
      {"VPN over Wi-Fi", {kGlobal, {kVpn, kWifi}}, {true, "Work VPN"}},
      {"VPN over gsm", {kGlobal, {kVpn, kGsm}}, {false, "Work VPN"}},
      {"VPN over nothing known", {kGlobal, {kWireGuard}}, {false, "wg"}},
      {"name from a non-UTF-8 SSID falls back to the UUID", {kGlobal, {{"802-11-wireless", "", "u-1", {2}, "\xff"}}},
       {true, "u-1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadByNetworkManager(c.view, {}), c.expected) << c.name;
}

// Rules are tried in order, and the first whose text equals the VPN's or the underlying link's
// name, SSID bytes or UUID sets the mode. UUIDs compare without letter case, names with it. No
// rule applies when there is no connection or the state is below connected-site.
TEST(ReadByNetworkManager, TheFirstMatchingRuleWinsOverTheType) {
  struct Case {
    const char* name;
    std::vector<AutoRule> rules;
    NmNetworkView view;
    bool lan;
  } cases[] = {
      {"SSID, raw bytes", {{kModem, "home\xff"}}, {kGlobal, {kHomeWifi}}, false},
      {"name", {{kModem, "Home"}}, {kGlobal, {kHomeWifi}}, false},
      {"UUID, any letter case", {{kModem, "33333333-AAAA-4BBB-8CCC-000000000003"}}, {kGlobal, {kHomeWifi}}, false},
      {"a name's letter case counts", {{kModem, "home"}}, {kGlobal, {kHomeWifi}}, true},
      {"LAN for a modem", {{kLan, "Carrier"}}, {kGlobal, {kGsm}}, true},
      {"first of two matches", {{kLan, "Home"}, {kModem, "home\xff"}}, {kGlobal, {kHomeWifi}}, true},
      {"rules for other networks", {{kModem, "Office"}, {kLan, "Carrier"}}, {kGlobal, {kHomeWifi}}, true},
      {"the VPN itself", {{kModem, "Work VPN"}}, {kGlobal, {kVpn, kWifi}}, false},
      {"what the VPN runs over", {{kModem, "office-ap"}}, {kGlobal, {kVpn, kWifi}}, false},
      {"no rule applies without a connection", {{kLan, ""}}, {kGlobal, {}}, false},
      {"nor below connected-site", {{kLan, "Carrier"}}, {40, {kGsm}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadByNetworkManager(c.view, c.rules).lan, c.lan) << c.name;
}

// Only a running link that is not loopback, PPP or mobile broadband counts as LAN, and with no
// default route the reading is not LAN. The RouteLink fields are name, running, loopback, ppp and
// mobile broadband, in that order.
TEST(ReadByKernel, ARunningBroadcastLinkOnTheDefaultRoute) {
  struct Case {
    const char* name;
    std::optional<sys::RouteLink> link;
    bool lan;
  } cases[] = {
      {"no default route", std::nullopt, false},
      {"ethernet, running", sys::RouteLink{"eth0", true, false, false, false}, true},
      {"no carrier", sys::RouteLink{"eth0", false, false, false, false}, false},
      {"loopback", sys::RouteLink{"lo", true, true, false, false}, false},
      {"ppp", sys::RouteLink{"ppp0", true, false, true, false}, false},
      {"mobile broadband", sys::RouteLink{"wwan0", true, false, false, true}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadByKernel(c.link).lan, c.lan) << c.name;
}

TEST(ReadNetwork, NetworkManagerFirstWithTheRulesOfBridgeIni) {
  test::CoreFixture m;
  // bridge.ini is looked up under XDG_CONFIG_HOME, so this points it into the fixture's folder.
  setenv("XDG_CONFIG_HOME", (m.dir / "config").c_str(), 1);  // where bridge.ini is looked for
  m.network.route.reset();
  // NetworkManager starts unreachable in the fixture, so the kernel route answers. Without a route
  // there is no LAN and no name; with eth0, the interface name becomes the name.
  EXPECT_EQ(ReadNetwork(m.platform), (NetworkReading{false, ""})) << "no NetworkManager: the kernel";
  m.network.route = sys::RouteLink{"eth0", true, false, false, false};
  EXPECT_EQ(ReadNetwork(m.platform), (NetworkReading{true, "eth0"}));

  m.network_manager.unreachable.reset();
  m.network_manager.view = {kGlobal, {kHomeWifi}};
  EXPECT_EQ(ReadNetwork(m.platform), (NetworkReading{true, "Home"}));
  test::WriteFile(m.dir / "config/kestrum/bridge.ini", "[Auto]\nRule1=MODEM Home\n");
  // Settings are cached, so the new rule is seen only after the file is read again.
  m.settings.Reread(IniFile::kBridge);  // as the follower's next decision does
  EXPECT_EQ(ReadNetwork(m.platform), (NetworkReading{false, "Home"}));
  m.network_manager.view = {kGlobal, {kGsm}};
  // The kernel route is still a running eth0, so a non-LAN answer shows the kernel is not
  // consulted once NetworkManager replies.
  EXPECT_EQ(ReadNetwork(m.platform), (NetworkReading{false, "Carrier"})) << "the kernel is not asked";
}

}  // namespace
}  // namespace kestrum::core
