#include "core/network/lan_presence.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "sys/text/text.h"

namespace kestrum::core {

namespace {

constexpr std::uint32_t kConnectedSite = 60;

// Connection types that go through a modem or a dial-up line, whatever device carries them.
constexpr std::array<std::string_view, 5> kDialUpTypes = {"gsm", "cdma", "bluetooth", "pppoe", "adsl"};
// Wired and Wi-Fi connection types, and the wired types built on them.
constexpr std::array<std::string_view, 6> kLanTypes = {"802-3-ethernet", "802-11-wireless", "bond",
                                                       "bridge",         "vlan",            "team"};
// NetworkManager device types: Ethernet, Wi-Fi, bond, VLAN, bridge, team.
constexpr std::array<std::uint32_t, 6> kLanDevices = {1, 2, 10, 11, 13, 15};

template <typename List, typename Item>
bool Contains(const List& list, const Item& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

bool Names(const AutoRule& rule, const sys::NmLink& link) {
  if (rule.network.empty()) return false;
  return sys::EqualsIgnoreAsciiCase(rule.network, link.uuid) || rule.network == link.id || rule.network == link.ssid;
}

bool IsLanLink(const sys::NmLink& link) {
  if (Contains(kDialUpTypes, link.type)) return false;
  if (Contains(kLanTypes, link.type)) return true;
  return std::any_of(link.device_types.begin(), link.device_types.end(),
                     [](std::uint32_t type) { return Contains(kLanDevices, type); });
}

bool IsVpn(const sys::NmLink& link) { return link.type == "vpn" || link.type == "wireguard"; }

std::string NameOf(const sys::NmLink& link) {
  if (!link.id.empty()) return link.id;
  return sys::IsValidUtf8(link.ssid) ? link.ssid : link.uuid;
}

}  // namespace

NetworkReading ReadByNetworkManager(const sys::NmNetworkView& view, const std::vector<AutoRule>& rules) {
  if (view.state < kConnectedSite || view.links.empty()) return {};
  const std::string name = NameOf(view.links.front());
  for (const AutoRule& rule : rules) {
    for (const sys::NmLink& link : view.links) {
      if (Names(rule, link)) return {rule.mode == kLan, name};
    }
  }
  // A VPN without the connection beneath it known counts as no LAN: nothing says there is one.
  const sys::NmLink& carrier = view.links.back();
  return {!IsVpn(carrier) && IsLanLink(carrier), name};
}

NetworkReading ReadByKernel(const std::optional<sys::RouteLink>& link) {
  if (!link) return {};
  const bool lan = link->running && !link->loopback && !link->point_to_point && !link->wwan;
  return {lan, link->interface};
}

NetworkReading ReadNetwork(const Platform& platform) {
  sys::NmNetworkView view;
  if (!platform.network_manager.NetworkView(view)) {
    return ReadByNetworkManager(view, ReadBridgeSettings(platform.settings).auto_rules);
  }
  return ReadByKernel(platform.network.DefaultRouteLink());
}

}  // namespace kestrum::core
