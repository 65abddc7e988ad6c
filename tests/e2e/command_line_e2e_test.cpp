// Runs the shipped program as a user would, each test in a sandbox of its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "core/network/lan_presence.h"
#include "store/hive_file.h"
#include "sys/net/network.h"
#include "store/registry.h"
#include "tests/support/hive_file_text.h"
#include "tests/support/process.h"
#include "tests/support/registry_peek.h"
#include "tests/support/sandbox.h"

namespace kestrum {
namespace {

using test::kInternetSettings;
using test::Store;

// The built program, run as a separate process in each test.
const std::string kProgram = std::string(KESTRUM_DIST_DIR) + "/Kestrum";

// LAN turns the proxy on with local bypass and one exception; MODEM has proxy use off yet sets
// HTTP and Socks, and the cases still expect both servers in ProxyServer after a switch to MODEM.
constexpr const char* kSettings =
    "[Kestrum]\nLanSound=\nModemSound=\nChangeSound=1\nBattery=1\n"
    "[LAN_PROXY]\nHTTP=lan:8080\nProxyUse=1\nNotUseLocal=1\nException=intra\n"
    "[MODEM_PROXY]\nHTTP=modem:8080\nSocks=modem:1080\nProxyUse=0\n";

// The bytes give EnableAutodial, read as mode 0 for "00,00,00,00" and 1 for "01,00,00,00". Three
// dial-up connections are listed with Backup as default; a number after -modem picks by position,
// so 1 gives Dial A, 2 My ISP, and 4 has no match.
std::string HiveWithMode(const char* mode_bytes) {
  return test::HiveFileText()
      .Key(kInternetSettings, "\"EnableAutodial\"=hex:" + std::string(mode_bytes) + "\n")
      .Key("RemoteAccess", "\"Default\"=\"Backup\"\n")
      .Key("RemoteAccess\\Addresses", "\"Dial A\"=hex:00\n\"My ISP\"=hex:00\n\"Backup\"=hex:00\n");
}

class CommandLineRun : public ::testing::Test {
 protected:
  void SetUp() override { sandbox_.HideSharedData(); }

  // Puts the program path first, so each case gives only its arguments.
  test::ProcessResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), kProgram);
    return sandbox_.Run(args);
  }

  // These read hive_ straight from its file and are empty when the value is missing.
  std::optional<std::int32_t> Mode() { return test::PeekMode(hive_); }
  std::optional<std::string> Server() { return test::PeekString(hive_, kInternetSettings, "ProxyServer"); }
  std::optional<std::string> Default() { return test::PeekString(hive_, "RemoteAccess", "Default"); }

  test::Sandbox sandbox_;
  // Declared after sandbox_, so the sandbox exists before its hive path is taken.
  sys::HiveFile hive_{sandbox_.Path(Store::kHive)};
};

// The cases show that an option ignores case and surrounding blanks, and that a bare connection
// name, even split over two arguments, switches to MODEM with that connection as default.
TEST_F(CommandLineRun, EveryFormSwitchesAndEndsWithZero) {
  struct Case {
    std::vector<std::string> args;
    const char* start;
    std::int32_t mode;
    const char* server;
    const char* default_connection;
  } cases[] = {
      {{"-lan"}, "01,00,00,00", 0, "http=lan:8080;", "Backup"},
      {{" -LAN"}, "01,00,00,00", 0, "http=lan:8080;", "Backup"},
      {{"-modem"}, "00,00,00,00", 1, "http=modem:8080;socks=modem:1080;", "Backup"},
      {{"-modem", "2"}, "00,00,00,00", 1, "http=modem:8080;socks=modem:1080;", "My ISP"},
      {{"-MODEM 1"}, "00,00,00,00", 1, "http=modem:8080;socks=modem:1080;", "Dial A"},
      {{"My ISP"}, "00,00,00,00", 1, "http=modem:8080;socks=modem:1080;", "My ISP"},
      {{"My", "ISP"}, "00,00,00,00", 1, "http=modem:8080;socks=modem:1080;", "My ISP"},
  };
  for (const auto& c : cases) {
    // Both files are rewritten each pass, so no case sees the previous case's switch.
    sandbox_.Write(Store::kHive, HiveWithMode(c.start));
    sandbox_.Write(Store::kSettings, kSettings);
    const auto r = Run(c.args);
    EXPECT_EQ(r.exit_code, 0) << c.args[0] << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Mode(), c.mode) << c.args[0];
    EXPECT_EQ(Server(), c.server) << c.args[0];
    EXPECT_EQ(Default(), c.default_connection) << c.args[0];
    // In LAN mode NotUseLocal=1 and Exception=intra give "<local>;intra"; in MODEM the override is
    // emptied.
    EXPECT_EQ(test::PeekString(hive_, kInternetSettings, "ProxyOverride"), c.mode == 0 ? "<local>;intra" : "");
  }
}

TEST_F(CommandLineRun, AutoWithoutNetworkManagerFollowsTheDefaultRoute) {
  sandbox_.Write(Store::kHive, HiveWithMode("01,00,00,00"));
  sandbox_.Write(Store::kSettings, kSettings);
  sys::PosixNetworkStack network;
  // The expected mode comes from the same kernel check on the default route, so the test holds
  // whether or not this machine has a LAN address.
  const bool has_address = core::ReadByKernel(network.DefaultRouteLink()).lan;

  const auto r = Run({"-auto"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Mode(), has_address ? 0 : 1);
  EXPECT_EQ(Server(), has_address ? "http=lan:8080;" : "http=modem:8080;socks=modem:1080;");
}

// An index past the three connections, a name still wrapped in quotes, and an unknown option each
// give exit 1, the same message, and an unchanged hive.
TEST_F(CommandLineRun, FailureMessagesAndExitCodes) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* err;
  } cases[] = {
      {{"-modem", "4"}, 1, "Kestrum: 接続先指定ｴﾗｰ: 指定のﾀﾞｲｱﾙｱｯﾌﾟ接続先はありません。\n"},
      {{"\"My ISP\""}, 1, "Kestrum: 接続先指定ｴﾗｰ: 指定のﾀﾞｲｱﾙｱｯﾌﾟ接続先はありません。\n"},
      {{"-lanx"}, 1, "Kestrum: 接続先指定ｴﾗｰ: 指定のﾀﾞｲｱﾙｱｯﾌﾟ接続先はありません。\n"},
  };
  for (const auto& c : cases) {
    sandbox_.Write(Store::kHive, HiveWithMode("00,00,00,00"));
    sandbox_.Write(Store::kSettings, kSettings);
    const std::string before = sandbox_.Text(Store::kHive);
    const auto r = Run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
    EXPECT_EQ(sandbox_.Text(Store::kHive), before) << c.args[0];
  }
}

// Each broken hive ends the run with exit 2 and its bytes untouched; the message carries "Kestrum:
// " twice and either a position suffix or the type error for EnableAutodial.
TEST_F(CommandLineRun, RegistryErrorsEndWithCode2AndKeepTheHive) {
  struct Case {
    const char* name;
    std::string hive;
    const char* expected_in_err;
  } cases[] = {
      {"unparsable", test::HiveFileText().Key("A", "\"x\"=what\n"), ":4"},
      {"not a hive", "hello\n", ":1"},
      {"wrong type", test::HiveFileText().Key(kInternetSettings, "\"EnableAutodial\"=dword:00000001\n"),
       "'EnableAutodial' のﾃﾞｰﾀ型が不正です"},
  };
  for (const auto& c : cases) {
    sandbox_.Write(Store::kHive, c.hive);
    const auto r = Run({"-modem"});
    EXPECT_EQ(r.exit_code, 2) << c.name;
    EXPECT_TRUE(r.err.starts_with("Kestrum: Kestrum: ")) << r.err;
    EXPECT_NE(r.err.find(c.expected_in_err), std::string::npos) << r.err;
    EXPECT_EQ(sandbox_.Text(Store::kHive), c.hive) << c.name;
  }
}

TEST_F(CommandLineRun, FreshHomeStartsFromAFreshSystem) {
  // With no hive, a numbered connection has nothing to match, and this failing run creates no
  // hive.
  auto r = Run({"-modem", "1"});
  EXPECT_EQ(r.exit_code, 1) << "a fresh system has no dial-up connections";
  EXPECT_FALSE(sandbox_.Exists(Store::kHive)) << "reading alone creates nothing";

  // A plain -modem creates the hive with the seeded keys; with no settings file ProxyServer is
  // empty and no settings file is made.
  r = Run({"-modem"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Mode(), 1);
  EXPECT_EQ(Server(), "") << "no settings file: the proxy is switched off";
  EXPECT_FALSE(sandbox_.Exists(Store::kSettings));
  sys::Registry reg(hive_);
  EXPECT_TRUE(reg.OpenKey("Software\\Microsoft\\Internet Account Manager\\Accounts")) << "seeded";
  EXPECT_TRUE(reg.OpenKey("RemoteAccess\\Addresses")) << "seeded";
}

// With no arguments, or only blanks, the program wants its window and, without a display, exits
// with 3.
TEST_F(CommandLineRun, WithoutADisplayTheWindowCannotOpen) {
  sandbox_.Write(Store::kHive, HiveWithMode("01,00,00,00"));
  const std::string before = sandbox_.Text(Store::kHive);
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"  "}}) {
    const auto r = Run(args);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.err, "Kestrum: Kestrum: 画面がないため、ｳｨﾝﾄﾞｳを表示できません。\n");
  }
  EXPECT_EQ(sandbox_.Text(Store::kHive), before) << "a windowed start switches nothing";
}

TEST_F(CommandLineRun, ASilentSwitchLoadsNeitherTheGuiNorTheSoundLibraries) {
  sandbox_.Write(Store::kHive, HiveWithMode("01,00,00,00"));
  // ChangeSound=0, so a switch needs no sound.
  sandbox_.Write(Store::kSettings, "[Kestrum]\nChangeSound=0\n");
  auto env = sandbox_.Env();
  // Libraries the run opens are reported on stderr, where the checks below look for them.
  env["LD_DEBUG"] = "libs";  // the dynamic loader reports every library it opens
  const auto r = test::RunProcess({kProgram, "-lan"}, env, sandbox_.work());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(Mode(), 0);
  for (const char* library : {"libQt6", "libkestrum-gui", "libsndfile", "libasound"}) {
    EXPECT_EQ(r.err.find(library), std::string::npos) << library;
  }
  // Without this check, the absence of the other names could mean the report was never captured.
  EXPECT_NE(r.err.find("libstdc++"), std::string::npos) << "the loader's report was not seen";
}

// A switch reads each settings file once, however many of its steps ask (the profiles
// applied around the probe, the sounds, the desktop targets, the dial-up record), and
// reading changes none of them.
TEST_F(CommandLineRun, EachSettingsFileIsOpenedOncePerSwitch) {
  const std::filesystem::path kestrum_ini = sandbox_.Path(Store::kSettings);
  const std::filesystem::path bridge_ini = sandbox_.Path(Store::kBridge);
  const std::filesystem::path dialup_ini = sandbox_.Path(Store::kDialup);
  const std::string bridge_text = "[Desktop]\nGNOME=0\nKDE=0\nEnvironment=0\n[NetworkManager]\nDialOnModem=1\n";
  const std::string dialup_text = "[Dialled]\nActive=\n";
  struct Case {
    std::vector<std::string> args;
    const char* start;
    // The run of -modem must not open the dial-up file and -lan opens it once.
    int dialup_opens;  // -1: whichever the probe decides, at most once
  } cases[] = {
      {{"-modem"}, "00,00,00,00", 0},
      {{"-modem", "2"}, "00,00,00,00", 0},
      {{"-lan"}, "01,00,00,00", 1},
      {{"-auto"}, "01,00,00,00", -1},
  };
  for (const Case& c : cases) {
    // Label for messages, such as "-modem 2" for a two-argument case.
    const std::string what = c.args.front() + (c.args.size() > 1 ? " " + c.args.back() : "");
    sandbox_.Write(Store::kHive, HiveWithMode(c.start));
    sandbox_.Write(Store::kSettings, kSettings);
    test::WriteFile(bridge_ini, bridge_text);
    test::WriteFile(dialup_ini, dialup_text);
    const std::filesystem::path log = sandbox_ / "strace.log";
    // -f follows child processes too, and the log goes to a file so stderr stays the program's.
    std::vector<std::string> argv{"/usr/bin/strace", "-f", "-qq", "-e", "trace=open,openat", "-o", log, kProgram};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto env = sandbox_.Env();
    env["ASAN_OPTIONS"] = "detect_leaks=0";  // the leak checker of a sanitizer build cannot run under a tracer
    const auto r = test::RunProcess(argv, env, sandbox_.work());
    ASSERT_EQ(r.exit_code, 0) << what << r.err;

    const std::string trace = test::ReadFile(log);
    const auto opens = [&](const std::filesystem::path& path) {
      int count = 0;
      std::istringstream lines(trace);
      for (std::string line; std::getline(lines, line);) {
        // A line counts when it names an open call and the path in quotes; the boolean adds 0 or
        // 1.
        count += line.find("open") != std::string::npos && line.find('"' + path.string() + '"') != std::string::npos;
      }
      return count;
    };
    EXPECT_EQ(opens(kestrum_ini), 1) << what;
    EXPECT_EQ(opens(bridge_ini), 1) << what;
    if (c.dialup_opens < 0) {
      EXPECT_LE(opens(dialup_ini), 1) << what;
    } else {
      EXPECT_EQ(opens(dialup_ini), c.dialup_opens) << what;
    }
    // Reading left every settings file byte for byte as written.
    EXPECT_EQ(test::ReadFile(kestrum_ini), kSettings) << what;
    EXPECT_EQ(test::ReadFile(bridge_ini), bridge_text) << what;
    EXPECT_EQ(test::ReadFile(dialup_ini), dialup_text) << what;
    if (c.args.front() != "-auto") EXPECT_EQ(Mode(), c.args.front() == "-lan" ? 0 : 1) << what;
    // Only "-modem 2" changes the default connection; every other case keeps Backup.
    EXPECT_EQ(Default(), what == "-modem 2" ? "My ISP" : "Backup") << what;
  }
}

// The settings file in the working directory wins over a Kestrum.ini in the home folder.
TEST_F(CommandLineRun, TheSettingsFileIsTheOneInTheWorkingDirectory) {
  sandbox_.Write(Store::kHive, HiveWithMode("00,00,00,00"));
  test::WriteFile(sandbox_.home() / "Kestrum.ini", "[LAN_PROXY]\nHTTP=wrong:1\n");
  sandbox_.Write(Store::kSettings, "[LAN_PROXY]\nHTTP=right:2\n");
  EXPECT_EQ(Run({"-lan"}).exit_code, 0);
  EXPECT_EQ(Server(), "http=right:2;");
}

// From a folder without a settings file, the run uses the installation's, which the
// installer recorded; it never turns the proxy off for want of a file.
TEST_F(CommandLineRun, WithoutASettingsFileHereTheInstallationsIsUsed) {
  // The record holds the installed folder's path followed by a newline.
  const std::filesystem::path installed = sandbox_.home() / "Kestrumset";
  test::WriteFile(installed / "Kestrum.ini", kSettings);
  sandbox_.Write(Store::kInstallation, installed.string() + "\n");
  // Neither home nor /tmp has a settings file, so both runs must use the installed one.
  for (const std::filesystem::path& folder : {sandbox_.home(), std::filesystem::path("/tmp")}) {
    sandbox_.Write(Store::kHive, HiveWithMode("00,00,00,00"));
    const auto r = sandbox_.Run({kProgram, "-modem"}, folder);
    EXPECT_EQ(r.exit_code, 0) << folder << r.err;
    EXPECT_EQ(Server(), "http=modem:8080;socks=modem:1080;") << folder;
  }
  // Using the installed file does not copy it into home.
  EXPECT_FALSE(std::filesystem::exists(sandbox_.home() / "Kestrum.ini"));

  // Without a record, the defaults: no proxy.
  std::filesystem::remove(sandbox_.Path(Store::kInstallation));
  sandbox_.Write(Store::kHive, HiveWithMode("00,00,00,00"));
  // With the record removed and no local file, the switch still succeeds but leaves ProxyServer
  // empty.
  EXPECT_EQ(sandbox_.Run({kProgram, "-modem"}, sandbox_.home()).exit_code, 0);
  EXPECT_EQ(Server(), "");
}

// --help and --version answer on standard output, in the locale's language, and touch
// nothing: the raw bytes of the hive and the settings file stay, and no file is made.
TEST_F(CommandLineRun, HelpAndVersionTouchNothing) {
  // The help text's first words follow LANG, and no run may write stderr, the hive or the settings
  // file.
  sandbox_.Write(Store::kHive, HiveWithMode("01,00,00,00"));
  sandbox_.Write(Store::kSettings, kSettings);
  const std::string hive = sandbox_.Text(Store::kHive);
  struct Case {
    std::vector<std::string> args;
    const char* lang;
    const char* starts_with;
  } cases[] = {
      {{"--help"}, "C.UTF-8", "Usage: kestrum "},
      {{"-h"}, "en_GB.UTF-8", "Usage: kestrum "},
      {{"--help"}, "ja_JP.UTF-8", "使い方: kestrum "},
      {{"--version"}, "ja_JP.UTF-8", "Kestrum 1.21\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{kProgram};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::map<std::string, std::string> env = sandbox_.Env();
    env["LANG"] = c.lang;
    const auto r = test::RunProcess(argv, env, sandbox_.work());
    EXPECT_EQ(r.exit_code, 0) << c.args[0] << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with(c.starts_with)) << r.out;
    EXPECT_EQ(sandbox_.Text(Store::kHive), hive);
    EXPECT_EQ(sandbox_.Text(Store::kSettings), kSettings);
  }
  // With no hive at all, --help still creates none.
  std::filesystem::remove(sandbox_.Path(Store::kHive));
  EXPECT_EQ(Run({"--help"}).exit_code, 0);
  EXPECT_FALSE(sandbox_.Exists(Store::kHive));

  // A dial-up connection named --help is chosen as one, as before.
  sandbox_.Write(Store::kHive, test::HiveFileText()
                .Key(kInternetSettings, "\"EnableAutodial\"=hex:00,00,00,00\n")
                .Key("RemoteAccess\\Addresses", "\"--help\"=hex:00\n"));
  // Once a dial-up connection is named --help, the argument selects it: no output, mode 1, and
  // that connection as default.
  const auto r = Run({"--help"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Default(), "--help");
  EXPECT_EQ(Mode(), 1);
}

}  // namespace
}  // namespace kestrum
