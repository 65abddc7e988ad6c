#pragma once
// The settings file Kestrum.ini in the current directory: its path and the
// proxy profiles of sections "LAN_PROXY" and "MODEM_PROXY".

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrum::sys {
class WorkingDirectory;
}

namespace kestrum::core {

inline constexpr const char* kMainSection = "Kestrum";
inline constexpr const char* kLanProxySection = "LAN_PROXY";
inline constexpr const char* kModemProxySection = "MODEM_PROXY";

// One proxy profile as the settings dialog edits it.
struct PROXY_S {
  std::string http_host, http_port;
  std::string https_host, https_port;
  std::string ftp_host, ftp_port;
  std::string gopher_host, gopher_port;
  std::string socks_host, socks_port;

  bool operator==(const PROXY_S&) const = default;
};

struct HostPort {
  std::string host;  // at most 127 bytes
  std::string port;  // at most 63 bytes
  bool operator==(const HostPort&) const = default;
};

// <current directory>/Kestrum.ini, formed anew at each call.
std::string SettingsFilePath(const sys::WorkingDirectory& cwd);

// Splits section/key at its first colon into host and port.
HostPort ReadHostPort(std::string_view section, std::string_view key, const std::string& path);

// Fills all ten fields of profile from section; returns the section's "ProxyUse".
std::int32_t ReadProxyProfile(const sys::WorkingDirectory& cwd, std::string_view section, PROXY_S& profile);

// "host:port", "host", or "" when the trimmed host is empty.
std::string JoinHostPort(std::string_view host, std::string_view port);

// Writes the five host:port keys of section <prefix>_PROXY and "ProxyUse"
// ("0" when proxy_off is 1, "1" otherwise).
void WriteProxyProfile(const sys::WorkingDirectory& cwd, std::string_view prefix, const PROXY_S& profile,
                       std::int32_t proxy_off);

}  // namespace kestrum::core
