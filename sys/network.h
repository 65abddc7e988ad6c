#pragma once
// The socket layer and the host-name resolver, as the network probe uses them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kestrum::sys {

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
  // The first IPv4 address the name resolves to.
  virtual std::optional<std::array<std::uint8_t, 4>> ResolveFirstIPv4(const std::string& host) = 0;
};

class PosixNetworkStack : public NetworkStack {
 public:
  bool Startup() override;
  void Cleanup() override;
  bool CanOpenTcpSocket() override;
  std::string HostName() override;
  std::optional<std::array<std::uint8_t, 4>> ResolveFirstIPv4(const std::string& host) override;
};

}  // namespace kestrum::sys
