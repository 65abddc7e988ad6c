// The installer and the installed switcher on a real X server (Xvfb), as a desktop
// sees them: the captions their windows carry and the window class the menu entry
// names.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "install/steps/installation.h"
#include "tests/support/process.h"
#include "tests/support/sandbox.h"

namespace kestrum::install {
namespace {

namespace fs = std::filesystem;

struct XWindow {
  std::string id;
  std::string name;
  std::string wm_class;  // the class half of WM_CLASS
};

// Ends a started process when the test is done with it.
class Running {
 public:
  explicit Running(pid_t pid) : pid_(pid) {}
  ~Running() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  pid_t pid_;
};

class DesktopSession : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xwininfo", "/usr/bin/xdotool"}) {
      ASSERT_TRUE(fs::exists(tool)) << tool << " is missing: run scripts/setup.sh";
    }
    // Xvfb picks a free display and writes its number on the descriptor named.
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    xvfb_ = test::StartProcess({"/usr/bin/Xvfb", "-displayfd", "1", "-r", "-nolisten", "tcp", "-screen", "0", "800x600x24"},
                               {{"PATH", "/usr/bin:/bin"}}, sandbox_.root(), pipe_fds[1], STDERR_FILENO);
    close(pipe_fds[1]);
    std::string number;
    char c = 0;
    while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipe_fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    sandbox_.Set("DISPLAY", ":" + number);
    sandbox_.Set("LANG", "C.UTF-8");
    // On a real X server Qt reads the keymap through libxkbcommon-x11, which hands strndup
    // a name that has no terminating NUL; valid for strndup, but a sanitizer build's
    // strict string checks stop the program on it. The other checks stay on.
    if (const char* options = std::getenv("ASAN_OPTIONS")) {
      sandbox_.Set("ASAN_OPTIONS", std::regex_replace(options, std::regex("strict_string_checks=1"),
                                                      "strict_string_checks=0"));
    }
  }

  void TearDown() override {
    if (xvfb_ <= 0) return;
    kill(xvfb_, SIGTERM);
    int status = 0;
    waitpid(xvfb_, &status, 0);
  }

  pid_t Start(const std::string& program) {
    return test::StartProcess({program}, sandbox_.Env(), sandbox_.work(), STDOUT_FILENO, STDERR_FILENO);
  }

  // The top-level windows of the display, with their names and classes.
  std::vector<XWindow> Windows() const {
    const auto r = sandbox_.Run({"/usr/bin/xwininfo", "-root", "-children"}, sandbox_.root());
    static const std::regex kLine(R"re(^\s+(0x[0-9a-f]+) "(.*)": \((?:"[^"]*" "([^"]*)")?\))re");
    std::vector<XWindow> windows;
    std::size_t pos = 0;
    while (pos < r.out.size()) {
      const std::size_t end = r.out.find('\n', pos);
      const std::string line = r.out.substr(pos, end - pos);
      pos = end == std::string::npos ? r.out.size() : end + 1;
      std::smatch m;
      if (std::regex_search(line, m, kLine)) windows.push_back({m[1], m[2], m[3]});
    }
    return windows;
  }

  // The window whose class is the given one and whose name is exactly the given
  // one, once it has appeared; nullopt after some seconds.
  std::optional<XWindow> WaitForWindow(const std::string& wm_class, const std::string& name) const {
    for (int i = 0; i < 200; ++i) {
      for (const XWindow& w : Windows()) {
        if (w.wm_class == wm_class && w.name == name) return w;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
  }

  std::string Names() const {
    std::string names;
    for (const XWindow& w : Windows()) names += "\"" + w.name + "\" (" + w.wm_class + ")\n";
    return names;
  }

  // Whether the window has been destroyed within some seconds.
  bool WaitUntilGone(const XWindow& window) const {
    for (int i = 0; i < 200; ++i) {
      const std::vector<XWindow> windows = Windows();
      if (std::none_of(windows.begin(), windows.end(), [&](const XWindow& w) { return w.id == window.id; })) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // A key typed into the window, as after a click on it: with no window manager the
  // input focus goes nowhere by itself, so the window is given it first. The server
  // repeats no key (Xvfb -r), so a slow program sees each key once.
  void Key(const XWindow& window, const char* key) const {
    const auto r =
        sandbox_.Run({"/usr/bin/xdotool", "windowfocus", "--sync", window.id, "key", key}, sandbox_.root());
    EXPECT_EQ(r.exit_code, 0) << key << ": " << r.err;
  }

  test::Sandbox sandbox_;
  pid_t xvfb_ = -1;
};

std::string KeyOf(const fs::path& file, const std::string& key) {
  const std::string text = test::ReadFile(file);
  const std::size_t at = text.find("\n" + key + "=");
  if (at == std::string::npos) return {};
  const std::size_t start = at + key.size() + 2;
  return text.substr(start, text.find('\n', start) - start);
}

TEST_F(DesktopSession, TheInstallersBoxesCarryExactlyTheirCaptionsAndTheMenuEntryNamesTheWindowClass) {
  const Running installer(Start(std::string(KESTRUM_DIST_DIR) + "/install"));
  const auto form = WaitForWindow("install", "Kestrumsetｲﾝｽﾄｰﾙ");
  ASSERT_TRUE(form) << Names();

  // Esc asks the cancel question; Esc again is No and returns to the window.
  Key(*form, "Escape");
  const auto question = WaitForWindow("install", "ｲﾝｽﾄｰﾙ中止");
  ASSERT_TRUE(question) << Names();
  Key(*question, "Escape");
  ASSERT_TRUE(WaitUntilGone(*question)) << Names();

  // Enter is OK: the installation into the home folder, then the end box.
  Key(*form, "Return");
  const auto done = WaitForWindow("install", "Kestrumset Install");
  ASSERT_TRUE(done) << Names();
  const fs::path entry = sandbox_.data() / "applications/Kestrumset/Kestrumset.desktop";
  ASSERT_TRUE(fs::exists(entry));

  // The installed switcher's main window has the class its menu entry names.
  const std::string wm_class = KeyOf(entry, "StartupWMClass");
  EXPECT_EQ(wm_class, "Kestrum");
  const Running kestrum(Start(KeyOf(entry, "TryExec")));
  bool found = false;
  for (int i = 0; i < 200 && !found; ++i) {
    for (const XWindow& w : Windows()) found = found || (w.wm_class == wm_class && w.name.starts_with("Kestrum Ver."));
    if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(found) << Names();
}

}  // namespace
}  // namespace kestrum::install
