/*
 * Reads bridge.ini into one BridgeSettings through the run's SettingsFiles. Each on/off key is
 * read by itself, so a bad value falls back only for that key. The [Auto] rules are then read by
 * number, and each value is parsed into a mode and a network name.
 */
#include "core/settings/bridge_settings.h"

#include <optional>
#include <string_view>

#include "core/settings/settings_files.h"
#include "sys/text/text.h"

namespace kestrum::core {

namespace {

// Splits at the first blank only, so "modem Home WiFi" gives kModem and "Home WiFi". A text with
// no blank, only a trailing blank ("LAN "), or a leading blank (empty word) gives nullopt.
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

// Reads Rule1 through Rule64. A missing key ends the scan, while an unparseable value is skipped
// and the scan goes on.
std::vector<AutoRule> ReadAutoRules(SettingsFiles& files) {
  std::vector<AutoRule> rules;
  for (int n = 1; n <= kAutoRuleLimit; ++n) {
    const std::string name = kAutoRulePrefix + std::to_string(n);
    // A value never holds a line end, so this default marks a missing key.
    const std::string value = files.ReadText(kAutoSection, TextKey{IniFile::kBridge, name, "\n", kAutoRuleBuffer});
    // A present but empty key reads as "", not the default, so it is skipped rather than ending
    // the scan.
    if (value == "\n") break;
    if (auto rule = ParseRule(value)) rules.push_back(std::move(*rule));
  }
  return rules;
}

}  // namespace

BridgeSettings ReadBridgeSettings(SettingsFiles& files) {
  BridgeSettings settings;
  settings.gnome = files.ReadSwitch(kGnomeKey);
  settings.kde = files.ReadSwitch(kKdeKey);
  settings.environment = files.ReadSwitch(kEnvironmentKey);
  settings.mirror = files.ReadSwitch(kMirrorKey);
  settings.vpn = files.ReadSwitch(kVpnKey);
  settings.dial_on_modem = files.ReadSwitch(kDialOnModemKey);
  settings.auto_rules = ReadAutoRules(files);
  return settings;
}

}  // namespace kestrum::core
