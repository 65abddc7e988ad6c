#pragma once
// What the desktop targets are to hold, already decided and checked: every host, port
// and bypass item here may go into a setting or a file as it is.

#include <string>
#include <vector>

namespace kestrum::sys {

struct ProxyEndpoint {
  std::string host;  // an IPv6 address keeps its brackets (every target wants them); empty: none
  int port = 0;
  bool operator==(const ProxyEndpoint&) const = default;
};

struct DesktopProxyValues {
  bool manual = false;  // the targets use the servers below; otherwise no proxy
  ProxyEndpoint http, https, ftp, socks;
  // The hosts that go without a proxy, in each target's own terms.
  std::vector<std::string> gnome_bypass;
  std::vector<std::string> kde_bypass;
  std::vector<std::string> environment_bypass;
  bool operator==(const DesktopProxyValues&) const = default;
};

}  // namespace kestrum::sys
