// The windowed start of the switcher and the installer when no window can be shown:
// each ends with one line on standard error and an exit code of its own, never
// with the toolkit's abort.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/exit_codes.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace kestrum {
namespace {

namespace fs = std::filesystem;

const std::string kDist = KESTRUM_DIST_DIR;

class WindowedStart : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "work");
  }

  // A private home and runtime folder; the display variables come from the case.
  std::map<std::string, std::string> Env(const std::map<std::string, std::string>& display) const {
    std::map<std::string, std::string> env = {{"PATH", "/usr/bin:/bin"},
                                              {"HOME", (dir_ / "home").string()},
                                              {"XDG_CONFIG_HOME", (dir_ / "config").string()},
                                              {"XDG_RUNTIME_DIR", (dir_ / "runtime").string()}};
    env.insert(display.begin(), display.end());
    return env;
  }

  test::TempDir dir_;
};

TEST_F(WindowedStart, ADisplayThatCannotBeOpenedEndsWithAMessageAndItsOwnCode) {
  struct Case {
    std::map<std::string, std::string> display;
    const char* why;
  } cases[] = {
      {{}, "画面がないため、ｳｨﾝﾄﾞｳを表示できません。"},
      {{{"DISPLAY", ":97"}}, "画面 (DISPLAY=:97) を開けないため、ｳｨﾝﾄﾞｳを表示できません。"},
      {{{"WAYLAND_DISPLAY", "wayland-99"}}, "画面 (WAYLAND_DISPLAY=wayland-99) を開けないため、ｳｨﾝﾄﾞｳを表示できません。"},
      {{{"DISPLAY", ":97"}, {"WAYLAND_DISPLAY", "wayland-99"}},
       "画面 (DISPLAY=:97 WAYLAND_DISPLAY=wayland-99) を開けないため、ｳｨﾝﾄﾞｳを表示できません。"},
      {{{"QT_QPA_PLATFORM", "xcb"}}, "画面 (QT_QPA_PLATFORM=xcb) を開けないため、ｳｨﾝﾄﾞｳを表示できません。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const auto kestrum = test::RunProcess({kDist + "/Kestrum"}, Env(c.display), dir_ / "work");
    EXPECT_EQ(kestrum.exit_code, core::kExitCannotShowWindows);
    EXPECT_EQ(kestrum.err, std::string("Kestrum: Kestrum: ") + c.why + "\n");

    const auto install = test::RunProcess({kDist + "/install"}, Env(c.display), dir_ / "work");
    EXPECT_EQ(install.exit_code, core::kExitCannotShowWindows);
    EXPECT_EQ(install.err, std::string("install: Kestrumsetｲﾝｽﾄｰﾙ: ") + c.why + "\n");
    EXPECT_FALSE(fs::exists(dir_ / "home/Kestrumset")) << "the installer installed nothing";
  }
}

TEST_F(WindowedStart, AMissingGuiModuleHasItsOwnCode) {
  // The program and its core library, without the GUI module that sits beside them in
  // the ship folder.
  fs::create_directories(dir_ / "ship");
  fs::copy_file(kDist + "/Kestrum", dir_ / "ship/Kestrum");
  fs::copy_file(kDist + "/libkestrum-core.so", dir_ / "ship/libkestrum-core.so");
  const auto r = test::RunProcess({(dir_ / "ship/Kestrum").string()}, Env({{"QT_QPA_PLATFORM", "offscreen"}}),
                                  dir_ / "work");
  EXPECT_EQ(r.exit_code, core::kExitGuiModuleMissing);
  EXPECT_EQ(r.err, "Kestrum: Kestrum: ｳｨﾝﾄﾞｳ表示部品 (libkestrum-gui.so) を読み込めません。\n");
}

TEST_F(WindowedStart, AnOffscreenPlatformStillShowsTheWindows) {
  // Both programs wait for their user; still running after a second means started.
  for (const char* program : {"Kestrum", "install"}) {
    SCOPED_TRACE(program);
    const pid_t pid = test::StartProcess({kDist + "/" + program}, Env({{"QT_QPA_PLATFORM", "offscreen"}}),
                                         dir_ / "work", STDOUT_FILENO, STDERR_FILENO);
    int status = 0;
    pid_t waited = 0;
    for (int i = 0; i < 20 && waited == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      waited = waitpid(pid, &status, WNOHANG);
    }
    EXPECT_EQ(waited, 0) << "ended with " << test::ExitCodeOf(status);
    if (waited == 0) {
      kill(pid, SIGTERM);
      waitpid(pid, &status, 0);
    }
  }
}

}  // namespace
}  // namespace kestrum
