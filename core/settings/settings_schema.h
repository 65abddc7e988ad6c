#pragma once
// The schema of every settings file Kestrum reads: each file's sections, every key
// with its default and the buffer its readers take. Nothing outside this table names a
// key of these files; core/settings/settings_files.h reads and writes them.
//
// Kestrum.ini, the run's settings file: section "Kestrum" holds the change sounds;
// "LAN_PROXY" and "MODEM_PROXY" hold one proxy profile each, with the same keys.
// bridge.ini, in the user's configuration folder: what follows the mode outside
// Kestrum (core/settings/bridge_settings.h). dialup.ini, beside it: the connection
// Kestrum brought up (core/dialup/dial_up.h).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/internet_settings.h"

namespace kestrum::core {

// The files, each read once per run.
enum class IniFile { kKestrum, kBridge, kDialUp };

// Kestrum.ini lies in the run's settings folder (its name is kSettingsFile of
// core/installed_files.h, which the installer copies); the user's own files lie in the
// state folder (sys/session/state_paths.h).

// ---- Kestrum.ini ------------------------------------------------------------------------------

inline constexpr const char* kMainSection = "Kestrum";
inline constexpr const char* kLanProxySection = "LAN_PROXY";
inline constexpr const char* kModemProxySection = "MODEM_PROXY";

// "LAN_PROXY" for LAN, "MODEM_PROXY" for MODEM.
const char* ProfileSectionFor(ConnectionMode target);
// The section's name before "_PROXY": "LAN" for LAN, "MODEM" for MODEM.
const char* ProfilePrefixFor(ConnectionMode target);

// A text key: a read gets at most buffer - 1 bytes, the default included.
struct TextKey {
  IniFile file;
  std::string_view name;
  std::string_view fallback;
  std::size_t buffer;
};

// An integer key. Kestrum writes only "1" and "0" to it.
struct IntegerKey {
  IniFile file;
  std::string_view name;
  std::int32_t fallback;
};

// Section "Kestrum".
inline constexpr TextKey kLanSoundKey{IniFile::kKestrum, "LanSound", "", 256};
inline constexpr TextKey kModemSoundKey{IniFile::kKestrum, "ModemSound", "", 256};
inline constexpr IntegerKey kChangeSoundKey{IniFile::kKestrum, "ChangeSound", 1};
inline constexpr IntegerKey kBatteryKey{IniFile::kKestrum, "Battery", 1};

// One proxy profile's five servers as the settings dialog edits them.
struct ProxyProfile {
  std::string http_host, http_port;
  std::string https_host, https_port;
  std::string ftp_host, ftp_port;
  std::string gopher_host, gopher_port;
  std::string socks_host, socks_port;

  bool operator==(const ProxyProfile&) const = default;
};

// A server key holds "host:port", "host" or nothing: room for the dialog's longest
// host (127 bytes) and port (63 bytes) and more.
inline constexpr std::size_t kServerTextBuffer = 256;

struct ServerKey {
  std::string_view name;
  std::string ProxyProfile::*host;
  std::string ProxyProfile::*port;
  std::string_view list_label;  // what stands before the server in Internet Settings' list

  constexpr TextKey Whole() const { return {IniFile::kKestrum, name, "", kServerTextBuffer}; }
};

// Sections "LAN_PROXY" and "MODEM_PROXY": the server keys in profile order.
inline constexpr std::array<ServerKey, 5> kServerKeys{{
    {"HTTP", &ProxyProfile::http_host, &ProxyProfile::http_port, "http="},
    {"HTTPS", &ProxyProfile::https_host, &ProxyProfile::https_port, "https="},
    {"FTP", &ProxyProfile::ftp_host, &ProxyProfile::ftp_port, "ftp="},
    {"Gopher", &ProxyProfile::gopher_host, &ProxyProfile::gopher_port, "gopher="},
    {"Socks", &ProxyProfile::socks_host, &ProxyProfile::socks_port, "socks="},
}};
inline constexpr IntegerKey kProxyUseKey{IniFile::kKestrum, "ProxyUse", 0};
inline constexpr IntegerKey kNotUseLocalKey{IniFile::kKestrum, "NotUseLocal", 0};
// The longest bypass list the settings dialog's field takes (32767 bytes), plus one.
inline constexpr TextKey kExceptionKey{IniFile::kKestrum, "Exception", "", 32768};

// ---- bridge.ini -------------------------------------------------------------------------------

// An on/off key: "0" or "1"; anything else, or nothing, is the default.
struct SwitchKey {
  std::string_view section;
  std::string_view name;
  bool fallback;

  // Room for "0" or "1" and more, so that a longer value never reads as either.
  constexpr TextKey Text() const { return {IniFile::kBridge, name, "", 8}; }
};

inline constexpr SwitchKey kGnomeKey{"Desktop", "GNOME", true};
inline constexpr SwitchKey kKdeKey{"Desktop", "KDE", true};
inline constexpr SwitchKey kEnvironmentKey{"Desktop", "Environment", true};
inline constexpr SwitchKey kMirrorKey{"NetworkManager", "Mirror", true};
inline constexpr SwitchKey kVpnKey{"NetworkManager", "VPN", false};
inline constexpr SwitchKey kDialOnModemKey{"NetworkManager", "DialOnModem", false};

// Section "Auto": the automatic mode's rules, Rule1, Rule2 ... up to the first missing
// number; none by default.
inline constexpr const char* kAutoSection = "Auto";
inline constexpr const char* kAutoRulePrefix = "Rule";
// More rules than anyone keeps by hand; the cap bounds the look-ups.
inline constexpr int kAutoRuleLimit = 64;
inline constexpr std::size_t kAutoRuleBuffer = 512;

// ---- dialup.ini -------------------------------------------------------------------------------

// The connection Kestrum brought up: its active path, uuid and name on one line.
inline constexpr const char* kDialledSection = "Dialled";
inline constexpr TextKey kDialledKey{IniFile::kDialUp, "Active", "", 4096};

}  // namespace kestrum::core
