#pragma once
// The socket layer and the kernel's view of the network, as the network probe uses them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kestrum::sys {

// The interface that holds the default route, as the kernel describes it.
struct RouteLink {
  std::string interface;
  bool running = false;         // IFF_RUNNING: up with a carrier
  bool loopback = false;        // IFF_LOOPBACK
  bool point_to_point = false;  // IFF_POINTOPOINT: PPP, tunnels
  bool wwan = false;            // a mobile broadband device (DEVTYPE=wwan)
};

class NetworkStack {
 public:
  virtual ~NetworkStack() = default;
  // False when the socket layer cannot be used at all.
  virtual bool Startup() = 0;
  virtual void Cleanup() = 0;
  // Opens a TCP socket and closes it again; false when none can be opened.
  virtual bool CanOpenTcpSocket() = 0;
  // The machine's own host name, or empty when it cannot be read.
  virtual std::string HostName() = 0;
  // The first IPv4 address of an interface other than loopback, in interface order.
  virtual std::optional<std::array<std::uint8_t, 4>> FirstAddress() = 0;
  // The interface of the default route, or none when there is no default route.
  virtual std::optional<RouteLink> DefaultRouteLink() = 0;
};

class PosixNetworkStack : public NetworkStack {
 public:
  bool Startup() override;
  void Cleanup() override;
  bool CanOpenTcpSocket() override;
  std::string HostName() override;
  std::optional<std::array<std::uint8_t, 4>> FirstAddress() override;
  std::optional<RouteLink> DefaultRouteLink() override;
};

}  // namespace kestrum::sys
