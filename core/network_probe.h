#pragma once
// Whether the machine has an IP address at this moment.

#include <string>

#include "sys/network.h"

namespace kestrum::core {

inline constexpr int kProbeFound = 0;
inline constexpr int kProbeNoSocketLayer = -1;
inline constexpr int kProbeNoTcp = -2;
inline constexpr int kProbeNoAddress = -3;

// Resolves the machine's own host name. 0: host_name and address (dotted
// IPv4 text, the first address) are set; -3: only host_name is set; -1 and -2:
// neither is touched. host_name never exceeds 63 bytes.
int ProbeNetworkPresence(sys::NetworkStack& network, std::string& host_name, std::string& address);

}  // namespace kestrum::core
