#pragma once
// The module's targets that need GIO: GNOME's proxy settings, and the signal that
// tells KDE's programs to read their proxy settings again. Results as in
// sys/desktop/targets.h.

#include <optional>
#include <string>

#include "sys/desktop/desktop_proxy_values.h"

namespace kestrum::sys {

std::optional<std::string> FollowGnome(const DesktopProxyValues& values);
std::optional<std::string> RestoreGnome();
std::optional<std::string> AnnounceKioReload();

}  // namespace kestrum::sys
