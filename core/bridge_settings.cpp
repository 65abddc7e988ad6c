/*
 * Reads bridge.ini's six switches from [Desktop] and [NetworkManager] into a BridgeSettings, whose
 * member initialisers serve as each switch's default; the file's path is the user's configuration
 * folder followed by kestrum/bridge.ini.
 */
#include "core/bridge_settings.h"

#include <string_view>

#include "sys/profile.h"
#include "sys/shell_folders.h"

namespace kestrum::core {

namespace {

// Only the exact texts "0" and "1" count; a missing key, an empty value or any other text, such as
// "yes", gives def.
bool ReadSwitch(std::string_view section, std::string_view key, bool def, const std::string& path) {
  const std::string value = sys::ReadProfileString(section, key, "", 8, path);
  if (value == "0") return false;
  if (value == "1") return true;
  return def;
}

}  // namespace

std::string BridgeSettingsPath() { return sys::CurrentShellFolders().config + "/kestrum/bridge.ini"; }

BridgeSettings ReadBridgeSettings(const std::string& path) {
  const BridgeSettings defaults;
  BridgeSettings settings;
  settings.gnome = ReadSwitch("Desktop", "GNOME", defaults.gnome, path);
  settings.kde = ReadSwitch("Desktop", "KDE", defaults.kde, path);
  settings.environment = ReadSwitch("Desktop", "Environment", defaults.environment, path);
  settings.mirror = ReadSwitch("NetworkManager", "Mirror", defaults.mirror, path);
  settings.vpn = ReadSwitch("NetworkManager", "VPN", defaults.vpn, path);
  settings.dial_on_modem = ReadSwitch("NetworkManager", "DialOnModem", defaults.dial_on_modem, path);
  return settings;
}

}  // namespace kestrum::core
