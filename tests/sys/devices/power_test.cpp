/*
 * Lays out fake power-supply trees in a temporary folder and checks what SysfsPowerSource::Query
 * reports for them. MakeRoot writes each Supply's attributes into a device folder and links it
 * from the class folder that the source reads. Results and expectations both pass through
 * Describe, so one string comparison covers all three PowerStatus fields and an empty result.
 * Further tests cover a root that is missing or not a folder, and the machine's own supplies.
 */
#include "sys/devices/power.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kestrum::sys {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

// An attribute value that cannot be read: the attribute is made a directory
// (file modes do not stop root, who may run the tests).
constexpr const char* kUnreadable = "<unreadable>";

// A supply's folder name and its attribute files by name; the value kUnreadable makes a folder in
// place of the file.
struct Supply {
  std::string name;
  std::map<std::string, std::string> attributes;
};

struct PowerCase {
  std::string what;
  std::vector<Supply> supplies;
  PowerStatus expected;
};

const Supply kMainsOnline{"AC", {{"type", "Mains"}, {"online", "1"}}};
const Supply kMainsOffline{"AC", {{"type", "Mains"}, {"online", "0"}}};

// A present, System-scope battery; an empty status or capacity leaves that file out, as the
// "missing" cases need.
Supply Battery(const std::string& status, const std::string& capacity, const std::string& name = "BAT0") {
  Supply battery{name, {{"type", "Battery"}, {"scope", "System"}, {"present", "1"}}};
  if (!status.empty()) battery.attributes["status"] = status;
  if (!capacity.empty()) battery.attributes["capacity"] = capacity;
  return battery;
}

// Lays the supplies out as the kernel does: the class folder holds links to device folders.
void MakeRoot(const fs::path& root, const std::vector<Supply>& supplies) {
  fs::create_directories(root);
  for (const Supply& supply : supplies) {
    // Device folders sit under the root's parent, so the class folder itself holds only links.
    const fs::path device = root.parent_path() / "devices" / supply.name;
    fs::create_directories(device);
    for (const auto& [name, value] : supply.attributes) {
      if (value == kUnreadable) fs::create_directories(device / name);
      else WriteFile(device / name, value + "\n");
    }
    // Query sees the attributes only by following these links.
    fs::create_directory_symlink(device, root / supply.name);
  }
}

// Shared text form: a failed case prints all three fields, or "nothing" for an empty optional.
std::string Describe(const std::optional<PowerStatus>& status) {
  if (!status) return "nothing";
  return "AC " + std::to_string(status->ac_line_status) + ", flag " + std::to_string(status->battery_flag) +
         ", percent " + std::to_string(status->battery_life_percent);
}

TEST(SysfsPowerSourceTest, StatusFromSupplies) {
  const Supply mouse{"hidpp_battery_0",
                     {{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}, {"capacity", "10"}}};
  const Supply usb_online{"ucsi-source-psy-USBC000:001", {{"type", "USB"}, {"online", "1"}}};
  const Supply usb_offline{"ucsi-source-psy-USBC000:001", {{"type", "USB"}, {"online", "0"}}};
  const Supply mains_unreadable{"AC", {{"type", "Mains"}, {"online", kUnreadable}}};
  Supply absent = Battery("Unknown", "0");
  // Overrides Battery's "1"; the empty-bay case expects the same result as having no battery at
  // all.
  absent.attributes["present"] = "0";

  // Each expectation is ac_line_status, battery_flag, battery_life_percent. The cases set out the
  // rules. Device-scope batteries and absent ones are ignored. Any online external supply, USB
  // included, gives AC 1. Without a readable online state, AC follows the battery status. A
  // capacity over 100 is cut to 100. In the last case BAT1 is laid out first, yet BAT0's 30% is
  // reported, so batteries are taken by name.
  const std::vector<PowerCase> cases = {
      {"no supplies: a desktop on mains", {}, {1, 128, 255}},
      {"mains online, battery discharging 55%", {kMainsOnline, Battery("Discharging", "55")}, {1, 0, 55}},
      {"mains offline, battery discharging 20%", {kMainsOffline, Battery("Discharging", "20")}, {0, 2, 20}},
      {"battery charging, high", {kMainsOnline, Battery("Charging", "80")}, {1, 9, 80}},
      {"battery charging, middle", {kMainsOnline, Battery("Charging", "50")}, {1, 8, 50}},
      {"battery only, full", {Battery("Full", "100")}, {1, 1, 100}},
      {"battery only, not charging", {Battery("Not charging", "60")}, {1, 0, 60}},
      {"battery only, discharging, critical", {Battery("Discharging", "3")}, {0, 4, 3}},
      {"battery only, status unknown", {Battery("Unknown", "50")}, {255, 0, 50}},
      {"mouse battery only", {mouse}, {1, 128, 255}},
      {"mouse battery beside mains", {kMainsOnline, mouse}, {1, 128, 255}},
      {"mouse battery beside the system battery",
       {mouse, kMainsOffline, Battery("Discharging", "70")},
       {0, 1, 70}},
      {"empty battery bay", {kMainsOnline, absent}, {1, 128, 255}},
      {"mains only", {kMainsOnline}, {1, 128, 255}},
      {"USB-C supply online, mains offline", {kMainsOffline, usb_online, Battery("Charging", "40")}, {1, 8, 40}},
      {"every external supply offline", {kMainsOffline, usb_offline, Battery("Discharging", "40")}, {0, 0, 40}},
      {"mains state unreadable, battery discharging", {mains_unreadable, Battery("Discharging", "40")}, {0, 0, 40}},
      {"mains state unreadable, battery state unknown", {mains_unreadable, Battery("Unknown", "40")}, {255, 0, 40}},
      {"capacity unreadable", {kMainsOffline, Battery("Discharging", kUnreadable)}, {0, 0, 255}},
      {"capacity not a number", {kMainsOffline, Battery("Discharging", "high")}, {0, 0, 255}},
      {"capacity missing", {kMainsOffline, Battery("Discharging", "")}, {0, 0, 255}},
      {"capacity over 100", {kMainsOnline, Battery("Full", "104")}, {1, 1, 100}},
      {"status unreadable", {kMainsOnline, Battery(kUnreadable, "40")}, {1, 255, 40}},
      {"status missing", {kMainsOnline, Battery("", "40")}, {1, 255, 40}},
      {"two batteries: the first by name counts",
       {Battery("Charging", "90", "BAT1"), Battery("Discharging", "30", "BAT0")},
       {0, 2, 30}},
  };
  for (const PowerCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder per case keeps one case's AC and BAT0 links out of the next.
    TempDir dir;
    const fs::path root = dir / "power_supply";
    MakeRoot(root, c.supplies);
    const std::optional<PowerStatus> status = SysfsPowerSource(root).Query();
    // c.expected becomes an engaged optional, so an empty result fails as "nothing".
    EXPECT_EQ(Describe(status), Describe(c.expected));
  }
}

TEST(SysfsPowerSourceTest, RootThatCannotBeListed) {
  TempDir dir;
  EXPECT_EQ(Describe(SysfsPowerSource(dir / "missing").Query()), Describe(PowerStatus{1, 128, 255}))
      << "a machine without the class folder has no supplies";
  WriteFile(dir / "file", "not a folder");
  // Unlike a missing folder, a regular file at the root gives no value at all.
  EXPECT_FALSE(SysfsPowerSource(dir / "file").Query().has_value());
}

TEST(SysfsPowerSourceTest, ThisMachine) {
  // Whatever the machine has, the values stay in their documented ranges.
  const std::optional<PowerStatus> status = SysfsPowerSource().Query();
  ASSERT_TRUE(status.has_value());
  // 255 is accepted beside the normal ranges, as the unknown cases above produce it.
  EXPECT_TRUE(status->ac_line_status <= 1 || status->ac_line_status == 255);
  EXPECT_TRUE(status->battery_life_percent <= 100 || status->battery_life_percent == 255);
}

}  // namespace
}  // namespace kestrum::sys
