#include "core/settings/bridge_settings.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace kestrum::core {
namespace {

bool Same(const BridgeSettings& a, const BridgeSettings& b) {
  return a.gnome == b.gnome && a.kde == b.kde && a.environment == b.environment && a.mirror == b.mirror &&
         a.vpn == b.vpn && a.dial_on_modem == b.dial_on_modem;
}

TEST(ReadBridgeSettings, MissingFileGivesTheDefaults) {
  test::TempDir dir;
  const BridgeSettings read = ReadBridgeSettings((dir / "bridge.ini").string());
  EXPECT_TRUE(Same(read, BridgeSettings{}));
  EXPECT_TRUE(read.gnome && read.kde && read.environment && read.mirror);
  EXPECT_FALSE(read.vpn || read.dial_on_modem);
  EXPECT_FALSE(std::filesystem::exists(dir / "bridge.ini")) << "reading creates nothing";
}

TEST(ReadBridgeSettings, OnlyZeroAndOneOverrideADefault) {
  test::TempDir dir;
  const auto path = dir / "bridge.ini";
  test::WriteFile(path,
                  "[Desktop]\nGNOME=0\nKDE=yes\nEnvironment= 0 \n"
                  "[networkmanager]\nmirror=0\nVPN=1\nDialOnModem=2\n");
  const BridgeSettings read = ReadBridgeSettings(path.string());
  EXPECT_FALSE(read.gnome);
  EXPECT_TRUE(read.kde) << "an unknown value keeps the default";
  EXPECT_FALSE(read.environment) << "blanks around a value are ignored";
  EXPECT_FALSE(read.mirror) << "section and key names ignore letter case";
  EXPECT_TRUE(read.vpn);
  EXPECT_FALSE(read.dial_on_modem);
}

TEST(ReadBridgeSettings, AutoRulesInOrderUpToTheFirstGap) {
  test::TempDir dir;
  const auto path = dir / "bridge.ini";
  test::WriteFile(path,
                  "[Auto]\nRule1=MODEM Home WiFi\nRule2=lan 0f6e2b1c-8d2a-4f3e-9a55-1c0de0000001\n"
                  "Rule3=OFFICE eth0\nRule4=LAN\nRule5=\"LAN  spaced \"\nRule7=LAN after the gap\n");
  const std::vector<AutoRule> expected = {
      {kModem, "Home WiFi"},
      {kLan, "0f6e2b1c-8d2a-4f3e-9a55-1c0de0000001"},
      {kLan, " spaced "},  // quotes keep the blanks; the first blank separates
  };
  EXPECT_EQ(ReadBridgeSettings(path.string()).auto_rules, expected)
      << "an unknown mode word or a rule without a network is skipped; Rule7 is past the gap";
  EXPECT_TRUE(ReadBridgeSettings((dir / "none.ini").string()).auto_rules.empty());
}

}  // namespace
}  // namespace kestrum::core
