#pragma once
// Whether the machine is on a LAN at this moment, with its name and address for display.

#include <string>

#include "core/network/lan_presence.h"
#include "core/platform.h"

namespace kestrum::core {

inline constexpr int kProbeFound = 0;
inline constexpr int kProbeNoSocketLayer = -1;
inline constexpr int kProbeNoTcp = -2;
inline constexpr int kProbeNoAddress = -3;

// 0: a LAN is present by network (ReadNetwork, asked by the caller before it locks the
// hive, so that a bus call never holds up another switch); -3: none is. In both cases
// host_name is set, and address (dotted IPv4 text) when the machine has an address other
// than loopback. -1 and -2: neither is touched. host_name never exceeds 63 bytes. The
// host name is only shown: on Linux it always resolves, so it says nothing about the network.
int ProbeNetworkPresence(const Platform& platform, const NetworkReading& network, std::string& host_name,
                         std::string& address);

}  // namespace kestrum::core
