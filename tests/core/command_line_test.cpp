/*
 * Tests of RunEntry, the command-line entry, driven through the fake platform of CoreFixture. Each
 * Machine writes an INI settings file and a hive text file holding the start mode and three
 * connections, then runs one argument. The checks read the outcome back from the hive through the
 * peek helpers: mode, proxy server and default connection. They also check the sounds played and
 * the boxes shown. Further cases cover the windowed start, the -auto probe with its hive-lock
 * rule, and the argument helpers FormArgument, NormaliseArgument and ConnectionNumber.
 */
#include "core/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>
#include <vector>

#include "store/registry.h"
#include "tests/support/fakes.h"
#include "tests/support/registry_peek.h"

namespace kestrum::core {
namespace {

using test::CoreFixture;
using test::HiveFileText;
using test::kInternetSettings;
using test::ShownMessage;
using Strings = std::vector<std::string>;

// This is the box expected whenever an argument names no known connection. It is compared whole:
// caption, text and icon.
const ShownMessage kNoSuchConnection{"接続先指定ｴﾗｰ", "指定のﾀﾞｲｱﾙｱｯﾌﾟ接続先はありません。", sys::MessageIcon::kError};

// The LAN profile has its proxy on and the MODEM profile has it off. The expected server strings
// below come from the HTTP entries, so HTTP=lan:8080 is expected as "http=lan:8080;".
constexpr const char* kSettings =
    "[Kestrum]\nLanSound=lan.wav\nModemSound=SystemAsterisk\nChangeSound=1\nBattery=1\n"
    "[LAN_PROXY]\nHTTP=lan:8080\nProxyUse=1\n"
    "[MODEM_PROXY]\nHTTP=modem:8080\nProxyUse=0\n";

// A machine with three dial-up connections, "Backup" the default, in the given mode.
struct Machine : CoreFixture {
  // Start modes 5 and 1 are written as their byte and any other value as 00, as the first of four
  // hex bytes. Connections are listed in the order Dial A, My ISP, Backup, which is the order
  // connection numbers pick from.
  explicit Machine(int start_mode, const std::string& settings = kSettings) {
    WriteIni(settings);
    WriteHive(HiveFileText()
                  .Key(kInternetSettings, std::string("\"EnableAutodial\"=hex:") +
                                              (start_mode == 5 ? "05" : start_mode == 1 ? "01" : "00") +
                                              ",00,00,00\n\"ProxyServer\"=\"old;\"\n")
                  .Key("RemoteAccess", "\"Default\"=\"Backup\"\n\"InternetProfile\"=\"Backup\"\n")
                  .KeyWithoutBlankLine("RemoteAccess\\Addresses",
                                       "\"Dial A\"=hex:00\n\"My ISP\"=hex:00\n\"Backup\"=hex:00\n"));
  }

  // The windowed callback only counts its calls. No switch form may reach it, and each case checks
  // this through windowed_runs.
  int Run(const std::string& argument) {
    return RunEntry(platform, argument, [this] {
      ++windowed_runs;
      return 0;
    });
  }

  // -99 is returned when no mode can be read, so a missing mode never equals an expected 0 or 1.
  std::int32_t Mode() { return test::PeekMode(hive).value_or(-99); }
  std::string Server() { return test::PeekString(hive, kInternetSettings, "ProxyServer").value_or("<missing>"); }
  std::string Default() { return test::PeekString(hive, "RemoteAccess", "Default").value_or("<missing>"); }

  int windowed_runs = 0;
};

// A hive whose mode is stored with the wrong type.
HiveFileText HiveWithDwordMode(const std::string& dword) {
  // This writes the mode as a dword rather than the hex bytes Machine uses, which the run reports
  // as a wrong data type.
  return HiveFileText().KeyWithoutBlankLine(kInternetSettings, "\"EnableAutodial\"=dword:" + dword + "\n");
}

TEST(CommandLine, SwitchesOfTheSimpleAndConnectionForms) {
  struct Case {
    int start;
    const char* argument;
    int exit_code;
    int mode;
    const char* server;
    const char* default_connection;
    Strings sounds;
  } cases[] = {
      {1, "-lan", 0, 0, "http=lan:8080;", "Backup", {"lan.wav"}},
      {1, " -LAN", 0, 0, "http=lan:8080;", "Backup", {"lan.wav"}},
      {1, "-Lan\t", 0, 0, "http=lan:8080;", "Backup", {"lan.wav"}},
      {0, "-lan", 0, 0, "http=lan:8080;", "Backup", {}},
      {5, "-lan", 0, 0, "http=lan:8080;", "Backup", {"lan.wav"}},
      {0, "-modem", 0, 1, "http=modem:8080;", "Backup", {"SystemAsterisk"}},
      {1, "-MODEM", 0, 1, "http=modem:8080;", "Backup", {}},
      {0, "-modem 2", 0, 1, "http=modem:8080;", "My ISP", {"SystemAsterisk"}},
      {0, "-modem\t2", 0, 1, "http=modem:8080;", "My ISP", {"SystemAsterisk"}},
      {0, "-modem3", 0, 1, "http=modem:8080;", "Backup", {"SystemAsterisk"}},
      {0, "-modem 0", 0, 1, "http=modem:8080;", "Dial A", {"SystemAsterisk"}},
      {0, "-modem -1", 0, 1, "http=modem:8080;", "Dial A", {"SystemAsterisk"}},
      {0, "-modem x", 0, 1, "http=modem:8080;", "Dial A", {"SystemAsterisk"}},
      {0, "-modemx", 0, 1, "http=modem:8080;", "Dial A", {"SystemAsterisk"}},
      {0, "My ISP", 0, 1, "http=modem:8080;", "My ISP", {"SystemAsterisk"}},
      {1, "Dial A", 0, 1, "http=modem:8080;", "Dial A", {}},
  };
  // The cases show several rules. The switch is trimmed and ASCII-lowered before matching. A sound
  // plays only when the mode changes: 0 to -lan plays nothing, while 5 to -lan plays. A number
  // picks the connection by 1-based position, so 2 gives My ISP and 3 gives Backup, while 0,
  // negatives and non-digits give the first. Bare -modem keeps the default connection.
  for (const auto& c : cases) {
    Machine m(c.start);
    EXPECT_EQ(m.Run(c.argument), c.exit_code) << c.argument;
    EXPECT_EQ(m.Mode(), c.mode) << c.argument;
    EXPECT_EQ(m.Server(), c.server) << c.argument;
    EXPECT_EQ(m.Default(), c.default_connection) << c.argument;
    // InternetProfile is checked against the same expected connection, so a switch sets it and
    // Default together.
    EXPECT_EQ(test::PeekString(m.hive, "RemoteAccess", "InternetProfile"), c.default_connection) << c.argument;
    EXPECT_EQ(m.sound.played, c.sounds) << c.argument;
    EXPECT_TRUE(m.messages.shown.empty()) << c.argument;
    EXPECT_EQ(m.windowed_runs, 0);
  }
}

TEST(CommandLine, UnknownConnectionEndsWithTheBoxAndChangesNothing) {
  // A connection name matches only exactly: other case, quotes or a trailing blank make it
  // unknown. Numbers past the three connections and unknown switches are refused too. Each case
  // must exit with 1, show the one box, play nothing and leave the hive text byte for byte as
  // before.
  for (const char* argument : {"-modem 4", "-modem 12", "my isp", "\"My ISP\"", "My ISP ", "-lanx", "-auto2",
                               "-debug"}) {
    Machine m(0);
    const std::string before = m.HiveText();
    EXPECT_EQ(m.Run(argument), 1) << argument;
    EXPECT_EQ(m.messages.shown, std::vector<ShownMessage>{kNoSuchConnection}) << argument;
    EXPECT_EQ(m.HiveText(), before) << argument;
    EXPECT_TRUE(m.sound.played.empty());
  }
}

TEST(CommandLine, ModemAloneNeedsNoConnections) {
  Machine m(0);
  m.WriteHive(HiveFileText()
                  .Key(kInternetSettings, "\"EnableAutodial\"=hex:00,00,00,00\n")
                  .KeyWithoutBlankLine("RemoteAccess"));
  // With no Addresses key, even number 1 is past the end. Bare -modem selects no connection, so it
  // still switches.
  EXPECT_EQ(m.Run("-modem 1"), 1);
  EXPECT_EQ(m.Run("-modem"), 0);
  EXPECT_EQ(m.Mode(), 1);
}

TEST(ConnectionNumber, ReadsThreeCharactersLikeAtol) {
  struct Case {
    const char* normalised;
    long expected;
  } cases[] = {{"-modem2", 2},     {"-modem 2", 2},   {"-modem\t2", 2},  {"-modem 123", 12}, {"-modem123", 123},
               {"-modem -1", -1},  {"-modem+7", 7},   {"-modem x", 0},   {"-modem", 0},      {"-modem  9", 9},
               {"-modem   9", 0},  {"-modem0042", 4}};
  // ConnectionNumber reads at most three characters after "-modem", as atol does: blanks, a sign,
  // then digits up to the first other byte. So " 123" is cut to " 12", giving 12. "   9" is all
  // blanks and gives 0. "0042" is cut to "004" and gives 4.
  for (const auto& c : cases) EXPECT_EQ(ConnectionNumber(c.normalised), c.expected) << c.normalised;
}

// The sound plays when ChangeSound is 1 or missing, and any other value silences it. With
// Battery=1 the sound is held back only when the AC line reads 0. An unknown line status of 255, a
// failed power query, or a Battery value other than 1 all let it play.
TEST(CommandLine, SoundSwitchAndBatteryRule) {
  struct Case {
    const char* name;
    const char* kestrum_section;
    std::optional<std::uint8_t> ac_line;  // nothing: the query fails
    bool plays;
  } cases[] = {
      {"on mains", "ChangeSound=1\nBattery=1", 1, true},
      {"ChangeSound 2", "ChangeSound=2", 1, false},
      {"ChangeSound 0", "ChangeSound=0", 1, false},
      {"defaults", "", 1, true},
      {"on battery, rule on", "Battery=1", 0, false},
      {"on battery, rule off", "Battery=0", 0, true},
      {"on battery, rule 2", "Battery=2", 0, true},
      {"line status unknown", "Battery=1", 255, true},
      {"power query fails", "Battery=1", std::nullopt, true},
  };
  for (const auto& c : cases) {
    // Starting in mode 1 makes -lan always a change, so only the sound varies. This text replaces
    // kSettings whole.
    Machine m(1, std::string("[Kestrum]\nLanSound=lan.wav\n") + c.kestrum_section + "\n");
    // Only the first field varies here, as the AC line value the sound rule reads.
    if (c.ac_line) m.power.status = sys::PowerStatus{*c.ac_line, 1, 50};
    else m.power.status = std::nullopt;
    EXPECT_EQ(m.Run("-lan"), 0) << c.name;
    EXPECT_EQ(m.Mode(), 0) << c.name;
    EXPECT_EQ(m.sound.played, c.plays ? Strings{"lan.wav"} : Strings{}) << c.name;
  }
}

TEST(CommandLine, EmptyArgumentOpensTheWindowAndWritesNothing) {
  for (const char* argument : {"", "   ", "\t \t"}) {
    CoreFixture f;
    int windowed = 0;
    // The fresh fixture has no files, so the checks below prove that a blank argument creates
    // neither the hive nor the INI file. The callback's result becomes the exit code.
    EXPECT_EQ(RunEntry(f.platform, argument, [&] { return ++windowed, 0; }), 0);
    EXPECT_EQ(windowed, 1);
    EXPECT_FALSE(std::filesystem::exists(f.hive.path())) << "a fresh hive is not written by a windowed start";
    EXPECT_FALSE(std::filesystem::exists(f.IniPath()));
  }
}

// -auto writes mode 0 before the probe, which on_probe records. It then ends in LAN when a route
// is found and in MODEM when none is. Sounds follow the change rule against the start mode, so
// start 5 ending in mode 1 plays the MODEM sound. The default connection is never touched.
TEST(Auto, ChoosesByTheProbeWithDiallingOffMeanwhile) {
  struct Case {
    const char* name;
    int start;
    bool address;
    int mode;
    const char* server;
    Strings sounds;
  } cases[] = {
      {"MODEM, address found", 1, true, 0, "http=lan:8080;", {"lan.wav"}},
      {"LAN, address found", 0, true, 0, "http=lan:8080;", {}},
      {"LAN, no address", 0, false, 1, "http=modem:8080;", {"SystemAsterisk"}},
      {"MODEM, no address", 1, false, 1, "http=modem:8080;", {}},
      {"mode 5 restored as LAN", 5, false, 1, "http=modem:8080;", {"SystemAsterisk"}},
  };
  for (const auto& c : cases) {
    Machine m(c.start);
    // Clearing the route makes the fake report no address.
    if (!c.address) m.network.route = std::nullopt;
    std::optional<std::int32_t> mode_during_probe;
    m.network.on_probe = [&] { mode_during_probe = m.Mode(); };
    // The network is asked with the hive unlocked: a slow bus holds up no other switch.
    bool unlocked_while_asked = false;
    // on_route runs while the network is asked for a route. HiveLockIsFree then tells whether the
    // hive lock was released across that call.
    m.network.on_route = [&] { unlocked_while_asked = test::HiveLockIsFree(m.hive); };
    EXPECT_EQ(m.Run(" -AUTO"), 0) << c.name;
    EXPECT_EQ(mode_during_probe, 0) << c.name;
    EXPECT_TRUE(unlocked_while_asked) << c.name;
    EXPECT_EQ(m.Mode(), c.mode) << c.name;
    EXPECT_EQ(m.Server(), c.server) << c.name;
    EXPECT_EQ(m.sound.played, c.sounds) << c.name;
    EXPECT_EQ(m.Default(), "Backup");
  }
}

TEST(Auto, SocketFailuresRestoreTheStartModeThenEnd) {
  struct Case {
    bool startup;
    int exit_code;
    ShownMessage message;
  } cases[] = {
      {false, 1, {"WinSock Initial Error", "WinSockが使用できません。", sys::MessageIcon::kWarning}},
      {true, -1, {"Socket Open Error", "TCP/IPが使用できません。", sys::MessageIcon::kWarning}},
  };
  for (const auto& c : cases) {
    Machine m(1);
    // The first case fails at socket startup and exits with 1. The second fails at opening the TCP
    // socket and exits with -1. Both write back start mode 1 and its profile before the warning,
    // and play no sound.
    m.network.startup = c.startup;
    m.network.tcp = false;
    EXPECT_EQ(m.Run("-auto"), c.exit_code);
    EXPECT_EQ(m.messages.shown, std::vector<ShownMessage>{c.message});
    EXPECT_EQ(m.Mode(), 1);
    EXPECT_EQ(m.Server(), "http=modem:8080;") << "the start mode's profile is applied before the box";
    EXPECT_TRUE(m.sound.played.empty());
  }
}

// Registry errors end with exit code 2 and one box. A hive that fails to parse is named by its
// path and a line number and is left unchanged. A windowed start shows the box but still returns
// 0.
TEST(CommandLine, RegistryErrorsAreShownAndEndWithCode2) {
  Machine wrong_type(0);
  wrong_type.WriteHive(HiveWithDwordMode("00000001"));
  EXPECT_EQ(wrong_type.Run("-lan"), 2);
  ASSERT_EQ(wrong_type.messages.shown.size(), 1u);
  EXPECT_EQ(wrong_type.messages.shown[0],
            (ShownMessage{"Kestrum", "'EnableAutodial' のﾃﾞｰﾀ型が不正です", sys::MessageIcon::kError}));

  Machine broken(0);
  broken.WriteHive(HiveFileText().KeyWithoutBlankLine("X", "\"a\"=nonsense\n"));
  const std::string before = broken.HiveText();
  EXPECT_EQ(broken.Run("-modem"), 2);
  ASSERT_EQ(broken.messages.shown.size(), 1u);
  EXPECT_NE(broken.messages.shown[0].text.find(broken.hive.path().string() + ":4"), std::string::npos)
      << broken.messages.shown[0].text;
  EXPECT_EQ(broken.HiveText(), before);

  Machine windowed(0);
  windowed.WriteHive(HiveWithDwordMode("00000000"));
  EXPECT_EQ(windowed.Run(""), 0) << "a windowed start reports the error and ends normally";
  EXPECT_EQ(windowed.messages.shown.size(), 1u);
}

// A run's box is shown after the hive is let go: a box left open holds up no other switch.
TEST(CommandLine, BoxesAreShownWithTheHiveLetGo) {
  // Each argument reaches its box by a different route: a number past the end, an unknown name, a
  // failed socket startup, and a mode stored as a dword. Each run must show exactly one box, seen
  // with the hive lock free.
  for (const char* argument : {"-modem 4", "No Such", "-auto", "-lan"}) {
    Machine m(0);
    if (std::string_view(argument) == "-lan") {
      m.WriteHive(HiveWithDwordMode("00000001"));
    }
    m.network.startup = false;
    std::vector<bool> free;
    m.messages.on_show = [&] { free.push_back(test::HiveLockIsFree(m.hive)); };
    EXPECT_NE(m.Run(argument), 0) << argument;
    EXPECT_EQ(free, std::vector<bool>{true}) << argument;
  }
}

// argv[0] is skipped and the rest are joined with one space, so words split by the shell and one
// quoted word give the same text.
TEST(FormArgument, JoinsTheWordsWithSingleSpaces) {
  const char* none[] = {"Kestrum"};
  const char* two[] = {"Kestrum", "My", "ISP"};
  const char* quoted[] = {"Kestrum", "My ISP"};
  const char* modem[] = {"Kestrum", "-modem", "2"};
  EXPECT_EQ(FormArgument(1, none), "");
  EXPECT_EQ(FormArgument(3, two), "My ISP");
  EXPECT_EQ(FormArgument(2, quoted), "My ISP");
  EXPECT_EQ(FormArgument(3, modem), "-modem 2");
}

// Only bytes at or below 0x20 are trimmed and only A..Z lowered. Ä and the full-width letter keep
// their bytes, while the ASCII B and C become lower case.
TEST(NormaliseArgument, TrimsControlBytesAndLowersAsciiOnly) {
  EXPECT_EQ(NormaliseArgument(" \t-LAN\r\n"), "-lan");
  EXPECT_EQ(NormaliseArgument("\x01-Auto\x1f"), "-auto");
  EXPECT_EQ(NormaliseArgument("ÄBC Ｘ"), "Äbc Ｘ");
  EXPECT_EQ(NormaliseArgument("   "), "");
}

}  // namespace
}  // namespace kestrum::core
