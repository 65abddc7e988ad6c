#pragma once
// The change sounds of section "Kestrum" and the rule that silences them on battery.

#include <cstdint>
#include <string>

#include "core/internet_settings.h"

namespace kestrum::sys {
class WorkingDirectory;
class PowerSource;
}  // namespace kestrum::sys

namespace kestrum::core {

struct SoundSettings {
  std::string lan_sound;    // "LanSound", at most 255 bytes
  std::string modem_sound;  // "ModemSound", at most 255 bytes
  std::int32_t change_sound = 1;
  std::int32_t battery = 1;

  const std::string& SoundFor(ConnectionMode target) const { return target == kLan ? lan_sound : modem_sound; }
};

// Reads "LanSound", "ModemSound", "ChangeSound" and "Battery", in this order.
SoundSettings ReadSoundSettings(const sys::WorkingDirectory& cwd);

// The sound switch for this run: change_sound, or 0 when the machine runs on
// battery and the battery rule is exactly 1.
std::int32_t SoundSwitchAfterBatteryRule(const SoundSettings& settings, sys::PowerSource& power);

// "LAN_PROXY" for LAN, "MODEM_PROXY" for MODEM.
const char* ProfileSectionFor(ConnectionMode target);

}  // namespace kestrum::core
