#pragma once
// The dial-up connections: their names, and which one is the default.

#include <string>
#include <string_view>
#include <vector>

#include "core/platform.h"

namespace kestrum::core {

// Mirrors NetworkManager's dial-up connections into the directory, empties names,
// then fills it with the connection names in enumeration order.
void ListDialUpConnections(const Platform& platform, std::vector<std::string>& names);

// The directory's names in enumeration order as the hive holds them, NetworkManager not
// asked: what a switch counts in under the hive's lock, once it has mirrored.
void ReadDialUpDirectory(const Platform& platform, std::vector<std::string>& names);

// The default connection's name, empty when there is none.
std::string GetDefaultConnection(const Platform& platform);

// Writes name, unchanged, as both Default and InternetProfile.
void SetDefaultConnection(const Platform& platform, std::string_view name);

}  // namespace kestrum::core
