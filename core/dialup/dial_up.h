#pragma once
// Dialling with the mode, when the user asks for it in bridge.ini (DialOnModem=1):
// a switch into MODEM brings the default connection up when it is one mirrored from
// NetworkManager and not up already; a switch into LAN takes down only a connection
// that Kestrum brought up, remembered in $XDG_CONFIG_HOME/kestrum/dialup.ini.
//
// NetworkManager's stored settings (autoconnect included) are never changed, and a
// PPPoE connection is never started on a device that carries another connection.
// A refusal is shown as a message; the switch itself stands as it is.

#include <string>
#include <string_view>

#include "core/internet_settings.h"
#include "core/platform.h"
#include "sys/session/state_paths.h"

namespace kestrum::core {

// What Kestrum brought up, as kept between runs.
struct DialledConnection {
  std::string active_path;
  std::string uuid;
  std::string name;
  bool operator==(const DialledConnection&) const = default;
};

// One line for the record, and back; a line that does not read gives nothing.
std::string FormatDialledConnection(const DialledConnection& dialled);
DialledConnection ParseDialledConnection(std::string_view line);

// The record's path for this process's environment.
using sys::DialledConnectionPath;

// Brings the line up or down to follow a completed switch into mode.
void FollowModeWithDialUp(const Platform& platform, ConnectionMode mode);

}  // namespace kestrum::core
