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
#include "tests/support/sandbox.h"

namespace kestrum {
namespace {

namespace fs = std::filesystem;

const std::string kDist = KESTRUM_DIST_DIR;

class WindowedStart : public ::testing::Test {
 protected:
  // The sandbox's environment; the display variables come from the case.
  std::map<std::string, std::string> Env(const std::map<std::string, std::string>& display) const {
    std::map<std::string, std::string> env = sandbox_.Env();
    env.insert(display.begin(), display.end());
    return env;
  }

  test::Sandbox sandbox_;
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
    const auto kestrum = test::RunProcess({kDist + "/Kestrum"}, Env(c.display), sandbox_.work());
    EXPECT_EQ(kestrum.exit_code, core::kExitCannotShowWindows);
    EXPECT_EQ(kestrum.err, std::string("Kestrum: Kestrum: ") + c.why + "\n");

    const auto install = test::RunProcess({kDist + "/install"}, Env(c.display), sandbox_.work());
    EXPECT_EQ(install.exit_code, core::kExitCannotShowWindows);
    EXPECT_EQ(install.err, std::string("install: Kestrumsetｲﾝｽﾄｰﾙ: ") + c.why + "\n");
    EXPECT_FALSE(fs::exists(sandbox_.home() / "Kestrumset")) << "the installer installed nothing";
  }
}

TEST_F(WindowedStart, AMissingGuiModuleHasItsOwnCode) {
  // The program and its core library, without the module that sits beside them in the
  // ship folder.
  fs::create_directories(sandbox_ / "ship");
  for (const char* file : {"Kestrum", "libkestrum-core.so"}) fs::copy_file(kDist + "/" + file, sandbox_ / "ship" / file);
  const auto r = test::RunProcess({(sandbox_ / "ship/Kestrum").string()}, Env({{"QT_QPA_PLATFORM", "offscreen"}}),
                                  sandbox_.work());
  EXPECT_EQ(r.exit_code, core::kExitGuiModuleMissing);
  EXPECT_EQ(r.err, "Kestrum: Kestrum: ｳｨﾝﾄﾞｳ表示部品 (libkestrum-gui.so) を読み込めません。\n");
}

TEST_F(WindowedStart, AnOffscreenPlatformStillShowsTheWindows) {
  // Both programs wait for their user; still running after a second means started.
  for (const char* program : {"Kestrum", "install"}) {
    SCOPED_TRACE(program);
    const pid_t pid = test::StartProcess({kDist + "/" + program}, Env({{"QT_QPA_PLATFORM", "offscreen"}}),
                                         sandbox_.work(), STDOUT_FILENO, STDERR_FILENO);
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
