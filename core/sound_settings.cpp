/*
 * Loads the four change-sound keys of section "Kestrum" from the current directory's Kestrum.ini.
 * It decides whether this run plays the sound and names the proxy section for a mode.
 */
#include "core/sound_settings.h"

#include "core/settings_file.h"
#include "sys/power.h"
#include "sys/profile.h"

namespace kestrum::core {

namespace {
// The buffer limits each sound name to 255 bytes.
constexpr std::size_t kSoundNameBuffer = 256;
}

SoundSettings ReadSoundSettings(const sys::WorkingDirectory& cwd) {
  const std::string path = SettingsFilePath(cwd);
  SoundSettings s;
  s.lan_sound = sys::ReadProfileString(kMainSection, "LanSound", "", kSoundNameBuffer, path);
  s.modem_sound = sys::ReadProfileString(kMainSection, "ModemSound", "", kSoundNameBuffer, path);
  s.change_sound = sys::ReadProfileInt(kMainSection, "ChangeSound", 1, path);
  s.battery = sys::ReadProfileInt(kMainSection, "Battery", 1, path);
  return s;
}

std::int32_t SoundSwitchAfterBatteryRule(const SoundSettings& settings, sys::PowerSource& power) {
  const auto status = power.Query();
  // An empty status keeps change_sound. Only an ac_line_status of 0 together with a battery value
  // of exactly 1 gives 0.
  if (status && status->ac_line_status == 0 && settings.battery == 1) return 0;
  return settings.change_sound;
}

// Any value other than kLan maps to "MODEM_PROXY".
const char* ProfileSectionFor(ConnectionMode target) {
  return target == kLan ? kLanProxySection : kModemProxySection;
}

}  // namespace kestrum::core
