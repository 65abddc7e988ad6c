/*
 * Checks the settings schema against an INI file written by the test fixture: which profile
 * section and key prefix each connection mode maps to, what every listed text and integer key
 * reads as when missing or overlong, how flags are written, and that a refused write returns false
 * and keeps the file's bytes. The tables pair each key object with its section, its stored name
 * and its read limit or fallback, and the tests drive the fixture's settings object through
 * ReadText, ReadInteger, WriteText and WriteFlag. Tests that replace the file and expect the new
 * values call Reread first.
 */
#include "core/settings/settings_schema.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/settings/settings_files.h"
#include "tests/support/fakes.h"

namespace kestrum::core {
namespace {

using test::CoreFixture;

// The cases show that kModem and the out-of-range values 2 and -1 all fall to the MODEM section
// and prefix, so only kLan selects the LAN profile here.
TEST(ProfileNames, OnlyLanNamesTheLanProfile) {
  EXPECT_STREQ(ProfileSectionFor(kLan), "LAN_PROXY");
  EXPECT_STREQ(ProfilePrefixFor(kLan), "LAN");
  for (ConnectionMode mode : {kModem, 2, -1}) {
    EXPECT_STREQ(ProfileSectionFor(mode), "MODEM_PROXY") << mode;
    EXPECT_STREQ(ProfilePrefixFor(mode), "MODEM") << mode;
  }
}

// Every key of the file, as its readers see it. Texts all default to empty.
struct TextCase {
  const char* section;
  // Its name member must equal the name column; the read test checks this before reading.
  TextKey key;
  const char* name;
  std::size_t longest;  // the most bytes a read returns
};
// Each server key is taken from kServerKeys by index 0 to 4, and the sections alternate so both
// profile sections are read; Exception may return up to 32767 bytes, every other text 255.
const TextCase kTextKeys[] = {
    {"Kestrum", kLanSoundKey, "LanSound", 255},
    {"Kestrum", kModemSoundKey, "ModemSound", 255},
    {"LAN_PROXY", kServerKeys[0].Whole(), "HTTP", 255},
    {"MODEM_PROXY", kServerKeys[1].Whole(), "HTTPS", 255},
    {"LAN_PROXY", kServerKeys[2].Whole(), "FTP", 255},
    {"MODEM_PROXY", kServerKeys[3].Whole(), "Gopher", 255},
    {"LAN_PROXY", kServerKeys[4].Whole(), "Socks", 255},
    {"MODEM_PROXY", kExceptionKey, "Exception", 32767},
};

struct IntegerCase {
  const char* section;
  IntegerKey key;
  const char* name;
  // The value ReadInteger returns when the key is absent from its section.
  std::int32_t fallback;
};
// ChangeSound and Battery fall back to 1, the two proxy flags to 0.
const IntegerCase kIntegerKeys[] = {
    {"Kestrum", kChangeSoundKey, "ChangeSound", 1},
    {"Kestrum", kBatteryKey, "Battery", 1},
    {"MODEM_PROXY", kProxyUseKey, "ProxyUse", 0},
    {"LAN_PROXY", kNotUseLocalKey, "NotUseLocal", 0},
};

TEST(SettingsSchema, MissingKeysReadAsTheirDefaults) {
  CoreFixture f;
  // All three sections exist but are empty, so each default here comes from a missing key, not a
  // missing section.
  const std::string sections = "[Kestrum]\n[LAN_PROXY]\n[MODEM_PROXY]\n";
  f.WriteIni(sections);
  for (const TextCase& c : kTextKeys) {
    EXPECT_EQ(c.key.name, c.name);
    EXPECT_EQ(f.settings.ReadText(c.section, c.key), "") << c.name;
  }
  for (const IntegerCase& c : kIntegerKeys) {
    EXPECT_EQ(c.key.name, c.name);
    EXPECT_EQ(f.settings.ReadInteger(c.section, c.key), c.fallback) << c.name;
  }
  // Compared after every read: reading must not add the defaults to the file.
  EXPECT_EQ(test::ReadFile(f.IniPath()), sections) << "reading writes nothing";
}

TEST(SettingsSchema, TextsAreCutAtTheirReadersLimits) {
  CoreFixture f;
  for (const TextCase& c : kTextKeys) {
    // Each pass replaces the whole file with one section and one 40000-byte value, longer than
    // both limits, so each read shows its cut.
    f.WriteIni(std::string("[") + c.section + "]\n" + c.name + "=" + std::string(40000, 'x') + "\n");
    // Needed because the file changed after the settings object had read it; the read must see
    // this pass's file.
    f.settings.Reread(IniFile::kKestrum);
    EXPECT_EQ(f.settings.ReadText(c.section, c.key), std::string(c.longest, 'x')) << c.name;
  }
}

TEST(SettingsSchema, FlagsAreWrittenAsOneOrZero) {
  CoreFixture f;
  // True is written as 1 and false as 0; a new section is appended after a blank line, and an
  // empty text still writes its key with nothing after the equals sign.
  ASSERT_TRUE(f.settings.WriteFlag(kMainSection, kChangeSoundKey, true));
  ASSERT_TRUE(f.settings.WriteFlag(kMainSection, kBatteryKey, false));
  ASSERT_TRUE(f.settings.WriteText(kLanProxySection, kExceptionKey, ""));
  EXPECT_EQ(test::ReadFile(f.IniPath()), "[Kestrum]\nChangeSound=1\nBattery=0\n\n[LAN_PROXY]\nException=\n");
  // Battery falls back to 1 when missing, so reading 0 proves the written key is found.
  EXPECT_EQ(f.settings.ReadInteger(kMainSection, kBatteryKey), 0) << "a written 0 is no missing key";
}

TEST(SettingsSchema, AWriteThatFailsSaysSoAndLeavesTheFile) {
  CoreFixture f;
  const std::string before = "[Kestrum]\nLanSound=a.wav\n";
  f.WriteIni(before);
  // Leaving only the owner's read permission makes the writes below fail.
  std::filesystem::permissions(f.IniPath(), std::filesystem::perms::owner_read);
  EXPECT_FALSE(f.settings.WriteText(kMainSection, kLanSoundKey, "b.wav"));
  EXPECT_FALSE(f.settings.WriteFlag(kMainSection, kBatteryKey, true));
  EXPECT_EQ(test::ReadFile(f.IniPath()), before);
}

}  // namespace
}  // namespace kestrum::core
