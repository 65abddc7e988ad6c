#include "sys/devices/power.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <initializer_list>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "sys/text/text.h"

// How the kernel's power supplies become the status record:
//
//   ac_line_status        1 when a Mains or USB supply is online; 0 when there are
//                         such supplies and all are offline; otherwise (none, or
//                         their state unreadable) 0 when a battery is discharging,
//                         1 when one is charging, full or not charging; else 255.
//   battery_flag          128 without a system battery, 255 when the first battery's
//                         status cannot be read; else the level of its capacity
//                         (1 high above 66%, 2 low below 33%, 4 critical below 5%,
//                         0 in between or unknown) plus 8 while it charges.
//   battery_life_percent  capacity of the first battery (0..100), else 255.
//
// Supplies of scope "Device" (mice, keyboards, pens) and batteries reported as not
// present are not the machine's own. No supply at all is a desktop on mains.

namespace kestrum::sys {

namespace {

// First line of a sysfs attribute, trimmed; nothing when it cannot be read.
std::optional<std::string> ReadAttribute(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return std::string(TrimControl(line));
}

std::optional<int> ReadNumber(const std::filesystem::path& path) {
  const std::optional<std::string> text = ReadAttribute(path);
  if (!text) return std::nullopt;
  int value = 0;
  const char* end = text->data() + text->size();
  const auto [ptr, ec] = std::from_chars(text->data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

bool IsMainsType(const std::string& type) { return type == "Mains" || type.starts_with("USB"); }

struct Battery {
  std::optional<std::string> status;
  std::optional<int> capacity;
};

std::uint8_t LevelFlag(std::optional<int> capacity) {
  if (!capacity) return 0;
  if (*capacity < 5) return kBatteryCritical;
  if (*capacity < 33) return kBatteryLow;
  if (*capacity > 66) return kBatteryHigh;
  return 0;
}

}  // namespace

SysfsPowerSource::SysfsPowerSource(std::filesystem::path root) : root_(std::move(root)) {}

std::optional<PowerStatus> SysfsPowerSource::Query() {
  std::error_code ec;
  std::vector<std::filesystem::path> supplies;
  std::filesystem::directory_iterator it(root_, ec);
  if (ec == std::errc::no_such_file_or_directory) return PowerStatus{kOnMains, kNoSystemBattery, kPowerUnknown};
  if (ec) return std::nullopt;
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) supplies.push_back(it->path());
  if (ec) return std::nullopt;
  // BAT0 before BAT1: "the first battery" must not depend on directory order.
  std::sort(supplies.begin(), supplies.end());

  bool any_mains = false;
  bool mains_online = false;
  bool mains_undetermined = false;
  std::vector<Battery> batteries;
  for (const std::filesystem::path& supply : supplies) {
    const std::optional<std::string> type = ReadAttribute(supply / "type");
    if (!type || ReadAttribute(supply / "scope") == "Device") continue;
    if (IsMainsType(*type)) {
      any_mains = true;
      const std::optional<int> online = ReadNumber(supply / "online");
      if (!online) mains_undetermined = true;
      else if (*online == 1) mains_online = true;
    } else if (*type == "Battery" && ReadAttribute(supply / "present") != "0") {
      batteries.push_back({ReadAttribute(supply / "status"), ReadNumber(supply / "capacity")});
    }
  }
  if (!any_mains && batteries.empty()) return PowerStatus{kOnMains, kNoSystemBattery, kPowerUnknown};

  PowerStatus status;
  const auto battery_says = [&](std::initializer_list<const char*> states) {
    return std::any_of(batteries.begin(), batteries.end(), [&](const Battery& b) {
      return b.status && std::find(states.begin(), states.end(), *b.status) != states.end();
    });
  };
  if (mains_online) status.ac_line_status = kOnMains;
  else if (any_mains && !mains_undetermined) status.ac_line_status = kOnBattery;
  else if (battery_says({"Discharging"})) status.ac_line_status = kOnBattery;
  else if (battery_says({"Charging", "Full", "Not charging"})) status.ac_line_status = kOnMains;

  if (batteries.empty()) {
    status.battery_flag = kNoSystemBattery;
  } else {
    const Battery& first = batteries.front();
    if (first.status) {
      status.battery_flag = LevelFlag(first.capacity);
      if (*first.status == "Charging") status.battery_flag |= kBatteryCharging;
    }
    if (first.capacity && *first.capacity >= 0) {
      status.battery_life_percent = static_cast<std::uint8_t>(std::min(*first.capacity, 100));
    }
  }
  return status;
}

}  // namespace kestrum::sys
