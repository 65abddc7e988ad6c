#pragma once
// Reads single values out of a hive, and the names a key holds, for assertions.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/hive_file.h"
#include "store/hive_tree.h"

namespace kestrum::test {

// The value's text, or nothing when the key or value is missing.
std::optional<std::string> PeekString(sys::HiveFile& hive, const std::string& key, const std::string& name);
// The value's bytes (binary values of up to 1 KiB), or nothing when missing.
std::optional<std::vector<std::uint8_t>> PeekBinary(sys::HiveFile& hive, const std::string& key,
                                                    const std::string& name);
// EnableAutodial, or nothing when missing.
std::optional<std::int32_t> PeekMode(sys::HiveFile& hive);
// True when another writer could take the hive's lock now (a flock of this process's own
// on another descriptor waits for the holder as another process would).
bool HiveLockIsFree(const sys::HiveFile& hive);

// A key's value names in enumeration order, and its sub-keys' names in theirs.
std::vector<std::string> ValueNames(const sys::HiveKey& key);
std::vector<std::string> SubKeyNames(const sys::HiveKey& key);

inline constexpr const char* kInternetSettings = sys::kInternetSettingsKey;

}  // namespace kestrum::test
