/*
 * Starts or stops the NetworkManager connection behind the default dial-up entry, to follow a
 * completed mode switch. Dial finds the uuid of a mirrored default entry, lists NetworkManager's
 * connections and active connections, returns quietly when the connection is already up, and
 * refuses a PPPoE connection whose device is busy. It then activates the connection and writes the
 * active path, uuid and name to the dialled record. HangUp reads that record, deactivates only an
 * activation that still matches both path and uuid, and then clears the record.
 */
#include "core/dialup/dial_up.h"

#include <algorithm>
#include <vector>

#include "core/settings/bridge_settings.h"
#include "core/settings/settings_files.h"
#include "core/dialup/dialup_directory.h"
#include "core/dialup/dialup_mirror.h"
#include "core/program_caption.h"
#include "sys/session/message.h"
#include "sys/nm/network_manager.h"
#include "store/registry.h"

namespace kestrum::core {

namespace {

// For example, message "timeout" with name "X" gives "timeout (X)"; an empty name gives the
// message alone.
std::string Reason(const sys::NmFailure& failure) {
  return failure.name.empty() ? failure.message : failure.message + " (" + failure.name + ")";
}

void ShowNotStarted(const Platform& platform, const std::string& name, const std::string& reason) {
  platform.messages.Show(kProgramCaption, "ﾀﾞｲｱﾙｱｯﾌﾟ接続 '" + name + "' を開始できません。\n" + reason,
                         sys::MessageIcon::kWarning);
}

// The uuid of the default connection when it is a mirrored entry; name gets its name.
std::string MirroredDefault(const Platform& platform, std::string& name) {
  // The result is empty when there is no default, when the Addresses key will not open, or when
  // the value is not REG_SZ, which reads as an entry written by hand.
  name = GetDefaultConnection(platform);
  if (name.empty()) return {};
  sys::Registry reg(platform.hive);
  if (!reg.OpenKey("RemoteAccess\\Addresses")) return {};
  const bool is_string = reg.GetDataType(name) == sys::kRegSz;
  return MirroredUuid(is_string, is_string ? reg.ReadString(name) : std::string());
}

// The device an active connection already holds that the PPPoE connection would run
// on, or empty. Without a named device NetworkManager takes any Ethernet device.
std::string BusyDevice(const sys::NmConnection& pppoe, const std::vector<sys::NmActiveConnection>& active) {
  for (const sys::NmActiveConnection& other : active) {
    for (const sys::NmDevice& device : other.devices) {
      // With an interface name, only that device counts. Without one, any Ethernet device held by
      // any active connection counts. The first match found is returned.
      const bool same = pppoe.interface_name.empty() ? device.type == sys::kNmDeviceEthernet
                                                     : device.interface == pppoe.interface_name;
      if (same) return device.interface;
    }
  }
  return {};
}

void Dial(const Platform& platform) {
  std::string name;
  const std::string uuid = MirroredDefault(platform, name);
  if (uuid.empty()) return;  // a connection written by hand is not NetworkManager's

  sys::NetworkManager& nm = platform.network_manager;
  std::vector<sys::NmConnection> connections;
  std::vector<sys::NmActiveConnection> active;
  // A failed listing shows a warning and stops before anything is activated or recorded.
  if (auto failure = nm.ListConnections(connections)) return ShowNotStarted(platform, name, Reason(*failure));
  if (auto failure = nm.ActiveConnections(active)) return ShowNotStarted(platform, name, Reason(*failure));
  const auto connection = std::find_if(connections.begin(), connections.end(),
                                       [&](const sys::NmConnection& c) { return c.uuid == uuid; });
  if (connection == connections.end()) {
    return ShowNotStarted(platform, name, "NetworkManager にこの接続はありません。");
  }
  // A connection that is already up is left alone and the record is not written, so a later switch
  // into LAN does not take down something this code did not start.
  if (std::any_of(active.begin(), active.end(), [&](const sys::NmActiveConnection& a) { return a.uuid == uuid; })) {
    return;
  }
  if (connection->type == "pppoe") {
    const std::string busy = BusyDevice(*connection, active);
    if (!busy.empty()) return ShowNotStarted(platform, name, "機器 " + busy + " で別の接続が動作中です。");
  }
  std::string active_path;
  if (auto failure = nm.Activate(connection->path, active_path)) {
    return ShowNotStarted(platform, name, Reason(*failure));
  }
  // The record is written only after activation succeeds; HangUp needs the active path and uuid
  // from it to recognise the activation.
  platform.settings.WriteText(kDialledSection, kDialledKey, FormatDialledConnection({active_path, uuid, name}));
}

void HangUp(const Platform& platform) {
  const DialledConnection dialled = ParseDialledConnection(platform.settings.ReadText(kDialledSection, kDialledKey));
  // An empty record, or a line that does not parse, leaves nothing to hang up.
  if (dialled.active_path.empty()) return;
  std::vector<sys::NmActiveConnection> active;
  // Without NetworkManager the record waits for the next switch.
  if (platform.network_manager.ActiveConnections(active)) return;
  // Matching on both path and uuid means an activation path that now belongs to another connection
  // is left up.
  const bool still_ours = std::any_of(active.begin(), active.end(), [&](const sys::NmActiveConnection& a) {
    return a.path == dialled.active_path && a.uuid == dialled.uuid;
  });
  if (still_ours) {
    // On failure the record is kept, so the next switch into LAN tries again. When the activation
    // is already gone, the record is simply cleared.
    if (auto failure = platform.network_manager.Deactivate(dialled.active_path)) {
      platform.messages.Show(kProgramCaption, "ﾀﾞｲｱﾙｱｯﾌﾟ接続 '" + dialled.name + "' を切断できません。\n" + Reason(*failure),
                             sys::MessageIcon::kWarning);
      return;
    }
  }
  platform.settings.WriteText(kDialledSection, kDialledKey, "");
}

}  // namespace

std::string FormatDialledConnection(const DialledConnection& dialled) {
  // The fields are joined by single spaces, with the name last so that it may hold spaces:
  // {"/a/1", "u", "My line"} gives "/a/1 u My line".
  return dialled.active_path + " " + dialled.uuid + " " + dialled.name;
}

DialledConnection ParseDialledConnection(std::string_view line) {
  // An empty path or uuid gives an empty record. In "/a/1 u My line", first is 4 and second is 6,
  // which yields "/a/1", "u" and "My line". The name is the rest of the line and may be empty.
  const std::size_t first = line.find(' ');
  if (first == std::string_view::npos || first == 0) return {};
  const std::size_t second = line.find(' ', first + 1);
  if (second == std::string_view::npos || second == first + 1) return {};
  return {std::string(line.substr(0, first)), std::string(line.substr(first + 1, second - first - 1)),
          std::string(line.substr(second + 1))};
}

void FollowModeWithDialUp(const Platform& platform, ConnectionMode mode) {
  try {
    // LAN hangs up whatever DialOnModem says; dialling happens only when dial_on_modem is set.
    // Only registry errors are caught here, and other exceptions pass on.
    if (mode == kLan) {
      HangUp(platform);
    } else if (ReadBridgeSettings(platform.settings).dial_on_modem) {
      Dial(platform);
    }
  } catch (const sys::RegistryError& error) {
    // The switch is complete; a hive that cannot be read now only keeps the line as it is.
    platform.messages.Show(kProgramCaption, error.what(), sys::MessageIcon::kError);
  }
}

}  // namespace kestrum::core
