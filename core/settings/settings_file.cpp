/*
 * Chooses the folder whose Kestrum.ini a run uses and converts proxy profiles between that file
 * and ProxyProfile. Every read and write goes through the caller's SettingsFiles. Reads split each
 * server value into host and port with byte limits. Writes join them back and report one result
 * for all keys without stopping at the first failure.
 */
#include "core/settings/settings_file.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "core/installed_files.h"
#include "core/settings/settings_files.h"
#include "sys/desktop/target_files.h"
#include "sys/text/text.h"
#include "sys/files/working_directory.h"

namespace kestrum::core {

namespace {

// These caps match the HostPort field limits, and each applies separately to its half of the split
// value.
constexpr std::size_t kHostLimit = 127;
constexpr std::size_t kPortLimit = 63;

}  // namespace

std::string SettingsFilePath(const sys::WorkingDirectory& cwd) { return cwd.Get() + "/" + kSettingsFile; }

// The current folder is checked first, so a Kestrum.ini there always wins over the installation
// record. The error_code overload turns a missing or unreadable folder into false instead of an
// exception.
std::string ChooseSettingsFolder(const sys::WorkingDirectory& cwd, const std::string& record_path) {
  const std::string current = cwd.Get();
  if (sys::PathExists(SettingsFilePath(cwd))) return current;
  const std::optional<std::string> installed = ReadInstallationRecord(record_path);
  std::error_code ec;
  if (installed && std::filesystem::is_directory(*installed, ec)) return *installed;
  return current;
}

// The split is at the first colon, so "proxy.lan:8080" gives "proxy.lan" and "8080", and "a:b:c"
// gives "a" and "b:c". A value with no colon is all host with an empty port.
HostPort ReadHostPort(SettingsFiles& files, std::string_view section, std::string_view key) {
  const std::string text = files.ReadText(section, TextKey{IniFile::kKestrum, key, "", kServerTextBuffer});
  const auto colon = text.find(':');
  if (colon == std::string::npos) return {std::string(sys::CutUtf8(text, kHostLimit)), ""};
  const std::string_view view(text);
  return {std::string(sys::CutUtf8(view.substr(0, colon), kHostLimit)),
          std::string(sys::CutUtf8(view.substr(colon + 1), kPortLimit))};
}

// The pointer-to-member pairs of kServerKeys route each key's host and port into the matching
// profile fields. The keys are taken in table order.
std::int32_t ReadProxyProfile(SettingsFiles& files, std::string_view section, ProxyProfile& profile) {
  for (const ServerKey& server : kServerKeys) {
    HostPort hp = ReadHostPort(files, section, server.name);
    profile.*server.host = std::move(hp.host);
    profile.*server.port = std::move(hp.port);
  }
  return files.ReadInteger(section, kProxyUseKey);
}

// Each part is trimmed before the checks, so a host of only control characters yields "" and drops
// any port. Host "proxy" with an empty port yields "proxy".
std::string JoinHostPort(std::string_view host, std::string_view port) {
  host = sys::TrimControl(host);
  port = sys::TrimControl(port);
  if (host.empty()) return "";
  if (port.empty()) return std::string(host);
  return std::string(host) + ":" + std::string(port);
}

bool WriteProxyProfile(SettingsFiles& files, std::string_view prefix, const ProxyProfile& profile,
                       std::int32_t proxy_off) {
  const std::string section = std::string(prefix) + "_PROXY";
  bool written = true;
  for (const ServerKey& server : kServerKeys) {
    // The write call sits before && so that it still runs after an earlier failure; reversing the
    // operands would skip the remaining keys.
    written = files.WriteText(section, server.Whole(), JoinHostPort(profile.*server.host, profile.*server.port)) &&
              written;
  }
  return files.WriteFlag(section, kProxyUseKey, proxy_off != 1) && written;
}

ProxyBypass ReadProxyBypass(SettingsFiles& files, std::string_view section) {
  return {files.ReadInteger(section, kNotUseLocalKey), files.ReadText(section, kExceptionKey)};
}

// The exception result is kept in a variable first, so the flag is still written when the
// exception write fails.
bool WriteProxyBypass(SettingsFiles& files, std::string_view section, const ProxyBypass& bypass) {
  const bool exception_written = files.WriteText(section, kExceptionKey, bypass.exception);
  return files.WriteFlag(section, kNotUseLocalKey, bypass.not_use_local != 0) && exception_written;
}

}  // namespace kestrum::core
