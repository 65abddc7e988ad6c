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

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum::sys {

// The proxy values of the Internet Settings, as the hive holds them.
struct ProxyValues {
  bool enable = false;        // ProxyEnable non-zero
  std::string server;         // ProxyServer
  std::string override_list;  // ProxyOverride
  bool operator==(const ProxyValues&) const = default;
};

struct ProxyEndpoint {
  std::string host;  // checked; an IPv6 address keeps its brackets (every target wants them); empty: none
  int port = 0;
  bool operator==(const ProxyEndpoint&) const = default;
};

struct ProxyPlan {
  bool manual = false;  // ProxyEnable non-zero and at least one usable server
  ProxyEndpoint http, https, ftp, socks;
  std::vector<std::string> gnome_bypass;
  std::vector<std::string> kde_bypass;
  std::vector<std::string> environment_bypass;
  std::vector<std::string> unusable;  // servers named that no target can use, for a message
  bool operator==(const ProxyPlan&) const = default;
};

// One server "[scheme://]host[:port][/]", or nullopt when the host or the port is
// not usable.
std::optional<ProxyEndpoint> ParseProxyEndpoint(std::string_view text, int default_port);

ProxyPlan PlanProxy(const ProxyValues& values);

// "host:port" for URLs, with an IPv6 address in its brackets.
std::string EndpointText(const ProxyEndpoint& endpoint);

// kioslaverc's [Proxy Settings] keys and their values for the plan. Without a
// manual proxy only ProxyType is set; the servers stay for the next manual use.
std::map<std::string, std::string> KdeProxyEntries(const ProxyPlan& plan);

// The environment.d file's text, or empty when the file must not exist. Each
// value is double-quoted; checked values hold no character that the file's
// parser treats specially.
std::string EnvironmentFileText(const ProxyPlan& plan);

// The keys and values of one [group] of a KDE configuration file's text, as KDE
// reads them: escapes decoded, and a group that is there more than once joined,
// the later key winning.
std::map<std::string, std::string> KdeGroupEntries(std::string_view text, std::string_view group);

// The text with the group's keys set to the given values (nullopt: key removed),
// written with KDE's escapes, every other line kept as it is. A key is changed
// wherever the group holds it; a new key goes to the group's last occurrence, and
// the group is added at the end when missing.
std::string EditKdeGroup(std::string_view text, std::string_view group,
                         const std::map<std::string, std::optional<std::string>>& entries);

}  // namespace kestrum::sys
