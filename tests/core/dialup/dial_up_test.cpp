/*
 * Checks how switching between modem and LAN modes dials and hangs up a NetworkManager connection.
 * On modem mode it dials the default dial-up entry, and only when bridge.ini opts in and the entry
 * is mirrored from NetworkManager. It keeps a record of the active connection it started, and on
 * LAN it takes down only that connection. A refusal from NetworkManager, or a busy device, is
 * reported through the message box and leaves no record.
 */
#include "core/dialup/dial_up.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/command_line.h"
#include "sys/text/profile.h"
#include "tests/support/fakes.h"
#include "tests/support/registry_peek.h"

namespace kestrum::core {
namespace {

using test::CoreFixture;
using Paths = std::vector<std::string>;

// The record holds the active path, the uuid and the name, and the name may contain spaces. Each
// bad input lacks a part or has an empty one: no uuid, no name, an empty path, or an empty uuid
// between two spaces. Each must parse to the empty record.
TEST(DialledConnection, RecordReadsBack) {
  const DialledConnection dialled{"/ActiveConnection/7", "u-1", "My ISP (2)"};
  EXPECT_EQ(ParseDialledConnection(FormatDialledConnection(dialled)), dialled);
  for (const char* bad : {"", "/a", "/a u", " u name", "/a  name"}) {
    EXPECT_EQ(ParseDialledConnection(bad), DialledConnection{}) << bad;
  }
}

// A hive whose default connection is the mirrored "Mobile" (or the hand-written
// "Hand"), and a NetworkManager that holds Mobile.
struct DialFixture : CoreFixture {
  // XDG_CONFIG_HOME points at the fixture's own folder, so the bridge.ini written below is the one
  // that is read. Leaving out the file turns dialling off.
  explicit DialFixture(const std::string& default_name = "Mobile", bool opt_in = true) {
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    WriteHive(test::HiveFileText()
                  .Key(test::kInternetSettings,
                       "\"EnableAutodial\"=hex:00,00,00,00\n\"ProxyEnable\"=hex:00,00,00,00\n\"ProxyServer\"=\"\"\n"
                       "\"ProxyOverride\"=\"\"\n")
                  .Key("RemoteAccess", "\"Default\"=\"" + default_name + "\"\n")
                  .Key("RemoteAccess\\Addresses",
                       "\"Hand\"=hex:00\n\"Mobile\"=\"nm:u-gsm\"\n\"Flets\"=\"nm:u-pppoe\"\n"));
    if (opt_in) test::WriteFile(dir / "config/kestrum/bridge.ini", "[NetworkManager]\nDialOnModem=1\n");
    network_manager.Add("Mobile", "u-gsm", "gsm");
    network_manager.Add("Flets", "u-pppoe", "pppoe");
  }
  // Reads the Active key of the Dialled section from the record file, giving "" when there is no
  // record.
  std::string Record() const { return sys::ReadProfileString("Dialled", "Active", "", 4096, DialledConnectionPath()); }
};

// The fake hands out /ActiveConnection/1 for the first activation, and that path is recorded with
// the uuid and the entry name. Each mode is called twice, which proves that a second call in the
// same mode does nothing.
TEST(FollowModeWithDialUp, ModemDialsOnceAndLanTakesDownWhatItStarted) {
  DialFixture f;
  FollowModeWithDialUp(f.platform, kModem);
  FollowModeWithDialUp(f.platform, kModem);  // already up: nothing more
  EXPECT_EQ(f.network_manager.activated, (Paths{"/Settings/u-gsm"}));
  EXPECT_EQ(f.Record(), "/ActiveConnection/1 u-gsm Mobile");

  FollowModeWithDialUp(f.platform, kLan);
  FollowModeWithDialUp(f.platform, kLan);
  EXPECT_EQ(f.network_manager.deactivated, (Paths{"/ActiveConnection/1"}));
  EXPECT_EQ(f.Record(), "");
  EXPECT_TRUE(f.messages.shown.empty());
}

TEST(FollowModeWithDialUp, NothingWithoutTheOptInOrForAHandWrittenDefault) {
  // Neither case may even list NetworkManager's connections. In the first, bridge.ini is missing.
  // In the second, the default "Hand" is hand-written (hex data, not an "nm:" uuid).
  for (const auto& [default_name, opt_in] : {std::pair{"Mobile", false}, std::pair{"Hand", true}}) {
    DialFixture f(default_name, opt_in);
    FollowModeWithDialUp(f.platform, kModem);
    FollowModeWithDialUp(f.platform, kLan);
    EXPECT_EQ(f.network_manager.list_calls, 0) << default_name;
    EXPECT_TRUE(f.network_manager.activated.empty());
    EXPECT_TRUE(f.network_manager.deactivated.empty());
    EXPECT_FALSE(std::filesystem::exists(DialledConnectionPath())) << "written only when dialling happened";
  }
}

// A gsm line that is already active at /ActiveConnection/40 counts as up, so modem does not dial.
// With no record of our own, LAN hangs nothing up.
TEST(FollowModeWithDialUp, ALineSomeoneElseStartedIsLeftAlone) {
  DialFixture f;
  f.network_manager.active.push_back({"/ActiveConnection/40", "/Settings/u-gsm", "u-gsm", {}});
  FollowModeWithDialUp(f.platform, kModem);
  EXPECT_TRUE(f.network_manager.activated.empty());
  FollowModeWithDialUp(f.platform, kLan);
  EXPECT_TRUE(f.network_manager.deactivated.empty());

  // Kestrum's line was taken down and brought up again by someone else: not ours any more.
  f.network_manager.active.clear();
  // Dials and records /ActiveConnection/1. The active list is then replaced by
  // /ActiveConnection/41, a path that no longer matches the record. LAN therefore leaves that line
  // up but still clears the record.
  FollowModeWithDialUp(f.platform, kModem);
  f.network_manager.active = {{"/ActiveConnection/41", "/Settings/u-gsm", "u-gsm", {}}};
  FollowModeWithDialUp(f.platform, kLan);
  EXPECT_TRUE(f.network_manager.deactivated.empty());
  EXPECT_EQ(f.Record(), "");
}

// The shown text joins the entry name with the failure message and, in brackets, the error name.
// No record is written for a dial that failed.
TEST(FollowModeWithDialUp, RefusalIsShownWithTheNameAndReason) {
  DialFixture f;
  f.network_manager.activate_failure =
      sys::NmFailure{"org.freedesktop.NetworkManager.PermissionDenied", "Not authorized to control networking."};
  FollowModeWithDialUp(f.platform, kModem);
  ASSERT_EQ(f.messages.shown.size(), 1u);
  EXPECT_EQ(f.messages.shown[0].caption, "Kestrum");
  EXPECT_EQ(f.messages.shown[0].text,
            "ﾀﾞｲｱﾙｱｯﾌﾟ接続 'Mobile' を開始できません。\n"
            "Not authorized to control networking. (org.freedesktop.NetworkManager.PermissionDenied)");
  EXPECT_EQ(f.Record(), "");
}

// Connection 1 is "Flets", the second one the fixture adds. Going by the case labels, an unnamed
// PPPoE connection refuses when any Ethernet device is busy but not when only Wi-Fi is. A named
// one refuses only when its own device is busy.
TEST(FollowModeWithDialUp, PppoeNeverTakesABusyDevice) {
  struct Case {
    const char* what;
    std::string interface_name;  // of the PPPoE connection
    sys::NmDevice busy;          // carrying another active connection
    bool dialled;
  } cases[] = {
      {"its own device busy", "eth0", {"eth0", 1}, false},
      {"another device busy", "eth0", {"eth1", 1}, true},
      {"no device named, an Ethernet device busy", "", {"eth1", 1}, false},
      {"no device named, only Wi-Fi busy", "", {"wlan0", 2}, true},
  };
  for (const Case& c : cases) {
    DialFixture f("Flets");
    f.network_manager.connections[1].interface_name = c.interface_name;
    f.network_manager.active.push_back({"/ActiveConnection/9", "/Settings/wired", "u-wired", {c.busy}});
    FollowModeWithDialUp(f.platform, kModem);
    EXPECT_EQ(f.network_manager.activated.size(), c.dialled ? 1u : 0u) << c.what;
    EXPECT_EQ(f.messages.shown.size(), c.dialled ? 0u : 1u) << c.what;
    // The refusal names the busy interface, for example "eth0" in the first case.
    if (!c.dialled && !f.messages.shown.empty()) {
      EXPECT_NE(f.messages.shown[0].text.find(c.busy.interface), std::string::npos) << c.what;
    }
  }
}

TEST(FollowModeWithDialUp, CommandLineSwitchDialsAndKeepsItsExitCode) {
  DialFixture f;
  f.network_manager.activate_failure = sys::NmFailure{"org.freedesktop.NetworkManager.PermissionDenied", "no"};
  // The exit code is 0 and not the callback's 9, even though the dial is refused. The attempt is
  // still made, and the refusal is shown once.
  EXPECT_EQ(RunEntry(f.platform, "-modem", [] { return 9; }), 0);
  EXPECT_EQ(f.network_manager.activated, (Paths{"/Settings/u-gsm"}));
  EXPECT_EQ(f.messages.shown.size(), 1u);
}

}  // namespace
}  // namespace kestrum::core
