/*
 * Reads and writes the connection mode and the proxy values under the Internet Settings key of the
 * hive. Each function opens the key, does its reads or writes, and closes the key again.
 * ApplyProxyProfile gathers every value from the settings files before it opens the hive.
 */
#include "core/internet_settings.h"

#include <array>
#include <optional>
#include <string>

#include "core/settings/settings_files.h"
#include "store/little_endian.h"
#include "store/registry.h"

namespace kestrum::core {

ConnectionMode ReadConnectionMode(const Platform& platform) {
  sys::Registry reg(platform.hive);
  reg.OpenKey(kInternetSettingsKey);
  // Zero-filled, because all four bytes are decoded whatever length was read; for example, a
  // one-byte value 01 reads as 1.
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

std::vector<std::string> ApplyProxyProfile(const Platform& platform, std::string_view section) {
  SettingsFiles& files = platform.settings;
  std::vector<std::string> refused;
  // An over-long key gives empty text and adds one message to refused, so the registry writes
  // below still go ahead.
  const auto read_whole = [&](const TextKey& key) {
    std::optional<std::string> text = files.ReadWholeText(section, key);
    if (!text) {
      refused.push_back("'" + files.Path(key.file) + "' の [" + std::string(section) + "] " + std::string(key.name) +
                        " は長すぎるため使用しません。");
    }
    return text.value_or("");
  };

  std::string server_list;
  for (const ServerKey& server : kServerKeys) {
    const std::string text = read_whole(server.Whole());
    // Each non-empty server adds its list label, its text and a ';'; empty servers add nothing.
    if (!text.empty()) server_list += std::string(server.list_label) + text + ";";
  }
  const std::int32_t proxy_use = files.ReadInteger(section, kProxyUseKey);
  const std::int32_t not_use_local = files.ReadInteger(section, kNotUseLocalKey);
  // "<local>;" leads the bypass list only when NotUseLocal is exactly 1; any other value leaves it
  // out.
  const std::string bypass_list = std::string(not_use_local == 1 ? "<local>;" : "") + read_whole(kExceptionKey);

  sys::Registry reg(platform.hive);
  reg.OpenKey(kInternetSettingsKey);
  reg.WriteString("ProxyServer", server_list);
  reg.WriteString("ProxyOverride", bypass_list);
  // ProxyUse is stored as given, as four little-endian bytes of REG_BINARY, in the same way as the
  // mode.
  const std::string enable = sys::EncodeLe32(static_cast<std::uint32_t>(proxy_use));
  reg.WriteBinaryData("ProxyEnable", enable.data(), enable.size());
  reg.CloseKey();
  return refused;
}

}  // namespace kestrum::core
