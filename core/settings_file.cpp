/*
 * Reads and writes the proxy profiles of Kestrum.ini in the current directory. It calls sys
 * profile functions directly with a path formed from the working directory. Each server value is
 * stored as one "host:port" text and is split on reading and joined on writing.
 */
#include "core/settings_file.h"

#include <array>
#include <utility>

#include "sys/profile.h"
#include "sys/text.h"
#include "sys/working_directory.h"

namespace kestrum::core {

namespace {

// A read keeps at most 255 bytes, within which the host and port caps then apply.
constexpr std::size_t kHostPortBuffer = 256;
constexpr std::size_t kHostLimit = 127;
constexpr std::size_t kPortLimit = 63;

// The five protocol keys in profile order, with the record's two fields for each.
using FieldPair = std::pair<std::string PROXY_S::*, std::string PROXY_S::*>;
struct ProtocolKey {
  const char* key;
  FieldPair fields;
};
// Pointer-to-member pairs let one loop read or write all five servers in profile order.
constexpr std::array<ProtocolKey, 5> kProtocolKeys{{
    {"HTTP", {&PROXY_S::http_host, &PROXY_S::http_port}},
    {"HTTPS", {&PROXY_S::https_host, &PROXY_S::https_port}},
    {"FTP", {&PROXY_S::ftp_host, &PROXY_S::ftp_port}},
    {"Gopher", {&PROXY_S::gopher_host, &PROXY_S::gopher_port}},
    {"Socks", {&PROXY_S::socks_host, &PROXY_S::socks_port}},
}};

}  // namespace

std::string SettingsFilePath(const sys::WorkingDirectory& cwd) { return cwd.Get() + "/Kestrum.ini"; }

// Splits at the first colon: "h:1:2" gives host "h" and port "1:2". A value with no colon leaves
// the port empty.
HostPort ReadHostPort(std::string_view section, std::string_view key, const std::string& path) {
  const std::string text = sys::ReadProfileString(section, key, "", kHostPortBuffer, path);
  const auto colon = text.find(':');
  if (colon == std::string::npos) return {std::string(sys::CutUtf8(text, kHostLimit)), ""};
  const std::string_view view(text);
  return {std::string(sys::CutUtf8(view.substr(0, colon), kHostLimit)),
          std::string(sys::CutUtf8(view.substr(colon + 1), kPortLimit))};
}

// The path is formed once here and shared by the five server reads and the ProxyUse read.
std::int32_t ReadProxyProfile(const sys::WorkingDirectory& cwd, std::string_view section, PROXY_S& profile) {
  const std::string path = SettingsFilePath(cwd);
  for (const auto& [key, fields] : kProtocolKeys) {
    HostPort hp = ReadHostPort(section, key, path);
    profile.*fields.first = std::move(hp.host);
    profile.*fields.second = std::move(hp.port);
  }
  return sys::ReadProfileInt(section, "ProxyUse", 0, path);
}

std::string JoinHostPort(std::string_view host, std::string_view port) {
  host = sys::TrimControl(host);
  port = sys::TrimControl(port);
  if (host.empty()) return "";
  if (port.empty()) return std::string(host);
  return std::string(host) + ":" + std::string(port);
}

// The five server keys are written in table order, then ProxyUse. A proxy_off of 1 stores "0", and
// any other value stores "1".
void WriteProxyProfile(const sys::WorkingDirectory& cwd, std::string_view prefix, const PROXY_S& profile,
                       std::int32_t proxy_off) {
  const std::string path = SettingsFilePath(cwd);
  const std::string section = std::string(prefix) + "_PROXY";
  for (const auto& [key, fields] : kProtocolKeys) {
    sys::WriteProfileString(section, key, JoinHostPort(profile.*fields.first, profile.*fields.second), path);
  }
  sys::WriteProfileString(section, "ProxyUse", proxy_off == 1 ? "0" : "1", path);
}

}  // namespace kestrum::core
