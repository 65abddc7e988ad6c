#pragma once
// The desktop's proxy settings following the Internet Settings, once a change of
// them is complete.

#include <string>
#include <vector>

#include "core/platform.h"
#include "core/desktop/proxy_plan.h"

namespace kestrum::core {

// Makes the desktop's proxy settings agree with ProxyEnable, ProxyServer and
// ProxyOverride, for the targets bridge.ini leaves on. Called once the switch's hive
// transaction has committed: the targets' bus calls are never made under the hive's
// lock. Runs take turns (sys/desktop/turn.h), so that concurrent switches leave the
// desktop as the last one left the hive. Returns the message text of each target that
// failed; nothing else of the run changes.
std::vector<std::string> FollowDesktopProxy(const Platform& platform);

// The proxy values that the desktop follows, as the hive holds them; a registry error
// when it cannot be read.
ProxyValues ReadProxyValues(const Platform& platform);

// Shows the warnings of a switch, the profile's keys left out and then the desktop targets
// that failed; called once the hive is let go, so that an open box holds up no other switch.
void ShowSwitchWarnings(const Platform& platform, const std::vector<std::string>& refused,
                        const std::vector<std::string>& failures);

}  // namespace kestrum::core
