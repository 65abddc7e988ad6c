/*
 * Gives the effective user's login name, and the hardware address of the first interface, in index
 * order, that reports a non-zero one. It queries each interface with SIOCGIFHWADDR through a
 * throwaway datagram socket.
 */
#include "sys/session/machine_info.h"

#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "sys/session/user_account.h"

namespace kestrum::sys {

std::string LinuxMachineInfo::UserName() {
  const auto account = EffectiveUserAccount();
  // Empty when the account cannot be looked up.
  return account ? account->name : std::string();
}

std::optional<std::array<std::uint8_t, 6>> LinuxMachineInfo::AdapterAddress() {
  struct if_nameindex* list = if_nameindex();
  if (list == nullptr) return std::nullopt;
  // The names are copied out because the list is freed before the interfaces are queried.
  std::vector<std::pair<unsigned, std::string>> interfaces;
  // The list ends with an entry whose index is zero.
  for (const struct if_nameindex* i = list; i->if_index != 0 && i->if_name != nullptr; ++i) {
    interfaces.emplace_back(i->if_index, i->if_name);
  }
  if_freenameindex(list);
  // Pairs sort by index first, which gives the interface-index order the header promises.
  std::sort(interfaces.begin(), interfaces.end());

  // The socket only carries the ioctl requests; no data is sent on it.
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  std::optional<std::array<std::uint8_t, 6>> address;
  for (const auto& [index, name] : interfaces) {
    // A name needs room for its terminator in ifr_name, so names of IFNAMSIZ bytes or more are
    // skipped. The memcpy below copies the terminator as well.
    if (name == "lo" || name.size() >= IFNAMSIZ) continue;
    ifreq request{};
    std::memcpy(request.ifr_name, name.c_str(), name.size() + 1);
    // Interfaces whose query fails, and loopback-type links under other names, are skipped.
    if (ioctl(fd, SIOCGIFHWADDR, &request) != 0 || request.ifr_hwaddr.sa_family == ARPHRD_LOOPBACK) continue;
    std::array<std::uint8_t, 6> bytes{};
    std::memcpy(bytes.data(), request.ifr_hwaddr.sa_data, bytes.size());
    // Tunnels and other links without a hardware address report zeros.
    if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; })) continue;
    address = bytes;
    break;
  }
  close(fd);
  // nullopt when no interface qualifies.
  return address;
}

}  // namespace kestrum::sys
