#pragma once
// The machine's power status.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kestrum::sys {

struct PowerStatus {
  std::uint8_t ac_line_status = 255;        // 0 on battery, 1 on mains, 255 unknown
  std::uint8_t battery_flag = 255;          // 128 no battery, bit 8 charging, 255 unknown
  std::uint8_t battery_life_percent = 255;  // 0..100, 255 unknown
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
