// The shipped program's windows, driven from inside the program as it ships (its real
// modules, offscreen), and the registry file's raw text after each route: a window start
// leaves the file as it was, and each write of the windows lands once. Also how many
// times each route saves the hive, counted as renames of the file under strace.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "store/hive_file.h"
#include "tests/support/hive_file_text.h"
#include "tests/support/mock_network_manager.h"
#include "tests/support/process.h"
#include "tests/support/registry_peek.h"
#include "tests/support/sandbox.h"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using test::kInternetSettings;
using test::Store;

const std::string kProgram = std::string(KESTRUM_DIST_DIR) + "/Kestrum";

constexpr const char* kSettings =
    "[Kestrum]\nChangeSound=0\n"
    "[LAN_PROXY]\nHTTP=lan:8080\nProxyUse=1\nNotUseLocal=1\nException=intra\n"
    "[MODEM_PROXY]\nHTTP=modem:8080\nProxyUse=1\n";
// The desktop's targets stay out of these runs: only the registry file is looked at.
constexpr const char* kBridge = "[Desktop]\nGNOME=0\nKDE=0\nEnvironment=0\n";

constexpr const char* kModemProxy = "\"ProxyEnable\"=hex:01,00,00,00\n\"ProxyServer\"=\"http=modem:8080;\"\n"
                                    "\"ProxyOverride\"=\"\"\n";
constexpr const char* kLanProxy = "\"ProxyEnable\"=hex:01,00,00,00\n\"ProxyServer\"=\"http=lan:8080;\"\n"
                                  "\"ProxyOverride\"=\"<local>;intra\"\n";

// A whole hive in the form the program writes (a key without values of its own stands
// only in its sub-keys' paths): the mode and proxy values, the dial-up directory
// (hand-written entries, or any lines given) with its default, and one mail account
// whose connection is the LAN.
std::string Hive(int mode, const std::string& proxy, const std::string& default_name,
                 const std::string& entries = "\"Mobile\"=hex:00\n\"Flets\"=hex:00\n") {
  return test::HiveFileText()
      .Key("RemoteAccess", "\"Default\"=\"" + default_name + "\"\n\"InternetProfile\"=\"" + default_name + "\"\n")
      .Key("RemoteAccess\\Addresses", entries)
      .Key("Software\\Microsoft\\Internet Account Manager", "\"Default Mail Account\"=\"00000001\"\n")
      .Key("Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001",
           "\"Account Name\"=\"Work mail\"\n\"POP3 Server\"=\"pop.example\"\n\"Connection Type\"=dword:00000000\n")
      .Key(kInternetSettings, "\"EnableAutodial\"=hex:0" + std::to_string(mode) + ",00,00,00\n" + proxy)
      .str();
}

// How often each value name stands in the text; a name twice in a key would be read by
// other readers with its later value.
std::map<std::string, int> NameCounts(const std::string& text) {
  std::map<std::string, int> counts;
  std::string key;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("[")) key = line;
    if (line.starts_with("\"")) ++counts[key + line.substr(0, line.find("\"=") + 1)];
  }
  return counts;
}

class WindowRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_.Write(Store::kSettings, kSettings);
    sandbox_.Write(Store::kBridge, kBridge);
    sandbox_.Set("QT_QPA_PLATFORM", "offscreen");
  }

  // The environment of a windowed run driven by steps (see tests/support/window_driver.cpp),
  // which then quits.
  std::map<std::string, std::string> DrivenEnv(const std::string& steps) const {
    auto env = sandbox_.Env();
    env["LD_PRELOAD"] = KESTRUM_WINDOW_DRIVER;
    env["KESTRUM_DRIVE"] = steps + ";quit";
    env["KESTRUM_DRIVE_BOXES"] = (sandbox_ / "boxes").string();
    // The driver comes before the sanitizers' run-time library in a sanitizer build.
    if (const char* asan = std::getenv("ASAN_OPTIONS")) {
      env["ASAN_OPTIONS"] = std::string(asan) + ":verify_asan_link_order=0";
    }
    return env;
  }

  // Runs the windows driven by steps; returns what they showed at the end. No message box
  // may appear.
  std::string Drive(const std::string& steps) {
    fs::remove(sandbox_ / "shown");
    const auto r = test::RunProcess({kProgram}, DrivenEnv(steps + ";report:" + (sandbox_ / "shown").string()),
                                    sandbox_.work());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(fs::exists(sandbox_ / "boxes")) << test::ReadFile(sandbox_ / "boxes");
    return fs::exists(sandbox_ / "shown") ? test::ReadFile(sandbox_ / "shown") : std::string();
  }

  test::ProcessResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{kProgram};
    argv.insert(argv.end(), args.begin(), args.end());
    return sandbox_.Run(argv);
  }

  // The times the hive file is replaced while argv runs.
  int HiveSaves(std::vector<std::string> argv, std::map<std::string, std::string> env) {
    const fs::path log = sandbox_ / "strace.log";
    argv.insert(argv.begin(), {"/usr/bin/strace", "-f", "-qq", "-e", "trace=rename,renameat,renameat2", "-o", log});
    // The leak checker of a sanitizer build cannot run under a tracer.
    const auto asan = env.find("ASAN_OPTIONS");
    env["ASAN_OPTIONS"] = (asan != env.end() ? asan->second + ":" : std::string()) + "detect_leaks=0";
    const auto r = test::RunProcess(argv, env, sandbox_.work());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::regex hive_rename(R"(rename.*HKEY_CURRENT_USER\.reg"[^"]*\) = 0)");
    int saves = 0;
    std::istringstream lines(test::ReadFile(log));
    for (std::string line; std::getline(lines, line);) saves += std::regex_search(line, hive_rename) ? 1 : 0;
    return saves;
  }

  std::string HiveText() const { return sandbox_.Text(Store::kHive); }

  // No NetworkManager unless a case starts one.
  test::Sandbox sandbox_;
  sys::HiveFile hive_{sandbox_.Path(Store::kHive)};
};

TEST_F(WindowRoutes, AWindowStartShowsWhatIsStoredAndLeavesTheFileAsItWas) {
  // Written by hand, with a key the program would leave out: kept byte for byte.
  std::string start = Hive(1, kModemProxy, "Flets");
  const std::string accounts = "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Account Manager\\Accounts";
  start.insert(start.find(accounts + "\\"), accounts + "]\n\n");
  sandbox_.Write(Store::kHive, start);

  const std::string shown = Drive("");
  EXPECT_EQ(HiveText(), start) << "opening the windows writes nothing";
  EXPECT_NE(shown.find("Label1=接続ﾓｰﾄﾞ : MODEM\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("ComboBox1=Flets\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("ComboBox1[0]=Mobile\nComboBox1[1]=Flets\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("/Work mail\n"), std::string::npos) << "the mail account is listed\n" << shown;

  // Showing the settings dialog gathers the machine's information again: still no write.
  Drive("click:Button2");
  EXPECT_EQ(HiveText(), start);
}

TEST_F(WindowRoutes, EachWriteOfTheWindowsLandsOnceInTheFile) {
  struct Case {
    const char* route;
    std::string steps;
    std::string start;
    std::string expected;
  } cases[] = {
      {"the mode switch", "click:Button3", Hive(1, kModemProxy, "Flets"), Hive(0, kLanProxy, "Flets")},
      {"the mode switch back", "click:Button3;click:Button3", Hive(1, kModemProxy, "Flets"),
       Hive(1, kModemProxy, "Flets")},
      // The dialog's OK applies the profile of the mode the machine is in.
      {"the settings dialog's OK", "click:Button2;click:EnvSetting",
       Hive(1, "\"ProxyEnable\"=hex:00,00,00,00\n\"ProxyServer\"=\"\"\n\"ProxyOverride\"=\"\"\n", "Flets"),
       Hive(1, kModemProxy, "Flets")},
      {"the default connection", "pick:ComboBox1:0;click:Button4", Hive(1, kModemProxy, "Flets"),
       Hive(1, kModemProxy, "Mobile")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    sandbox_.Write(Store::kHive, c.start);
    Drive(c.steps);
    const std::string text = HiveText();
    EXPECT_EQ(text, c.expected);
    for (const auto& [name, count] : NameCounts(text)) EXPECT_EQ(count, 1) << name;
  }
}

TEST_F(WindowRoutes, EachRouteSavesTheHiveAtMostOnce) {
  struct Case {
    const char* route;
    std::vector<std::string> args;  // a command-line run
    const char* steps;              // else a windowed run driven by these steps
    int saves;
  } cases[] = {
      {"-lan from MODEM", {"-lan"}, nullptr, 1},
      {"-modem 1 from MODEM", {"-modem", "1"}, nullptr, 1},
      {"-modem 2 from MODEM, its connection the default already", {"-modem", "2"}, nullptr, 0},
      {"-modem when nothing changes", {"-modem"}, nullptr, 0},
      {"a window start", {}, "", 0},
      {"a window start with the dialog shown", {}, "click:Button2", 0},
      {"the window's switch", {}, "click:Button3", 1},
      {"the dialog's OK when the profile is applied already", {}, "click:Button2;click:EnvSetting", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    sandbox_.Write(Store::kHive, Hive(1, kModemProxy, "Flets"));
    std::vector<std::string> argv{kProgram};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(HiveSaves(argv, c.steps == nullptr ? sandbox_.Env() : DrivenEnv(c.steps)), c.saves);
    EXPECT_FALSE(fs::exists(sandbox_ / "boxes")) << test::ReadFile(sandbox_ / "boxes");
  }

  // The automatic mode writes the mode off and back around its probe: one save at most,
  // none when it stays in MODEM.
  sandbox_.Write(Store::kHive, Hive(1, kModemProxy, "Flets"));
  const int saves = HiveSaves({kProgram, "-auto"}, sandbox_.Env());
  EXPECT_EQ(saves, test::PeekMode(hive_) == 1 ? 0 : 1);
}

class WindowRoutesWithNetworkManager : public WindowRoutes {
 protected:
  void SetUp() override {
    WindowRoutes::SetUp();
    mock_ = std::make_unique<test::MockNetworkManager>();
    sandbox_.UseSystemBus(mock_->address());
  }

  std::unique_ptr<test::MockNetworkManager> mock_;
};

TEST_F(WindowRoutesWithNetworkManager, WindowStartsLeaveTheMirroredListAsItIs) {
  mock_->AddConnection("Mobile", "1111-aaaa", "gsm");
  mock_->AddConnection("Flets", "2222-bbbb", "pppoe");
  sandbox_.Write(Store::kHive, Hive(1, kModemProxy, "Flets", ""));
  ASSERT_EQ(Run({"-modem", "2"}).exit_code, 0);
  const std::string mirrored = HiveText();
  ASSERT_EQ(mirrored, Hive(1, kModemProxy, "Flets",
                           "\"Mobile\"=\"nm:1111-aaaa\"\n\"Flets\"=\"nm:2222-bbbb\"\n"));

  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    const std::string shown = Drive("");
    EXPECT_EQ(HiveText(), mirrored);
    EXPECT_NE(shown.find("ComboBox1=Flets\nComboBox1[0]=Mobile\nComboBox1[1]=Flets\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("ComboBox1[2]"), std::string::npos) << shown;
  }
}

TEST_F(WindowRoutesWithNetworkManager, AListingCutShortChangesNothing) {
  const std::string entries = "\"Mobile\"=\"nm:1111-aaaa\"\n\"Flets\"=\"nm:2222-bbbb\"\n\"Office\"=\"nm:3333-cccc\"\n";
  struct Case {
    const char* why;
    std::string code;
  } cases[] = {
      {"NetworkManager stalls", "import time; time.sleep(5)"},
      {"NetworkManager ends", "import os; os._exit(0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    mock_ = std::make_unique<test::MockNetworkManager>();
    sandbox_.UseSystemBus(mock_->address());
    mock_->AddConnection("Mobile", "1111-aaaa", "gsm");
    const std::string flets = mock_->AddConnection("Flets", "2222-bbbb", "pppoe");
    mock_->AddConnection("Office", "3333-cccc", "gsm");
    mock_->ReplaceGetSettings(flets, c.code);
    sandbox_.Write(Store::kHive, Hive(1, kModemProxy, "Mobile", entries));

    const auto r = Run({"-modem", "3"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(HiveText(), Hive(1, kModemProxy, "Office", entries)) << "the third entry stays the third";
  }
}

// Started from a folder without a settings file, the windows show the installation's
// profile and the dialog's OK writes that same file: no second Kestrum.ini appears in the
// current folder.
TEST_F(WindowRoutes, TheDialogsOkWritesTheSettingsFileTheRunRead) {
  sandbox_.Write(Store::kHive, Hive(1, kModemProxy, "Flets"));
  const fs::path installed = sandbox_.home() / "Kestrumset";
  test::WriteFile(installed / "Kestrum.ini", kSettings);
  sandbox_.Write(Store::kInstallation, installed.string() + "\n");
  fs::remove(sandbox_.Path(Store::kSettings));

  Drive("click:Button2;click:EnvSetting");
  EXPECT_FALSE(sandbox_.Exists(Store::kSettings));
  const std::string written = test::ReadFile(installed / "Kestrum.ini");
  EXPECT_NE(written, kSettings) << "OK writes every key of both profiles";
  EXPECT_NE(written.find("[MODEM_PROXY]\nHTTP=modem:8080\n"), std::string::npos) << written;
  EXPECT_NE(written.find("Exception=intra\n"), std::string::npos) << written;
  EXPECT_EQ(test::PeekString(hive_, kInternetSettings, "ProxyServer"), "http=modem:8080;");
}

}  // namespace
}  // namespace kestrum
