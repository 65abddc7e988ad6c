// Many processes write one hive and one settings file at once: the shipped program
// switching back and forth, and writers that each add values of their own. Afterwards
// both files parse, hold every value written exactly once, and no temporary file is left.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "store/hive_file.h"
#include "store/hive_text.h"
#include "sys/text/profile.h"
#include "store/registry.h"
#include "tests/stress/process_pool.h"
#include "tests/support/hive_file_text.h"
#include "tests/support/registry_peek.h"
#include "tests/support/sandbox.h"
#include "tests/support/temp_dir.h"

namespace kestrum {
namespace {

using test::kInternetSettings;
using test::Store;

const std::string kProgram = std::string(KESTRUM_DIST_DIR) + "/Kestrum";

constexpr std::string_view kWriterMode = "--write-values";

constexpr const char* kSettings =
    "[Kestrum]\nLanSound=\nModemSound=\nChangeSound=1\nBattery=1\n"
    "[LAN_PROXY]\nHTTP=lan:8080\nProxyUse=1\nNotUseLocal=1\nException=intra\n"
    "[MODEM_PROXY]\nHTTP=modem:8080\nSocks=modem:1080\nProxyUse=0\n";

const std::string kLanServer = "http=lan:8080;";
const std::string kModemServer = "http=modem:8080;socks=modem:1080;";

test::HiveFileText StartHive() {
  return test::HiveFileText()
      .Key(kInternetSettings, "\"EnableAutodial\"=hex:00,00,00,00\n")
      .Key("RemoteAccess", "\"Default\"=\"Backup\"\n")
      .Key("RemoteAccess\\Addresses", "\"Dial A\"=hex:00\n\"My ISP\"=hex:00\n\"Backup\"=hex:00\n");
}

// Names of what one writer adds.
std::string SharedValueName(int writer, int i) { return "w" + std::to_string(writer) + "-" + std::to_string(i); }
std::string SharedValueData(int writer, int i) { return "v" + std::to_string(writer) + "." + std::to_string(i); }
std::string OwnKey(int writer) { return "Stress\\W" + std::to_string(writer); }
std::string OwnValueName(int i) { return "n" + std::to_string(i); }
std::string WriterSection(int writer) { return "Writer" + std::to_string(writer); }
std::string WriterKey(int i) { return "k" + std::to_string(i); }
std::string SharedKey(int writer, int i) { return "w" + std::to_string(writer) + "k" + std::to_string(i); }

// Helper mode: one writer process. Every value is one transaction of its own, and each is
// read back at once together with the writer's first one, so a write lost to another
// process shows up at the moment it happens. Exit code 0 when all went well.
int WriteValues(const std::string& hive_path, const std::string& settings, int writer, int count) {
  sys::HiveFile hive(hive_path);
  const auto fail = [&](int i, const std::string& what) {
    std::fprintf(stderr, "writer %d, value %d: %s\n", writer, i, what.c_str());
    return 1;
  };
  try {
    for (int i = 0; i < count; ++i) {
      {
        sys::Registry reg(hive);
        if (!reg.OpenKey("Stress")) return fail(i, "no key Stress");
        reg.WriteString(SharedValueName(writer, i), SharedValueData(writer, i));
        reg.CloseKey();
      }
      {
        sys::Registry reg(hive);
        if (!reg.OpenKey(OwnKey(writer))) return fail(i, "no own key");
        reg.WriteInteger(OwnValueName(i), i);
        reg.CloseKey();
      }
      {
        sys::Registry reg(hive);
        if (!reg.OpenKey("Stress") || reg.ReadString(SharedValueName(writer, i)) != SharedValueData(writer, i) ||
            reg.ReadString(SharedValueName(writer, 0)) != SharedValueData(writer, 0)) {
          return fail(i, "hive value lost");
        }
      }
      const std::string value = std::to_string(writer) + "." + std::to_string(i);
      if (!sys::WriteProfileString(WriterSection(writer), WriterKey(i), value, settings) ||
          !sys::WriteProfileString("Shared", SharedKey(writer, i), value, settings)) {
        return fail(i, "settings file not written");
      }
      if (sys::ReadProfileString(WriterSection(writer), WriterKey(i), "", 64, settings) != value ||
          sys::ReadProfileString("Shared", SharedKey(writer, 0), "", 64, settings) != std::to_string(writer) + ".0") {
        return fail(i, "settings value lost");
      }
    }
  } catch (const std::exception& error) {
    return fail(-1, error.what());
  }
  return 0;
}

// "path|name|type" for every value and "path" for every key, depth-first.
std::vector<std::string> Layout(const sys::HiveTree& tree) {
  std::vector<std::string> out;
  std::vector<std::pair<const sys::HiveKey*, std::string>> pending{{&tree.root(), ""}};
  while (!pending.empty()) {
    const auto [key, path] = pending.back();
    pending.pop_back();
    out.push_back(path);
    for (const auto& value : key->values()) out.push_back(path + "|" + value.name + "|" + std::to_string(value.type));
    for (const sys::HiveKey* sub : key->SubKeys()) pending.emplace_back(sub, path + "\\" + sub->name());
  }
  return out;
}

class ConcurrentWriters : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_.HideSharedData();
    sandbox_.Write(Store::kSettings, kSettings);
  }

  // Runs the lanes at once and expects every command to end with 0 and print nothing.
  void RunAll(const std::vector<std::vector<std::vector<std::string>>>& lanes) {
    int reported = 0;
    test::RunLanes(lanes, sandbox_.Env(), work_, [&](const test::LaneStep& step) {
      if (step.result.exit_code == 0 && step.result.err.empty()) return;
      ++failures_;
      if (++reported <= 10) {  // the first few tell the story
        ADD_FAILURE() << "lane " << step.lane << " step " << step.step << " (" << step.argv.back()
                      << ") ended with " << step.result.exit_code << ": " << step.result.err;
      }
    });
  }

  // The hive's text; fails the test when it does not parse or is not in the form we write
  // (a value written twice would be merged by parsing and so show up here).
  sys::HiveTree ParsedHive() {
    const std::string text = test::ReadFile(HivePath());
    sys::HiveTree tree = sys::ParseHiveText(text, HivePath().string());
    EXPECT_EQ(FormatHiveText(tree), text);
    return tree;
  }

  void ExpectNoTemporaryFiles() {
    // Beside the hive only the desktop's kept settings may appear, never a temporary file.
    std::vector<std::string> names = test::FileNames(HivePath().parent_path());
    std::erase(names, "desktop-before");
    EXPECT_EQ(names, std::vector<std::string>{"HKEY_CURRENT_USER.reg"});
    EXPECT_EQ(test::FileNames(work_), std::vector<std::string>{"Kestrum.ini"});
  }

  std::filesystem::path HivePath() const { return sandbox_.Path(Store::kHive); }

  test::Sandbox sandbox_;
  std::filesystem::path work_ = sandbox_.work();
  sys::HiveFile hive_{HivePath()};
  int failures_ = 0;
};

TEST_F(ConcurrentWriters, SwitchesOfManyProcessesKeepTheHiveWhole) {
  constexpr int kProcesses = 8;
  constexpr int kSwitches = 100;
  const std::vector<std::vector<std::string>> forms = {
      {"-lan"}, {"-modem"}, {"-modem", "1"}, {"-lan"}, {"-modem", "2"}, {"-MODEM 3"}, {" -LAN"}, {"Dial A"},
  };
  std::vector<std::vector<std::vector<std::string>>> lanes(kProcesses);
  for (int lane = 0; lane < kProcesses; ++lane) {
    for (int i = 0; i < kSwitches; ++i) {
      std::vector<std::string> argv{kProgram};
      const auto& form = forms[(i * 3 + lane) % forms.size()];
      argv.insert(argv.end(), form.begin(), form.end());
      lanes[lane].push_back(argv);
    }
  }
  test::WriteFile(HivePath(), StartHive());

  RunAll(lanes);
  ASSERT_EQ(failures_, 0);

  // The same keys and values as after the same switches run one at a time.
  test::TempDir serial_config;
  auto serial_env = sandbox_.Env();
  serial_env["XDG_CONFIG_HOME"] = serial_config.path();
  const std::filesystem::path serial_path = serial_config / "kestrum/HKEY_CURRENT_USER.reg";
  test::WriteFile(serial_path, StartHive());
  for (const auto& form : forms) {
    std::vector<std::string> argv{kProgram};
    argv.insert(argv.end(), form.begin(), form.end());
    ASSERT_EQ(test::RunProcess(argv, serial_env, work_).exit_code, 0);
  }
  EXPECT_EQ(Layout(ParsedHive()), Layout(sys::ParseHiveText(test::ReadFile(serial_path), "serial")));
  EXPECT_TRUE(test::PeekMode(hive_) == 0 || test::PeekMode(hive_) == 1);
  // The proxy values are written in one transaction, so they belong to one profile.
  const auto server = test::PeekString(hive_, kInternetSettings, "ProxyServer");
  const auto bypass = test::PeekString(hive_, kInternetSettings, "ProxyOverride");
  const auto enable = test::PeekBinary(hive_, kInternetSettings, "ProxyEnable");
  const bool lan = server == kLanServer && bypass == "<local>;intra" && enable == std::vector<std::uint8_t>{1, 0, 0, 0};
  const bool modem = server == kModemServer && bypass == "" && enable == std::vector<std::uint8_t>{0, 0, 0, 0};
  EXPECT_TRUE(lan || modem) << server.value_or("(missing)") << " / " << bypass.value_or("(missing)");
  for (const char* name : {"Default", "InternetProfile"}) {
    const auto connection = test::PeekString(hive_, "RemoteAccess", name);
    EXPECT_TRUE(connection == "Dial A" || connection == "My ISP" || connection == "Backup") << name;
  }
  EXPECT_EQ(test::PeekString(hive_, "RemoteAccess", "Default"), test::PeekString(hive_, "RemoteAccess", "InternetProfile"))
      << "both are written in one transaction";
  EXPECT_EQ(test::ReadFile(work_ / "Kestrum.ini"), kSettings) << "switching only reads the settings";
  ExpectNoTemporaryFiles();

  // And the hive still switches.
  const auto r = sandbox_.Run({kProgram, "-modem"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(test::PeekMode(hive_), 1);
  EXPECT_EQ(test::PeekString(hive_, kInternetSettings, "ProxyServer"), kModemServer);
}

// Opposite switches started together end as the two run one after the other would: the
// mode and the proxy values of the one that came last, never the mode of one with the
// proxy values of the other; also when they are the first to make the hive.
TEST_F(ConcurrentWriters, OppositeSwitchesEndAsIfRunInTurn) {
  constexpr int kRounds = 500;
  constexpr int kFreshRounds = 100;  // the first switches of an account, with no hive or folder yet
  const auto env = sandbox_.Env();
  int wrong = 0;
  for (int round = 0; round < kRounds + kFreshRounds && wrong < 5; ++round) {
    if (round < kRounds) {
      test::WriteFile(HivePath(), StartHive());
    } else {
      std::filesystem::remove_all(HivePath().parent_path());
    }
    const bool modem_first = round % 2 == 0;
    std::vector<pid_t> pids;
    for (const char* argument : {modem_first ? "-modem" : "-lan", modem_first ? "-lan" : "-modem"}) {
      const std::string name = argument + 1;
      pids.push_back(test::Spawn({kProgram, argument}, env, work_, sandbox_ / ("out." + name), sandbox_ / ("err." + name)));
    }
    for (const pid_t pid : pids) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_EQ(test::ExitCodeOf(status), 0) << "round " << round;
    }
    const auto mode = test::PeekMode(hive_);
    const auto server = test::PeekString(hive_, kInternetSettings, "ProxyServer");
    const auto enable = test::PeekBinary(hive_, kInternetSettings, "ProxyEnable");
    const bool lan_last = mode == 0 && server == kLanServer && enable == std::vector<std::uint8_t>{1, 0, 0, 0};
    const bool modem_last = mode == 1 && server == kModemServer && enable == std::vector<std::uint8_t>{0, 0, 0, 0};
    if (!lan_last && !modem_last) {
      ++wrong;
      ADD_FAILURE() << "round " << round << ": mode " << mode.value_or(-1) << " with " << server.value_or("(none)");
    }
  }
  ExpectNoTemporaryFiles();
}

TEST_F(ConcurrentWriters, EveryValueOfEveryWriterIsKeptOnce) {
  constexpr int kWriters = 8;
  constexpr int kValues = 40;
  constexpr int kSwitchers = 2;  // the program switching in between, reading the settings file
  test::HiveFileText hive_text = StartHive().Key("Stress");
  for (int w = 0; w < kWriters; ++w) hive_text.Key(OwnKey(w));
  test::WriteFile(HivePath(), hive_text);

  std::vector<std::vector<std::vector<std::string>>> lanes;
  for (int w = 0; w < kWriters; ++w) {
    lanes.push_back({{test::SelfPath(), std::string(kWriterMode), HivePath(), (work_ / "Kestrum.ini").string(),
                      std::to_string(w), std::to_string(kValues)}});
  }
  for (int s = 0; s < kSwitchers; ++s) {
    lanes.emplace_back();
    for (int i = 0; i < 20; ++i) lanes.back().push_back({kProgram, i % 2 == s ? "-lan" : "-modem"});
  }
  RunAll(lanes);
  ASSERT_EQ(failures_, 0);

  // The hive: each writer's values in the shared key in the order written, each once.
  const sys::HiveTree tree = ParsedHive();
  const sys::HiveKey* shared = tree.FindKey("Stress");
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->values().size(), static_cast<std::size_t>(kWriters * kValues));
  std::vector<int> next(kWriters, 0);
  for (const auto& value : shared->values()) {
    int writer = -1, i = -1;
    ASSERT_EQ(std::sscanf(value.name.c_str(), "w%d-%d", &writer, &i), 2) << value.name;
    ASSERT_TRUE(writer >= 0 && writer < kWriters) << value.name;
    EXPECT_EQ(i, next[writer]++) << value.name;
    EXPECT_EQ(value.data, SharedValueData(writer, i));
  }
  for (int w = 0; w < kWriters; ++w) {
    const sys::HiveKey* own = tree.FindKey(OwnKey(w));
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(own->values().size(), static_cast<std::size_t>(kValues)) << w;
    for (int i = 0; i < kValues; ++i) {
      EXPECT_EQ(own->values()[i].name, OwnValueName(i));
      EXPECT_EQ(own->values()[i].data, std::string({static_cast<char>(i), 0, 0, 0}));
    }
  }

  // The settings file: the old text untouched in front, then each section once, its keys in
  // the order written, each once.
  const std::string text = test::ReadFile(work_ / "Kestrum.ini");
  ASSERT_TRUE(text.starts_with(kSettings)) << text.substr(0, 400);
  std::map<std::string, std::vector<std::string>> sections;
  std::string current;
  std::istringstream lines(text.substr(std::string_view(kSettings).size()));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    if (line.front() == '[') {
      current = line.substr(1, line.size() - 2);
      EXPECT_FALSE(sections.contains(current)) << "section written twice: " << line;
      sections[current];
    } else {
      sections[current].push_back(line);
    }
  }
  EXPECT_EQ(sections.size(), static_cast<std::size_t>(kWriters + 1));
  std::set<std::string> shared_lines(sections["Shared"].begin(), sections["Shared"].end());
  EXPECT_EQ(shared_lines.size(), sections["Shared"].size()) << "a key written twice";
  EXPECT_EQ(shared_lines.size(), static_cast<std::size_t>(kWriters * kValues));
  for (int w = 0; w < kWriters; ++w) {
    std::vector<std::string> expected;
    for (int i = 0; i < kValues; ++i) {
      const std::string value = std::to_string(w) + "." + std::to_string(i);
      expected.push_back(WriterKey(i) + "=" + value);
      EXPECT_TRUE(shared_lines.contains(SharedKey(w, i) + "=" + value)) << SharedKey(w, i);
    }
    EXPECT_EQ(sections[WriterSection(w)], expected);
  }
  ExpectNoTemporaryFiles();
}

}  // namespace
}  // namespace kestrum

int main(int argc, char** argv) {
  if (argc == 6 && std::string_view(argv[1]) == kestrum::kWriterMode) {
    return kestrum::WriteValues(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
