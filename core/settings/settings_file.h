#pragma once
// The settings file Kestrum.ini: which folder's file a run uses, its path and the
// proxy profiles of sections "LAN_PROXY" and "MODEM_PROXY" (keys:
// core/settings/settings_schema.h), read and written through the run's settings files.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/settings/settings_schema.h"

namespace kestrum::sys {
class WorkingDirectory;
}

namespace kestrum::core {

class SettingsFiles;

struct HostPort {
  std::string host;  // at most 127 bytes
  std::string port;  // at most 63 bytes
  bool operator==(const HostPort&) const = default;
};

// A profile's bypass settings, which the server record leaves out.
struct ProxyBypass {
  std::int32_t not_use_local = 0;  // "NotUseLocal"
  std::string exception;           // "Exception", at most 511 bytes
  bool operator==(const ProxyBypass&) const = default;
};

// <folder>/Kestrum.ini, formed anew at each call.
std::string SettingsFilePath(const sys::WorkingDirectory& cwd);

// The folder whose Kestrum.ini one run reads and writes, chosen once at its start: the
// current folder when it holds one; else the installation folder that the record at
// record_path names, when that folder is there; else the current folder, where a
// missing file gives the defaults.
std::string ChooseSettingsFolder(const sys::WorkingDirectory& cwd, const std::string& record_path);

// Splits section/key of Kestrum.ini at its first colon into host and port.
HostPort ReadHostPort(SettingsFiles& files, std::string_view section, std::string_view key);

// Fills all ten fields of profile from section; returns the section's "ProxyUse".
std::int32_t ReadProxyProfile(SettingsFiles& files, std::string_view section, ProxyProfile& profile);

// "host:port", "host", or "" when the trimmed host is empty.
std::string JoinHostPort(std::string_view host, std::string_view port);

// Writes the five host:port keys of section <prefix>_PROXY and "ProxyUse"
// ("0" when proxy_off is 1, "1" otherwise). Every key is written; false when
// any of them could not be.
bool WriteProxyProfile(SettingsFiles& files, std::string_view prefix, const ProxyProfile& profile,
                       std::int32_t proxy_off);

// "NotUseLocal" and "Exception" of section.
ProxyBypass ReadProxyBypass(SettingsFiles& files, std::string_view section);

// Writes "Exception" as given, then "NotUseLocal" as "1" for any number but 0.
// Both are written; false when either could not be.
bool WriteProxyBypass(SettingsFiles& files, std::string_view section, const ProxyBypass& bypass);

}  // namespace kestrum::core
