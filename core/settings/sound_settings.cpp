/*
 * Reads and writes the change-sound keys of section "Kestrum" through SettingsFiles. It also
 * applies the battery rule to the loaded values.
 */
#include "core/settings/sound_settings.h"

#include "core/settings/settings_files.h"
#include "sys/devices/power.h"

namespace kestrum::core {

SoundSettings ReadSoundSettings(SettingsFiles& files) {
  SoundSettings s;
  s.lan_sound = files.ReadText(kMainSection, kLanSoundKey);
  s.modem_sound = files.ReadText(kMainSection, kModemSoundKey);
  s.change_sound = files.ReadInteger(kMainSection, kChangeSoundKey);
  s.battery = files.ReadInteger(kMainSection, kBatteryKey);
  return s;
}

// Each write comes before && so that every key is attempted even after a failure.
bool WriteSoundSettings(SettingsFiles& files, const SoundSettings& settings) {
  bool written = files.WriteText(kMainSection, kLanSoundKey, settings.lan_sound);
  written = files.WriteText(kMainSection, kModemSoundKey, settings.modem_sound) && written;
  written = files.WriteFlag(kMainSection, kChangeSoundKey, settings.change_sound != 0) && written;
  return files.WriteFlag(kMainSection, kBatteryKey, settings.battery != 0) && written;
}

std::int32_t SoundSwitchAfterBatteryRule(const SoundSettings& settings, sys::PowerSource& power) {
  const auto status = power.Query();
  // An empty power status keeps change_sound. A battery value of 2 read from the file also keeps
  // it, since only exactly 1 silences.
  if (status && status->ac_line_status == sys::kOnBattery && settings.battery == 1) return 0;
  return settings.change_sound;
}

}  // namespace kestrum::core
