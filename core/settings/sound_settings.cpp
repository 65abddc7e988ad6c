#include "core/settings/sound_settings.h"

#include "core/settings/settings_file.h"
#include "sys/devices/power.h"

namespace kestrum::core {

SoundSettings ReadSoundSettings(const sys::WorkingDirectory& cwd) {
  const std::string path = SettingsFilePath(cwd);
  SoundSettings s;
  s.lan_sound = ReadText(path, kMainSection, kLanSoundKey);
  s.modem_sound = ReadText(path, kMainSection, kModemSoundKey);
  s.change_sound = ReadInteger(path, kMainSection, kChangeSoundKey);
  s.battery = ReadInteger(path, kMainSection, kBatteryKey);
  return s;
}

bool WriteSoundSettings(const sys::WorkingDirectory& cwd, const SoundSettings& settings) {
  const std::string path = SettingsFilePath(cwd);
  bool written = WriteText(path, kMainSection, kLanSoundKey, settings.lan_sound);
  written = WriteText(path, kMainSection, kModemSoundKey, settings.modem_sound) && written;
  written = WriteFlag(path, kMainSection, kChangeSoundKey, settings.change_sound != 0) && written;
  return WriteFlag(path, kMainSection, kBatteryKey, settings.battery != 0) && written;
}

std::int32_t SoundSwitchAfterBatteryRule(const SoundSettings& settings, sys::PowerSource& power) {
  const auto status = power.Query();
  if (status && status->ac_line_status == sys::kOnBattery && settings.battery == 1) return 0;
  return settings.change_sound;
}

}  // namespace kestrum::core
