// Starts the shortcuts the installation makes through a real desktop launcher
// (gio launch, from GLib), headless: no display, no session bus.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "install/steps/installation.h"
#include "store/hive_file.h"
#include "sys/session/user_folders.h"
#include "tests/support/registry_peek.h"
#include "tests/support/sandbox.h"

namespace kestrum::install {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLauncher = "/usr/bin/gio";

// Stands in for the switcher: writes its working directory, its own path and its
// arguments, one a line, and only then makes the record appear.
constexpr const char* kStandIn =
    "#!/bin/sh\n"
    "{ pwd -P; printf '%s\\n' \"$0\" \"$@\"; } > \"$KESTRUM_RECORD.part\" && "
    "mv \"$KESTRUM_RECORD.part\" \"$KESTRUM_RECORD\"\n";

// Every character a shell or a launcher might take for its own.
const std::string kHostileName = "ｲﾝｽﾄｰﾙ 先 \"dq\" 'sq' $HOME ${X} `id` $(id) 100% %f %% back\\slash ünï (x)&;|*?~#";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find('\n', pos);
    lines.push_back(text.substr(pos, end - pos));
    pos = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

class ShortcutLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kLauncher)) << "gio is missing: run scripts/setup.sh";
    home_ = sandbox_.home();
    sandbox_.Set("KESTRUM_RECORD", (sandbox_ / "record").string());
    locations_.shell = kestrum::sys::UserFoldersFor([&](std::string_view name) -> std::optional<std::string> {
    if (name == "HOME") return home_.string();
    return std::nullopt;
  });
    locations_.current_directory = sandbox_.root().string();
  }

  // The started program inherits the launcher's output pipes, so the run has
  // ended, and the record is complete, once both pipes are closed. The launcher runs
  // in the sandbox's bare environment: no DISPLAY, no session bus.
  test::ProcessResult Launch(const fs::path& desktop_file) {
    return sandbox_.Run({kLauncher, "launch", desktop_file.string()}, sandbox_.root());
  }

  test::Sandbox sandbox_;
  fs::path home_;
  Locations locations_;
};

TEST_F(ShortcutLaunch, EachShortcutStartsTheProgramWithItsSwitchInAHostileFolder) {
  const fs::path ship = sandbox_ / "ship";
  for (const std::string& name : ProgramFiles()) test::WriteFile(ship / name, "stand-in part");
  test::WriteFile(ship / kProgramFile, kStandIn);
  fs::permissions(ship / kProgramFile, fs::perms(0755));
  test::WriteFile(ship / kSettingsFile, "");
  test::WriteFile(ship / kReadMeFile, "");
  locations_.source_folder = ship.string();

  InstallOptions options;
  options.install_folder = (sandbox_ / kHostileName).string();
  ASSERT_EQ(RunInstallation(options, locations_).outcome, Outcome::kDone);

  const fs::path program_menu = home_ / ".local/share/applications/Kestrumset";
  const struct {
    fs::path file;
    std::vector<std::string> arguments;
  } shortcuts[] = {
      {program_menu / "Kestrumset.desktop", {}},
      {program_menu / "MODEMﾓｰﾄﾞ 切替.desktop", {"-MODEM"}},
      {program_menu / "LANﾓｰﾄﾞ 切替.desktop", {"-LAN"}},
      {home_ / ".config/autostart/Kest自動切替.desktop", {"-AUTO"}},
      {home_ / "Desktop/Kestrumset.desktop", {}},
      {home_ / "Desktop/MODEMﾓｰﾄﾞ 切替.desktop", {"-MODEM"}},
      {home_ / "Desktop/LANﾓｰﾄﾞ 切替.desktop", {"-LAN"}},
  };
  for (const auto& s : shortcuts) {
    SCOPED_TRACE(s.file.string());
    const test::ProcessResult valid =
        sandbox_.Run({"/usr/bin/desktop-file-validate", s.file.string()}, sandbox_.root());
    EXPECT_EQ(valid.exit_code, 0) << valid.out << valid.err;
    EXPECT_EQ(valid.out + valid.err, "");

    fs::remove(sandbox_ / "record");
    const test::ProcessResult run = Launch(s.file);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    ASSERT_TRUE(fs::exists(sandbox_ / "record")) << run.out << run.err;

    std::vector<std::string> expected = {fs::canonical(options.install_folder).string(),
                                         options.install_folder + "/" + kProgramFile};
    expected.insert(expected.end(), s.arguments.begin(), s.arguments.end());
    EXPECT_EQ(Lines(test::ReadFile(sandbox_ / "record")), expected);
  }

  // With the program gone, the launcher no longer offers the entries.
  fs::remove(fs::path(options.install_folder) / kProgramFile);
  for (const auto& s : shortcuts) {
    SCOPED_TRACE(s.file.string());
    fs::remove(sandbox_ / "record");
    EXPECT_NE(Launch(s.file).exit_code, 0);
    EXPECT_FALSE(fs::exists(sandbox_ / "record"));
  }
}

TEST_F(ShortcutLaunch, TheShippedProgramSwitchesWithTheSettingsOfItsFolder) {
  locations_.source_folder = KESTRUM_DIST_DIR;
  InstallOptions options;
  options.install_folder = (sandbox_ / kHostileName).string();
  options.ini_overwrite = true;
  ASSERT_EQ(RunInstallation(options, locations_).outcome, Outcome::kDone);
  // The user's proxy for MODEM mode, in the installation folder where the shortcut starts the switcher.
  test::WriteFile(fs::path(options.install_folder) / kSettingsFile,
                  "[Kestrum]\nChangeSound=0\n[MODEM_PROXY]\nHTTP=modem:8080\nProxyUse=1\n");

  const test::ProcessResult run = Launch(home_ / "Desktop/MODEMﾓｰﾄﾞ 切替.desktop");
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;

  sys::HiveFile hive(sandbox_.Path(test::Store::kHive));
  EXPECT_EQ(test::PeekMode(hive), 1);
  EXPECT_EQ(test::PeekString(hive, test::kInternetSettings, "ProxyServer"), "http=modem:8080;");
}

}  // namespace
}  // namespace kestrum::install
