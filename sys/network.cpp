/*
 * Implements the network probe's socket layer with plain POSIX calls. A TCP socket opened and
 * closed shows that sockets work, and gethostname supplies the host name. getaddrinfo, limited to
 * IPv4 stream results, supplies the first address a name resolves to.
 */
#include "sys/network.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sys/text.h"

namespace kestrum::sys {

namespace {

constexpr std::size_t kHostNameBuffer = 64;

}  // namespace

// POSIX sockets need no start-up or clean-up.
bool PosixNetworkStack::Startup() { return true; }

void PosixNetworkStack::Cleanup() {}

bool PosixNetworkStack::CanOpenTcpSocket() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return false;
  close(fd);
  return true;
}

std::string PosixNetworkStack::HostName() {
  char buffer[kHostNameBuffer] = {};
  // glibc reports a name of 64 bytes as too long but still copies it: keep the cut.
  if (gethostname(buffer, sizeof buffer) != 0 && errno != ENAMETOOLONG) return {};
  // The forced terminator means at most 63 bytes reach CutUtf8, even when the name filled the
  // whole buffer.
  buffer[kHostNameBuffer - 1] = '\0';
  return std::string(CutUtf8(buffer, kHostNameBuffer - 1));
}

std::optional<std::array<std::uint8_t, 4>> PosixNetworkStack::ResolveFirstIPv4(const std::string& host) {
  // A name with an embedded nul would be cut short by c_str, so it resolves to nothing instead.
  if (host.find('\0') != std::string::npos) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || result == nullptr) return std::nullopt;
  std::optional<std::array<std::uint8_t, 4>> address;
  // Only the first result is looked at; its four bytes stay in network order.
  if (result->ai_family == AF_INET && result->ai_addr != nullptr) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
    std::array<std::uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), &in->sin_addr, bytes.size());
    address = bytes;
  }
  // The list is freed whether or not an address was taken, once getaddrinfo has succeeded.
  freeaddrinfo(result);
  return address;
}

}  // namespace kestrum::sys
