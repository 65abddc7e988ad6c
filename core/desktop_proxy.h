#pragma once
// The desktop's proxy settings following the Internet Settings, once a change of
// them is complete.

#include "core/platform.h"

namespace kestrum::core {

// Makes the desktop's proxy settings agree with ProxyEnable, ProxyServer and
// ProxyOverride, for the targets bridge.ini leaves on. A target that fails is
// shown as a message; nothing else of the run changes.
void UpdateDesktopProxy(const Platform& platform);

}  // namespace kestrum::core
