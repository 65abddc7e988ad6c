#pragma once
// Whether the machine is on a LAN now: the decision of the automatic mode.
//
// | source         | LAN when                                                          |
// |----------------|-------------------------------------------------------------------|
// | NetworkManager | State at least connected-site and the primary connection wired or |
// |                | Wi-Fi (by its type, else its devices); a VPN counts as the        |
// |                | connection it runs over; modem, mobile, Bluetooth, DSL: no LAN    |
// | rules          | the first [Auto] rule naming the connection (UUID, name or SSID)  |
// |                | decides before the type does                                      |
// | the kernel     | without NetworkManager: the default route's interface is running, |
// |                | not loopback, not point-to-point and no mobile broadband device   |

#include <optional>
#include <string>
#include <vector>

#include "core/settings/bridge_settings.h"
#include "core/platform.h"
#include "sys/net/network.h"
#include "sys/nm/network_manager.h"

namespace kestrum::core {

struct NetworkReading {
  bool lan = false;
  std::string network;  // the network decided on, as the user knows it; empty without one
  bool operator==(const NetworkReading&) const = default;
};

NetworkReading ReadByNetworkManager(const sys::NmNetworkView& view, const std::vector<AutoRule>& rules);
NetworkReading ReadByKernel(const std::optional<sys::RouteLink>& link);

// Asks NetworkManager, and the kernel when NetworkManager cannot be asked.
NetworkReading ReadNetwork(const Platform& platform);

}  // namespace kestrum::core
