#pragma once
// The change sounds of section "Kestrum" and the rule that silences them on battery.

#include <cstdint>
#include <string>

#include "core/internet_settings.h"
#include "core/settings/settings_schema.h"

namespace kestrum::sys {
class PowerSource;
}

namespace kestrum::core {
class SettingsFiles;
}

namespace kestrum::core {

struct SoundSettings {
  std::string lan_sound;    // "LanSound", at most 255 bytes
  std::string modem_sound;  // "ModemSound", at most 255 bytes
  std::int32_t change_sound = 1;
  std::int32_t battery = 1;

  const std::string& SoundFor(ConnectionMode target) const { return target == kLan ? lan_sound : modem_sound; }
};

// Reads "LanSound", "ModemSound", "ChangeSound" and "Battery", in this order.
SoundSettings ReadSoundSettings(SettingsFiles& files);

// Writes the same keys in the same order: the two sounds as given, the two
// numbers as "1" for any value but 0. Every key is written; false when any
// of them could not be.
bool WriteSoundSettings(SettingsFiles& files, const SoundSettings& settings);

// The sound switch for this run: change_sound, or 0 when the machine runs on
// battery and the battery rule is exactly 1.
std::int32_t SoundSwitchAfterBatteryRule(const SoundSettings& settings, sys::PowerSource& power);

}  // namespace kestrum::core
