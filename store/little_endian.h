#pragma once
// 32-bit numbers as the hive stores them: four bytes, the least significant first,
// whatever the byte order of the machine.

#include <cstdint>
#include <string>

namespace kestrum::sys {

inline std::string EncodeLe32(std::uint32_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF), static_cast<char>(value >> 16 & 0xFF),
          static_cast<char>(value >> 24 & 0xFF)};
}

// The number in the four bytes at bytes.
inline std::uint32_t DecodeLe32(const void* bytes) {
  const auto* b = static_cast<const unsigned char*>(bytes);
  return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
}

}  // namespace kestrum::sys
