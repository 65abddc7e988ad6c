#include "core/settings/settings_schema.h"

#include <limits>

#include "sys/text/profile.h"

namespace kestrum::core {

const char* ProfileSectionFor(ConnectionMode target) {
  return target == kLan ? kLanProxySection : kModemProxySection;
}

const char* ProfilePrefixFor(ConnectionMode target) { return target == kLan ? "LAN" : "MODEM"; }

std::string ReadText(const std::string& path, std::string_view section, const TextKey& key) {
  return sys::ReadProfileString(section, key.name, key.fallback, key.buffer, path);
}

std::optional<std::string> ReadWholeText(const std::string& path, std::string_view section, const TextKey& key) {
  std::string text =
      sys::ReadProfileString(section, key.name, key.fallback, std::numeric_limits<std::size_t>::max(), path);
  if (text.size() >= key.buffer) return std::nullopt;
  return text;
}

std::int32_t ReadInteger(const std::string& path, std::string_view section, const IntegerKey& key) {
  return sys::ReadProfileInt(section, key.name, key.fallback, path);
}

bool WriteText(const std::string& path, std::string_view section, const TextKey& key, std::string_view value) {
  return sys::WriteProfileString(section, key.name, value, path);
}

bool WriteFlag(const std::string& path, std::string_view section, const IntegerKey& key, bool on) {
  return sys::WriteProfileString(section, key.name, on ? "1" : "0", path);
}

}  // namespace kestrum::core
