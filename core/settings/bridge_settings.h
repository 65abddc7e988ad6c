#pragma once
// The user's choices for what Kestrum changes outside its own files, kept in
// $XDG_CONFIG_HOME/kestrum/bridge.ini (Kestrum.ini's sections are fixed; the keys are
// in core/settings/settings_schema.h):
//
//   [Desktop]          GNOME=1  KDE=1  Environment=1
//   [NetworkManager]   Mirror=1  VPN=0  DialOnModem=0
//   [Auto]             Rule1=MODEM Home WiFi  Rule2=LAN 0f6e…  (none by default)
//
// A switch is "0" or "1"; a missing file, section or key, or any other value, means
// the default shown above. Reading never creates the file.
//
// [Auto] rules are read from Rule1 on, up to the first missing number: a mode word
// ("LAN" or "MODEM", any letter case), one blank, then a network as NetworkManager
// names it: a connection UUID, a connection name or a Wi-Fi SSID. A rule that does
// not start with a mode word is skipped.

#include <string>
#include <vector>

#include "core/internet_settings.h"
#include "core/settings/settings_schema.h"
#include "sys/session/state_paths.h"

namespace kestrum::core {

class SettingsFiles;

// The automatic mode chooses mode on the network named so.
struct AutoRule {
  ConnectionMode mode = kLan;
  std::string network;
  bool operator==(const AutoRule&) const = default;
};

struct BridgeSettings {
  bool gnome = kGnomeKey.fallback;                  // GNOME's proxy settings follow the mode
  bool kde = kKdeKey.fallback;                      // KDE's proxy settings follow the mode
  bool environment = kEnvironmentKey.fallback;      // the proxy variables of new sessions follow the mode
  bool mirror = kMirrorKey.fallback;                // NetworkManager's dial-up connections fill the directory
  bool vpn = kVpnKey.fallback;                      // VPN and WireGuard connections join the mirror
  bool dial_on_modem = kDialOnModemKey.fallback;    // MODEM mode brings the default connection up
  std::vector<AutoRule> auto_rules;  // in file order; the first that matches wins
};

// The file's path for this process's environment.
using sys::BridgeSettingsPath;

// The settings in the run's bridge.ini.
BridgeSettings ReadBridgeSettings(SettingsFiles& files);

}  // namespace kestrum::core
