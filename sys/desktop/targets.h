#pragma once
// The desktop targets. Follow makes a target hold the values, keeping its
// settings from before the first change; Restore puts those settings back and
// forgets them. Each returns nullopt when the target agrees, is not in use, or has
// nothing to restore; otherwise the reason it failed.
//
// KDE's file and the environment file are plain file work, done here; GNOME's
// settings and the session bus need GIO and are done by the desktop module.

#include <optional>
#include <string>

#include "sys/desktop/desktop_proxy_values.h"

namespace kestrum::sys {

std::optional<std::string> FollowKde(const DesktopProxyValues& values);
std::optional<std::string> RestoreKde();

std::optional<std::string> FollowEnvironment(const DesktopProxyValues& values);
std::optional<std::string> RestoreEnvironment();

// GNOME's settings can be in use: there is a session bus or a user settings
// database. Without either, GNOME is skipped without loading the module.
bool GnomeMayBeInUse();

}  // namespace kestrum::sys
