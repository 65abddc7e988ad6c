#include "core/internet_settings.h"

#include <array>
#include <string>

#include "core/settings_file.h"
#include "sys/little_endian.h"
#include "sys/profile.h"
#include "sys/registry.h"

namespace kestrum::core {

namespace {

constexpr std::size_t kServerBuffer = 64;
constexpr std::size_t kExceptionBuffer = 512;

struct ProtocolLabel {
  const char* key;
  const char* label;
};
constexpr std::array<ProtocolLabel, 5> kServerEntries{{
    {"HTTP", "http="},
    {"HTTPS", "https="},
    {"FTP", "ftp="},
    {"Gopher", "gopher="},
    {"Socks", "socks="},
}};

}  // namespace

ConnectionMode ReadConnectionMode(const Platform& platform) {
  sys::Registry reg(platform.hive);
  reg.OpenKey(kInternetSettingsKey);
  std::array<unsigned char, 4> bytes{};
  reg.ReadBinaryData("EnableAutodial", bytes.data(), bytes.size());
  reg.CloseKey();
  return static_cast<ConnectionMode>(sys::DecodeLe32(bytes.data()));
}

void WriteConnectionMode(const Platform& platform, ConnectionMode mode) {
  sys::Registry reg(platform.hive);
  reg.OpenKey(kInternetSettingsKey);
  // Written as REG_BINARY, never REG_DWORD: other readers compare the raw bytes.
  const std::string bytes = sys::EncodeLe32(static_cast<std::uint32_t>(mode));
  reg.WriteBinaryData("EnableAutodial", bytes.data(), bytes.size());
  reg.CloseKey();
}

void ApplyProxyProfile(const Platform& platform, std::string_view section) {
  const std::string path = SettingsFilePath(platform.cwd);

  std::string server_list;
  for (const auto& [key, label] : kServerEntries) {
    const std::string text = sys::ReadProfileString(section, key, "", kServerBuffer, path);
    if (!text.empty()) server_list += label + text + ";";
  }
  const std::int32_t proxy_use = sys::ReadProfileInt(section, "ProxyUse", 0, path);
  const std::int32_t not_use_local = sys::ReadProfileInt(section, "NotUseLocal", 0, path);
  const std::string bypass_list = std::string(not_use_local == 1 ? "<local>;" : "") +
                                  sys::ReadProfileString(section, "Exception", "", kExceptionBuffer, path);

  sys::Registry reg(platform.hive);
  reg.OpenKey(kInternetSettingsKey);
  reg.WriteString("ProxyServer", server_list);
  reg.WriteString("ProxyOverride", bypass_list);
  const std::string enable = sys::EncodeLe32(static_cast<std::uint32_t>(proxy_use));
  reg.WriteBinaryData("ProxyEnable", enable.data(), enable.size());
  reg.CloseKey();
}

}  // namespace kestrum::core
