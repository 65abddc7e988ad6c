#include "core/network_probe.h"

#include "sys/text.h"

namespace kestrum::core {

namespace {

constexpr std::size_t kHostNameLimit = 63;

std::string DottedDecimal(const std::array<std::uint8_t, 4>& a) {
  return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." + std::to_string(a[3]);
}

}  // namespace

int ProbeNetworkPresence(sys::NetworkStack& network, std::string& host_name, std::string& address) {
  if (!network.Startup()) return kProbeNoSocketLayer;
  if (!network.CanOpenTcpSocket()) {
    network.Cleanup();
    return kProbeNoTcp;
  }
  // An unreadable host name is handed back empty; resolving "" then finds nothing.
  const std::string name(sys::CutUtf8(network.HostName(), kHostNameLimit));
  const auto first = name.empty() ? std::nullopt : network.ResolveFirstIPv4(name);
  host_name = name;
  int result = kProbeNoAddress;
  if (first) {
    address = DottedDecimal(*first);
    result = kProbeFound;
  }
  network.Cleanup();
  return result;
}

}  // namespace kestrum::core
