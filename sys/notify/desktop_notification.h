#pragma once
// Desktop notifications through org.freedesktop.Notifications on the session bus.

#include <string>

namespace kestrum::sys {

// Shows one notification; silent without a session bus or a notification service.
void ShowDesktopNotification(const std::string& summary, const std::string& body);

}  // namespace kestrum::sys
