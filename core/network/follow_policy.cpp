#include "core/network/follow_policy.h"

namespace kestrum::core {

std::optional<ConnectionMode> FollowPolicy::Decide(const NetworkReading& now, ConnectionMode stored) {
  if (last_ == now) return std::nullopt;
  last_ = now;
  const ConnectionMode target = now.lan ? kLan : kModem;
  // Any stored value but MODEM's counts as LAN, as the switch itself reads it.
  const ConnectionMode current = stored == kModem ? kModem : kLan;
  if (target == current) return std::nullopt;
  return target;
}

}  // namespace kestrum::core
