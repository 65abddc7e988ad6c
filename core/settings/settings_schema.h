#pragma once
// The schema of the settings file Kestrum.ini: its three sections, every key
// with its default and the buffer its readers take, and the reads and writes
// of single keys. Nothing outside this table names a key of the file.
//
// Section "Kestrum" holds the change sounds; "LAN_PROXY" and "MODEM_PROXY"
// hold one proxy profile each, with the same keys.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/internet_settings.h"

namespace kestrum::core {

inline constexpr const char* kMainSection = "Kestrum";
inline constexpr const char* kLanProxySection = "LAN_PROXY";
inline constexpr const char* kModemProxySection = "MODEM_PROXY";

// "LAN_PROXY" for LAN, "MODEM_PROXY" for MODEM.
const char* ProfileSectionFor(ConnectionMode target);
// The section's name before "_PROXY": "LAN" for LAN, "MODEM" for MODEM.
const char* ProfilePrefixFor(ConnectionMode target);

// A text key: a read gets at most buffer - 1 bytes, the default included.
struct TextKey {
  std::string_view name;
  std::string_view fallback;
  std::size_t buffer;
};

// An integer key. Kestrum writes only "1" and "0" to it.
struct IntegerKey {
  std::string_view name;
  std::int32_t fallback;
};

// Section "Kestrum".
inline constexpr TextKey kLanSoundKey{"LanSound", "", 256};
inline constexpr TextKey kModemSoundKey{"ModemSound", "", 256};
inline constexpr IntegerKey kChangeSoundKey{"ChangeSound", 1};
inline constexpr IntegerKey kBatteryKey{"Battery", 1};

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

  constexpr TextKey Whole() const { return {name, "", kServerTextBuffer}; }
};

// Sections "LAN_PROXY" and "MODEM_PROXY": the server keys in profile order.
inline constexpr std::array<ServerKey, 5> kServerKeys{{
    {"HTTP", &ProxyProfile::http_host, &ProxyProfile::http_port, "http="},
    {"HTTPS", &ProxyProfile::https_host, &ProxyProfile::https_port, "https="},
    {"FTP", &ProxyProfile::ftp_host, &ProxyProfile::ftp_port, "ftp="},
    {"Gopher", &ProxyProfile::gopher_host, &ProxyProfile::gopher_port, "gopher="},
    {"Socks", &ProxyProfile::socks_host, &ProxyProfile::socks_port, "socks="},
}};
inline constexpr IntegerKey kProxyUseKey{"ProxyUse", 0};
inline constexpr IntegerKey kNotUseLocalKey{"NotUseLocal", 0};
// The longest bypass list the settings dialog's field takes (32767 bytes), plus one.
inline constexpr TextKey kExceptionKey{"Exception", "", 32768};

// The key's text in section of the file at path, or its default.
std::string ReadText(const std::string& path, std::string_view section, const TextKey& key);
// The key's text when it fits the key's buffer whole; nullopt when it is longer, so that
// a caller never applies a shortened host, port or list.
std::optional<std::string> ReadWholeText(const std::string& path, std::string_view section, const TextKey& key);
// The key's number in section of the file at path, or its default when missing or empty.
std::int32_t ReadInteger(const std::string& path, std::string_view section, const IntegerKey& key);
// Sets the key to value; false when the file could not be written.
bool WriteText(const std::string& path, std::string_view section, const TextKey& key, std::string_view value);
// Sets the key to "1" or "0"; false when the file could not be written.
bool WriteFlag(const std::string& path, std::string_view section, const IntegerKey& key, bool on);

}  // namespace kestrum::core
