#pragma once
// NetworkManager over the system bus through GIO's D-Bus client. Built into the
// module libkestrum-nm.so only, so that the program itself never links GIO.

#include <memory>

#include "sys/nm/network_manager.h"

namespace kestrum::sys {

// A service with its own connection to the system bus, made on the first call.
// NetworkManager is only asked when it already owns its bus name: the bus is never
// asked to start it.
std::unique_ptr<NetworkManager> CreateGDBusNetworkManager();

}  // namespace kestrum::sys
