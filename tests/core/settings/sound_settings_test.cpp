/*
 * Covers the sound part of the settings: four keys of the Kestrum section read into a
 * SoundSettings value with their defaults, written back with the numbers stored as flags, and a
 * rule that silences the switch sound on battery power. Reads and writes go through the fixture's
 * settings object, and the battery rule reads the power state from a fake power source whose
 * status each case sets. A failed write returns false and leaves the file's bytes as they were.
 */
#include "core/settings/sound_settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/settings/settings_files.h"
#include "tests/support/fakes.h"

namespace kestrum::core {
namespace {

using test::CoreFixture;

TEST(SoundSettings, ReadsTheFourKeysWithTheirDefaults) {
  CoreFixture f;
  // With no file written, both sound names read empty and both numbers read 1.
  const SoundSettings missing = ReadSoundSettings(f.settings);
  EXPECT_EQ(missing.lan_sound, "");
  EXPECT_EQ(missing.modem_sound, "");
  EXPECT_EQ(missing.change_sound, 1);
  EXPECT_EQ(missing.battery, 1);

  // ChangeSound=2 is kept as 2 on reading; only writing turns it into a flag.
  f.WriteIni("[Kestrum]\nLanSound=lan.wav\nModemSound=SystemAsterisk\nChangeSound=2\nBattery=0\n");
  f.settings.Reread(IniFile::kKestrum);
  const SoundSettings stored = ReadSoundSettings(f.settings);
  EXPECT_EQ(stored.lan_sound, "lan.wav");
  EXPECT_EQ(stored.SoundFor(kLan), "lan.wav");
  EXPECT_EQ(stored.SoundFor(kModem), "SystemAsterisk");
  EXPECT_EQ(stored.change_sound, 2) << "numbers read as stored";
  EXPECT_EQ(stored.battery, 0);
}

TEST(SoundSettings, WritesTheKeysInOrderWithNumbersAsFlags) {
  CoreFixture f;
  // The leading comment line and the existing Battery line must survive: Battery is updated in
  // place and the other keys are appended in the order LanSound, ModemSound, ChangeSound.
  f.WriteIni("; sounds\n[Kestrum]\nBattery=1\n");
  // The change_sound of 2 is written as 1, while the blanks around the LAN sound name are written
  // as given.
  EXPECT_TRUE(WriteSoundSettings(f.settings, SoundSettings{" a b.wav ", "", 2, 0}));
  EXPECT_EQ(test::ReadFile(f.IniPath()),
            "; sounds\n[Kestrum]\nBattery=0\nLanSound= a b.wav \nModemSound=\nChangeSound=1\n");
  const SoundSettings back = ReadSoundSettings(f.settings);
  EXPECT_EQ(back.lan_sound, "a b.wav") << "blanks around a value are not read";
  EXPECT_EQ(back.change_sound, 1);
}

TEST(SoundSettings, AFailedWriteIsReportedAndTheFileStaysWhole) {
  CoreFixture f;
  const std::string before = "[Kestrum]\nLanSound=lan.wav\n";
  f.WriteIni(before);
  std::filesystem::permissions(f.IniPath(), std::filesystem::perms::owner_read);
  // Even a default-constructed value is refused by the read-only file.
  EXPECT_FALSE(WriteSoundSettings(f.settings, SoundSettings{}));
  EXPECT_EQ(test::ReadFile(f.IniPath()), before);
}

// The rule returns change_sound unless the AC line reads 0 and battery is exactly 1, in which case
// it returns 0; the value 7 keeps the result apart from the flags 0 and 1.
TEST(SoundSwitchAfterBatteryRule, SilencesOnlyOnBatteryWithTheRuleExactlyOne) {
  struct Case {
    const char* name;
    std::optional<std::uint8_t> ac_line;  // none: the status cannot be read
    std::int32_t battery;
    std::int32_t expected;
  } cases[] = {
      {"on battery, rule 1", 0, 1, 0},
      {"on battery, rule 2", 0, 2, 7},
      {"on battery, rule 0", 0, 0, 7},
      {"on mains", 1, 1, 7},
      {"line status unknown", 255, 1, 7},
      {"status unreadable", std::nullopt, 1, 7},
  };
  for (const auto& c : cases) {
    test::FixedPowerSource power;
    if (c.ac_line) {
      // Only the AC line byte varies; the other two fields stay fixed for every case.
      power.status = sys::PowerStatus{*c.ac_line, 0, 50};
    } else {
      // An empty status stands for a power state that cannot be read, which keeps the sound.
      power.status.reset();
    }
    SoundSettings settings;
    settings.change_sound = 7;
    settings.battery = c.battery;
    EXPECT_EQ(SoundSwitchAfterBatteryRule(settings, power), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace kestrum::core
