#pragma once
// The machine's power status.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kestrum::sys {

// Any field of the status that cannot be read.
inline constexpr std::uint8_t kPowerUnknown = 255;

// ac_line_status
inline constexpr std::uint8_t kOnBattery = 0;
inline constexpr std::uint8_t kOnMains = 1;

// battery_flag: a level (0 between low and high) plus the value 8, kBatteryCharging, while
// the battery charges; or kNoSystemBattery alone.
inline constexpr std::uint8_t kBatteryHigh = 1;
inline constexpr std::uint8_t kBatteryLow = 2;
inline constexpr std::uint8_t kBatteryCritical = 4;
inline constexpr std::uint8_t kBatteryCharging = 8;
inline constexpr std::uint8_t kNoSystemBattery = 128;

struct PowerStatus {
  std::uint8_t ac_line_status = kPowerUnknown;        // kOnBattery, kOnMains or kPowerUnknown
  std::uint8_t battery_flag = kPowerUnknown;          // the flags above, or kPowerUnknown
  std::uint8_t battery_life_percent = kPowerUnknown;  // 0..100, or kPowerUnknown
};

class PowerSource {
 public:
  virtual ~PowerSource() = default;
  // The current status, or nothing when it cannot be read.
  virtual std::optional<PowerStatus> Query() = 0;
};

// Reads /sys/class/power_supply (or another root, for tests).
class SysfsPowerSource : public PowerSource {
 public:
  explicit SysfsPowerSource(std::filesystem::path root = "/sys/class/power_supply");
  std::optional<PowerStatus> Query() override;

 private:
  std::filesystem::path root_;
};

}  // namespace kestrum::sys
