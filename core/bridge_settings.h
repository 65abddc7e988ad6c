#pragma once
// The user's choices for what Kestrum changes outside its own files, kept in
// $XDG_CONFIG_HOME/kestrum/bridge.ini (Kestrum.ini's sections are fixed):
//
//   [Desktop]          GNOME=1  KDE=1  Environment=1
//   [NetworkManager]   Mirror=1  VPN=0  DialOnModem=0
//
// A value is "0" or "1"; a missing file, section or key, or any other value, means
// the default shown above. Reading never creates the file.

#include <string>

namespace kestrum::core {

struct BridgeSettings {
  bool gnome = true;          // GNOME's proxy settings follow the mode
  bool kde = true;            // KDE's proxy settings follow the mode
  bool environment = true;    // the proxy variables of new sessions follow the mode
  bool mirror = true;         // NetworkManager's dial-up connections fill the directory
  bool vpn = false;           // VPN and WireGuard connections join the mirror
  bool dial_on_modem = false; // MODEM mode brings the default connection up
};

// The file's path for this process's environment.
std::string BridgeSettingsPath();

// The settings in the file at path.
BridgeSettings ReadBridgeSettings(const std::string& path);

}  // namespace kestrum::core
