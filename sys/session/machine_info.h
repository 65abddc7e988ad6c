#pragma once
// Identity of the machine and its user.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kestrum::sys {

class MachineInfo {
 public:
  virtual ~MachineInfo() = default;
  // Login name of the effective user, or empty.
  virtual std::string UserName() = 0;
  // Hardware address of the first non-loopback interface (interface-index order).
  virtual std::optional<std::array<std::uint8_t, 6>> AdapterAddress() = 0;
};

class LinuxMachineInfo : public MachineInfo {
 public:
  std::string UserName() override;
  std::optional<std::array<std::uint8_t, 6>> AdapterAddress() override;
};

}  // namespace kestrum::sys
