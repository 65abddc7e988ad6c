/*
 * Answers the network probe's questions from a POSIX system. A throwaway TCP socket shows whether
 * sockets work, gethostname gives the host name, and getifaddrs gives the first non-loopback IPv4
 * address. The two /proc route tables are read whole and passed to DefaultRouteInterface, and the
 * interface it names then gets its flags from SIOCGIFFLAGS and its device type from sysfs.
 */
#include "sys/net/network.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "sys/net/default_route.h"
#include "sys/text/text.h"

namespace kestrum::sys {

namespace {

constexpr std::size_t kHostNameBuffer = 64;

// A file that cannot be opened yields empty text, which the route scan reads as a table without
// routes.
std::string ReadWhole(const char* path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The udev device type the kernel names for the interface (e.g. "wwan"), or empty.
std::string DeviceType(const std::string& interface) {
  std::ifstream in("/sys/class/net/" + interface + "/uevent");
  for (std::string line; std::getline(in, line);) {
    // A prefix test; eight is the length of "DEVTYPE=".
    if (line.rfind("DEVTYPE=", 0) == 0) return line.substr(8);
  }
  return {};
}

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

std::optional<std::array<std::uint8_t, 4>> PosixNetworkStack::FirstAddress() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return std::nullopt;
  std::optional<std::array<std::uint8_t, 4>> address;
  for (const ifaddrs* a = list; a != nullptr && !address; a = a->ifa_next) {
    // Entries without an address, other families and loopback are passed over. The loop condition
    // ends the walk at the first match.
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK) != 0) continue;
    std::array<std::uint8_t, 4> bytes{};
    // sin_addr is in network byte order, so bytes[0] is the first number of the dotted address.
    std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, bytes.size());
    address = bytes;
  }
  freeifaddrs(list);
  return address;
}

std::optional<RouteLink> PosixNetworkStack::DefaultRouteLink() {
  const auto interface = DefaultRouteInterface(ReadWhole("/proc/net/route"), ReadWhole("/proc/net/ipv6_route"));
  // Names of IFNAMSIZ bytes or longer are refused so that the copy with its terminator fits
  // ifr_name. With IFNAMSIZ 16, a 15-byte name plus its nul fills it exactly.
  if (!interface || interface->size() >= IFNAMSIZ) return std::nullopt;
  RouteLink link;
  link.interface = *interface;
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // When no socket opens or the ioctl fails, the link is still returned, with its flags left
  // false.
  if (fd >= 0) {
    ifreq request{};
    std::memcpy(request.ifr_name, interface->c_str(), interface->size() + 1);
    if (ioctl(fd, SIOCGIFFLAGS, &request) == 0) {
      // ifr_flags is a short; going through unsigned short keeps a set top bit from sign-extending
      // into the upper bits.
      const unsigned flags = static_cast<unsigned short>(request.ifr_flags);
      link.running = (flags & IFF_RUNNING) != 0;
      link.loopback = (flags & IFF_LOOPBACK) != 0;
      link.point_to_point = (flags & IFF_POINTOPOINT) != 0;
    }
    close(fd);
  }
  link.wwan = DeviceType(*interface) == "wwan";
  return link;
}

}  // namespace kestrum::sys
