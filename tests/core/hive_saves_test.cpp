// How many times each command-line form saves the hive, counted on the recording disk
// the fixture's hive is saved through: a switch saves once, a form that changes nothing
// not at all, and the automatic mode's probe, which sets the mode off and back, adds no
// save of its own.

#include <gtest/gtest.h>

#include <string>

#include "core/command_line.h"
#include "tests/support/fakes.h"
#include "tests/support/registry_peek.h"

namespace kestrum::core {
namespace {

using test::kInternetSettings;

constexpr const char* kSettings =
    "[Kestrum]\nChangeSound=0\n"
    "[LAN_PROXY]\nHTTP=lan:8080\nProxyUse=1\nNotUseLocal=1\nException=intra\n"
    "[MODEM_PROXY]\nHTTP=modem:8080\nProxyUse=1\n";

// MODEM with its profile applied and "Flets" the default, in the form the program writes,
// so that a run that changes nothing has nothing to save.
test::HiveFileText ModemHive() {
  return test::HiveFileText()
      .Key("RemoteAccess", "\"Default\"=\"Flets\"\n\"InternetProfile\"=\"Flets\"\n")
      .Key("RemoteAccess\\Addresses", "\"Mobile\"=hex:00\n\"Flets\"=hex:00\n")
      .Key(kInternetSettings, "\"EnableAutodial\"=hex:01,00,00,00\n\"ProxyEnable\"=hex:01,00,00,00\n"
                              "\"ProxyServer\"=\"http=modem:8080;\"\n\"ProxyOverride\"=\"\"\n");
}

TEST(HiveSaves, EachFormSavesTheHiveAtMostOnce) {
  struct Case {
    const char* argument;
    int saves;
  } cases[] = {
      {"-lan", 1},
      {"-modem 1", 1},
      {"-modem 2", 0},  // its connection is the default already
      {"-modem", 0},
      {"Flets", 0},
      {"-auto", 1},  // the fixture's network is a wired LAN
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    test::CoreFixture machine;
    machine.WriteIni(kSettings);
    machine.WriteHive(ModemHive());
    ASSERT_EQ(machine.HiveText(), ModemHive().str());
    machine.disk.Clear();

    EXPECT_EQ(RunEntry(machine.platform, c.argument, [] { return 0; }), 0);
    EXPECT_EQ(machine.disk.Replacements(machine.hive.path()), c.saves);
    if (c.saves == 0) EXPECT_EQ(machine.HiveText(), ModemHive().str());
  }
}

TEST(HiveSaves, AnAutomaticRunThatStaysInModemSavesNothing) {
  test::CoreFixture machine;
  machine.network.route.reset();  // no default route: MODEM
  machine.network.address.reset();
  machine.WriteIni(kSettings);
  machine.WriteHive(ModemHive());
  machine.disk.Clear();

  EXPECT_EQ(RunEntry(machine.platform, "-auto", [] { return 0; }), 0);
  EXPECT_EQ(test::PeekMode(machine.hive), 1);
  EXPECT_EQ(machine.disk.Replacements(machine.hive.path()), 0);
  EXPECT_EQ(machine.HiveText(), ModemHive().str());
}

}  // namespace
}  // namespace kestrum::core
