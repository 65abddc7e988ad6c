#pragma once
// What the desktop's proxy settings must hold for the Internet Settings' proxy values,
// in each target's own terms. Every host, port and bypass pattern is checked here, so
// that nothing unchecked reaches a setting or a file.
//
// | ProxyServer entry          | meaning                                                  |
// |----------------------------|----------------------------------------------------------|
// | proto=host[:port]          | http, https, ftp or socks (letter case ignored); others  |
// |                            | (gopher included) are left out                           |
// | host[:port] without proto= | the same server for http, https and ftp                  |
// | host                       | DNS name, IPv4 address, or IPv6 address in brackets      |
// | port                       | 1-65535; missing: 80, for socks 1080                     |
// | scheme, "/"                | an "http://", "https://", "socks://" or "socks5://" in   |
// |                            | front and one "/" at the end are dropped                 |
// | user:password@host         | never used: no target may hold credentials               |
// | any unusable server        | left out; named in unusable while ProxyEnable is on,     |
// |                            | its password hidden                                      |
//
// | ProxyOverride entry | GNOME        | KDE          | environment  |
// |---------------------|--------------|--------------|--------------|
// | *.dom               | *.dom        | .dom         | .dom         |
// | 10.* / 10.1.*       | 10.0.0.0/8   | 10.0.0.0/8   | 10.0.0.0/8   |
// | host, address       | as it is     | as it is     | as it is     |
// | <local>             | left out     | <local>      | left out     |
// | anything else       | left out     | left out     | left out     |
//
// localhost, 127.0.0.0/8 and ::1 always lead every bypass list.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/desktop/desktop_proxy_values.h"

namespace kestrum::core {

// The proxy values of the Internet Settings, as the hive holds them.
struct ProxyValues {
  bool enable = false;        // ProxyEnable non-zero
  std::string server;         // ProxyServer
  std::string override_list;  // ProxyOverride
  bool operator==(const ProxyValues&) const = default;
};

struct ProxyPlan {
  // What the desktop targets are to hold; manual when ProxyEnable is non-zero and at
  // least one server is usable.
  sys::DesktopProxyValues desktop;
  std::vector<std::string> unusable;  // servers named that no target can use, for a message
  bool operator==(const ProxyPlan&) const = default;
};

// One server "[scheme://]host[:port][/]", or nullopt when the host or the port is
// not usable.
std::optional<sys::ProxyEndpoint> ParseProxyEndpoint(std::string_view text, int default_port);

ProxyPlan PlanProxy(const ProxyValues& values);

}  // namespace kestrum::core
