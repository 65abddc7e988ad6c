#include "core/settings/bridge_settings.h"

#include <optional>
#include <string_view>

#include "sys/text/profile.h"
#include "sys/text/text.h"

namespace kestrum::core {

namespace {

bool ReadSwitch(std::string_view section, std::string_view key, bool def, const std::string& path) {
  const std::string value = sys::ReadProfileString(section, key, "", 8, path);
  if (value == "0") return false;
  if (value == "1") return true;
  return def;
}

// More rules than anyone keeps by hand; the cap bounds the reads of the file.
constexpr int kRuleLimit = 64;
constexpr std::size_t kRuleBuffer = 512;

std::optional<AutoRule> ParseRule(std::string_view text) {
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos || blank + 1 == text.size()) return std::nullopt;
  const std::string_view word = text.substr(0, blank);
  AutoRule rule;
  if (sys::EqualsIgnoreAsciiCase(word, "LAN")) {
    rule.mode = kLan;
  } else if (sys::EqualsIgnoreAsciiCase(word, "MODEM")) {
    rule.mode = kModem;
  } else {
    return std::nullopt;
  }
  rule.network = std::string(text.substr(blank + 1));
  return rule;
}

std::vector<AutoRule> ReadAutoRules(const std::string& path) {
  std::vector<AutoRule> rules;
  for (int n = 1; n <= kRuleLimit; ++n) {
    // A value never holds a line end, so this default marks a missing key.
    const std::string value = sys::ReadProfileString("Auto", "Rule" + std::to_string(n), "\n", kRuleBuffer, path);
    if (value == "\n") break;
    if (auto rule = ParseRule(value)) rules.push_back(std::move(*rule));
  }
  return rules;
}

}  // namespace

BridgeSettings ReadBridgeSettings(const std::string& path) {
  const BridgeSettings defaults;
  BridgeSettings settings;
  settings.gnome = ReadSwitch("Desktop", "GNOME", defaults.gnome, path);
  settings.kde = ReadSwitch("Desktop", "KDE", defaults.kde, path);
  settings.environment = ReadSwitch("Desktop", "Environment", defaults.environment, path);
  settings.mirror = ReadSwitch("NetworkManager", "Mirror", defaults.mirror, path);
  settings.vpn = ReadSwitch("NetworkManager", "VPN", defaults.vpn, path);
  settings.dial_on_modem = ReadSwitch("NetworkManager", "DialOnModem", defaults.dial_on_modem, path);
  settings.auto_rules = ReadAutoRules(path);
  return settings;
}

}  // namespace kestrum::core
