// The command line: the input is the argument of one run over fake platform services,
// a small hive with three dial-up connections and a settings file with both proxy
// profiles. The run must end with one of the program's exit codes and leave a hive
// that still parses.

#include <cstddef>
#include <cstdint>
#include <numeric>
#include <string>
#include <string_view>

#include "core/command_line.h"
#include "fuzz/fuzz_support.h"
#include "store/hive_text.h"
#include "store/registry.h"
#include "tests/support/fakes.h"

namespace {

using kestrum::fuzz::Quoted;

using kestrum::sys::kInternetSettingsKey;
constexpr const char* kConnections[] = {"Dial A", "My ISP", "Backup"};

constexpr const char* kSettings =
    "[Kestrum]\nLanSound=lan.wav\nModemSound=SystemAsterisk\nChangeSound=1\nBattery=1\n"
    "[LAN_PROXY]\nHTTP=lan:8080\nHTTPS=lan:8443\nProxyUse=1\n"
    "[MODEM_PROXY]\nHTTP=modem:8080\nSocks=socks:1080\nProxyUse=0\n";

kestrum::test::HiveFileText Hive(int start_mode) {
  return kestrum::test::HiveFileText()
      .Key(kInternetSettingsKey, "\"EnableAutodial\"=hex:0" + std::to_string(start_mode) +
                                     ",00,00,00\n\"ProxyEnable\"=hex:00,00,00,00\n\"ProxyServer\"=\"old;\"\n")
      .Key("RemoteAccess", "\"Default\"=\"Backup\"\n\"InternetProfile\"=\"Backup\"\n")
      .KeyWithoutBlankLine("RemoteAccess\\Addresses", "\"Dial A\"=hex:00\n\"My ISP\"=hex:00\n\"Backup\"=hex:00\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One home for all runs of this process; its files are written anew for each input.
  static kestrum::test::CoreFixture fixture;
  const std::string_view argument(reinterpret_cast<const char*>(data), size);

  // The bytes also pick the start mode and how the network answers a probe, so that
  // every path of "-auto" is reached.
  const unsigned sum = std::accumulate(argument.begin(), argument.end(), 0u,
                                       [](unsigned total, char c) { return total + static_cast<unsigned char>(c); });
  const int start_mode = (sum / 4) % 3 == 2 ? 5 : static_cast<int>((sum / 4) % 3);
  fixture.WriteHive(Hive(start_mode));
  fixture.WriteIni(kSettings);
  fixture.network.startup = true;
  fixture.network.tcp = true;
  fixture.network.route.reset();
  if (sum % 4 == 1) fixture.network.route = kestrum::sys::RouteLink{"eth0", true, false, false, false};
  if (sum % 4 == 2) fixture.network.startup = false;
  if (sum % 4 == 3) fixture.network.tcp = false;
  fixture.sound.played.clear();
  fixture.messages.shown.clear();

  int windowed_runs = 0;
  const int exit_code = kestrum::core::RunEntry(fixture.platform, argument, [&] { return ++windowed_runs, 0; });

  const std::string what = "argument " + Quoted(argument) + " start mode " + std::to_string(start_mode) +
                           " network case " + std::to_string(sum % 4) + " exit code " + std::to_string(exit_code);
  KESTRUM_FUZZ_CHECK(exit_code == 0 || exit_code == 1 || exit_code == -1 || exit_code == 2, what);
  const bool windowed = kestrum::core::NormaliseArgument(argument).empty();
  KESTRUM_FUZZ_CHECK(windowed_runs == (windowed ? 1 : 0), what);
  // A run that ends early says why in one box; a run that succeeds says nothing.
  KESTRUM_FUZZ_CHECK(fixture.messages.shown.size() == (exit_code == 0 ? 0u : 1u),
                     what + " messages " + std::to_string(fixture.messages.shown.size()));
  KESTRUM_FUZZ_CHECK(fixture.sound.played.size() <= 1, what);

  const std::string text = fixture.HiveText();
  kestrum::sys::HiveTree tree;
  try {
    tree = kestrum::sys::ParseHiveText(text, "after.reg");
  } catch (const kestrum::sys::RegistryError& error) {
    kestrum::fuzz::Fail("the hive still parses", what + "\n" + error.what() + "\n" + Quoted(text));
  }
  // The mode is LAN or MODEM (or untouched), and the default is still one of the connections.
  const kestrum::sys::HiveKey* internet = tree.FindKey(kInternetSettingsKey);
  const kestrum::sys::HiveValue* mode = internet ? internet->FindValue("EnableAutodial") : nullptr;
  KESTRUM_FUZZ_CHECK(mode != nullptr && mode->data.size() == 4, what + "\n" + text);
  const int mode_after = static_cast<unsigned char>(mode->data[0]);
  KESTRUM_FUZZ_CHECK(mode_after == 0 || mode_after == 1 || mode_after == start_mode, what + "\n" + text);
  const kestrum::sys::HiveKey* remote = tree.FindKey("RemoteAccess");
  const kestrum::sys::HiveValue* default_connection = remote ? remote->FindValue("Default") : nullptr;
  KESTRUM_FUZZ_CHECK(default_connection != nullptr, what + "\n" + text);
  bool known = false;
  for (const char* name : kConnections) known = known || default_connection->data == name;
  KESTRUM_FUZZ_CHECK(known, what + "\n" + text);
  return 0;
}
