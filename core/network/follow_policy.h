#pragma once
// When the follower switches the mode: at its start, then only when the network itself
// has changed, and only to a mode other than the stored one. A switch made by hand
// therefore stands until the network changes again, and repeated news of an unchanged
// network never flaps the mode.

#include <optional>

#include "core/internet_settings.h"
#include "core/network/lan_presence.h"

namespace kestrum::core {

class FollowPolicy {
 public:
  // The mode to switch to, given the network as read now and the mode stored now;
  // none when nothing is to be done.
  std::optional<ConnectionMode> Decide(const NetworkReading& now, ConnectionMode stored);

 private:
  std::optional<NetworkReading> last_;  // the network at the last decision
};

}  // namespace kestrum::core
