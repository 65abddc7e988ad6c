/*
 * Starts the socket layer and requires that a TCP socket can be opened. It then fills in the host
 * name and the first address, and asks ReadNetwork for the LAN verdict before cleaning up.
 */
#include "core/network_probe.h"

#include "core/lan_presence.h"
#include "sys/network.h"
#include "sys/text.h"

namespace kestrum::core {

namespace {

constexpr std::size_t kHostNameLimit = 63;

std::string DottedDecimal(const std::array<std::uint8_t, 4>& a) {
  return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." + std::to_string(a[3]);
}

}  // namespace

int ProbeNetworkPresence(const Platform& platform, std::string& host_name, std::string& address) {
  sys::NetworkStack& network = platform.network;
  if (!network.Startup()) return kProbeNoSocketLayer;
  if (!network.CanOpenTcpSocket()) {
    network.Cleanup();
    return kProbeNoTcp;
  }
  host_name = std::string(sys::CutUtf8(network.HostName(), kHostNameLimit));
  if (const auto first = network.FirstAddress()) address = DottedDecimal(*first);
  // ReadNetwork runs between Startup and Cleanup, so its NetworkManager query happens while the
  // socket layer is still open.
  const int result = ReadNetwork(platform).lan ? kProbeFound : kProbeNoAddress;
  network.Cleanup();
  return result;
}

}  // namespace kestrum::core
