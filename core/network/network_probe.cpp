/*
 * Starts the socket layer, checks that a TCP socket can be opened, fills in the host name and the
 * first address, then shuts the layer down. The LAN verdict comes from the reading the caller
 * passes in, not from these socket checks.
 */
#include "core/network/network_probe.h"

#include "sys/net/network.h"
#include "sys/text/text.h"

namespace kestrum::core {

namespace {

constexpr std::size_t kHostNameLimit = 63;

std::string DottedDecimal(const std::array<std::uint8_t, 4>& a) {
  return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." + std::to_string(a[3]);
}

}  // namespace

int ProbeNetworkPresence(const Platform& platform, const NetworkReading& network, std::string& host_name,
                         std::string& address) {
  sys::NetworkStack& stack = platform.network;
  if (!stack.Startup()) return kProbeNoSocketLayer;
  if (!stack.CanOpenTcpSocket()) {
    // Cleanup is paired with every successful Startup, here and on the path below.
    stack.Cleanup();
    return kProbeNoTcp;
  }
  host_name = std::string(sys::CutUtf8(stack.HostName(), kHostNameLimit));
  if (const auto first = stack.FirstAddress()) address = DottedDecimal(*first);
  stack.Cleanup();
  return network.lan ? kProbeFound : kProbeNoAddress;
}

}  // namespace kestrum::core
