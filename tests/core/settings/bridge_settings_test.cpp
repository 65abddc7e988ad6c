/*
 * Checks how bridge.ini under XDG_CONFIG_HOME is read into BridgeSettings: defaults when the file
 * is missing, flag overrides, and the ordered auto rules.
 */
#include "core/settings/bridge_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/settings/settings_files.h"
#include "tests/support/fakes.h"

namespace kestrum::core {
namespace {

// A core fixture whose bridge.ini lives in its own configuration folder.
struct BridgeFixture : test::CoreFixture {
  BridgeFixture() { setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1); }
  void WriteBridge(const std::string& text) const { test::WriteFile(BridgeSettingsPath(), text); }
};

// Compares every flag; auto_rules are left out and checked on their own.
bool Same(const BridgeSettings& a, const BridgeSettings& b) {
  return a.gnome == b.gnome && a.kde == b.kde && a.environment == b.environment && a.mirror == b.mirror &&
         a.vpn == b.vpn && a.dial_on_modem == b.dial_on_modem;
}

TEST(ReadBridgeSettings, MissingFileGivesTheDefaults) {
  BridgeFixture f;
  const BridgeSettings read = ReadBridgeSettings(f.settings);
  EXPECT_TRUE(Same(read, BridgeSettings{}));
  EXPECT_TRUE(read.gnome && read.kde && read.environment && read.mirror);
  EXPECT_FALSE(read.vpn || read.dial_on_modem);
  EXPECT_TRUE(read.auto_rules.empty());
  EXPECT_FALSE(std::filesystem::exists(BridgeSettingsPath())) << "reading creates nothing";
}

// Only a trimmed 0 or 1 changes a flag, so "yes" and "2" keep the defaults. Section and key names
// match regardless of letter case.
TEST(ReadBridgeSettings, OnlyZeroAndOneOverrideADefault) {
  BridgeFixture f;
  f.WriteBridge(
                  "[Desktop]\nGNOME=0\nKDE=yes\nEnvironment= 0 \n"
                  "[networkmanager]\nmirror=0\nVPN=1\nDialOnModem=2\n");
  const BridgeSettings read = ReadBridgeSettings(f.settings);
  EXPECT_FALSE(read.gnome);
  EXPECT_TRUE(read.kde) << "an unknown value keeps the default";
  EXPECT_FALSE(read.environment) << "blanks around a value are ignored";
  EXPECT_FALSE(read.mirror) << "section and key names ignore letter case";
  EXPECT_TRUE(read.vpn);
  EXPECT_FALSE(read.dial_on_modem);
}

// Rules are read from Rule1 upward and stop at the first missing number, here Rule6. A rule with
// an unknown mode word or no network text is skipped without ending the list. The mode word
// ignores case, and a surrounding pair of quotes is removed, so the blanks inside it are kept.
TEST(ReadBridgeSettings, AutoRulesInOrderUpToTheFirstGap) {
  BridgeFixture f;
  f.WriteBridge(
                  "[Auto]\nRule1=MODEM Home WiFi\nRule2=lan 0f6e2b1c-8d2a-4f3e-9a55-1c0de0000001\n"
                  "Rule3=OFFICE eth0\nRule4=LAN\nRule5=\"LAN  spaced \"\nRule7=LAN after the gap\n");
  const std::vector<AutoRule> expected = {
      {kModem, "Home WiFi"},
      {kLan, "0f6e2b1c-8d2a-4f3e-9a55-1c0de0000001"},
      {kLan, " spaced "},  // quotes keep the blanks; the first blank separates
  };
  EXPECT_EQ(ReadBridgeSettings(f.settings).auto_rules, expected)
      << "an unknown mode word or a rule without a network is skipped; Rule7 is past the gap";
}

}  // namespace
}  // namespace kestrum::core
