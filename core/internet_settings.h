#pragma once
// The connection mode and proxy configuration in the current user's Internet Settings.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform.h"
#include "store/hive_tree.h"

namespace kestrum::core {

using ConnectionMode = std::int32_t;
inline constexpr ConnectionMode kLan = 0;
inline constexpr ConnectionMode kModem = 1;

using sys::kInternetSettingsKey;

// EnableAutodial as a 4-byte little-endian integer. A missing value reads as 0
// (LAN); a shorter one fills only the low-order bytes.
ConnectionMode ReadConnectionMode(const Platform& platform);

// Writes EnableAutodial as 4 bytes of REG_BINARY.
void WriteConnectionMode(const Platform& platform, ConnectionMode mode);

// Composes ProxyServer, ProxyOverride and ProxyEnable from a profile section of
// the settings file and writes all three. A server or bypass list too long for its key
// is left out rather than cut into another endpoint; the result holds a message naming
// each such key, for the caller to show once the hive is let go.
[[nodiscard]] std::vector<std::string> ApplyProxyProfile(const Platform& platform, std::string_view section);

}  // namespace kestrum::core
