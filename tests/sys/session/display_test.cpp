/*
 * Checks that HasDisplay, CanShowWindows and NoWindowsText follow DISPLAY, WAYLAND_DISPLAY and
 * QT_QPA_PLATFORM. Each loop iteration sets the three variables through a DisplayEnvironment, and
 * its destructor puts the process's own values back before the next case. An empty value counts as
 * unset. Only DISPLAY or WAYLAND_DISPLAY give a display, while QT_QPA_PLATFORM alone still allows
 * windows.
 */
#include "sys/session/display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kestrum::sys {
namespace {

// The three variables of one case; nullptr is unset. The test's own values are put
// back afterwards.
class DisplayEnvironment {
 public:
  DisplayEnvironment(const char* display, const char* wayland, const char* platform) {
    // All three values are saved before any is changed, so the destructor can restore each one;
    // saved_[i] means something only when had_[i] is true.
    for (int i = 0; i < 3; ++i) {
      const char* old = std::getenv(kNames[i]);
      had_[i] = old != nullptr;
      // The value is copied because the pointer from getenv may be overwritten by the setenv and
      // unsetenv calls that follow.
      if (had_[i]) saved_[i] = old;
    }
    Set(0, display);
    Set(1, wayland);
    Set(2, platform);
  }
  ~DisplayEnvironment() {
    // A variable the test process did not have is unset again rather than left empty.
    for (int i = 0; i < 3; ++i) Set(i, had_[i] ? saved_[i].c_str() : nullptr);
  }
  // Copying is refused so that two objects can never restore the same variables twice.
  DisplayEnvironment(const DisplayEnvironment&) = delete;
  DisplayEnvironment& operator=(const DisplayEnvironment&) = delete;

 private:
  static constexpr const char* kNames[3] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  static void Set(int i, const char* value) {
    if (value == nullptr) unsetenv(kNames[i]);
    else setenv(kNames[i], value, 1);
  }
  std::string saved_[3];
  bool had_[3] = {};
};

TEST(Display, EmptyValuesNameNoDisplayAndThePlatformAloneAllowsWindows) {
  // This text is expected whenever no variable holds a non-empty value.
  const std::string kNone = "画面がないため、ｳｨﾝﾄﾞｳを表示できません。";
  const struct Case {
    const char* what;
    const char* display;
    const char* wayland;
    const char* platform;
    bool has_display;
    bool can_show_windows;
    std::string no_windows_text;
  } cases[] = {
      {"nothing set", nullptr, nullptr, nullptr, false, false, kNone},
      {"all empty", "", "", "", false, false, kNone},
      {"X11", ":97", nullptr, nullptr, true, true, "画面 (DISPLAY=:97) を開けないため、ｳｨﾝﾄﾞｳを表示できません。"},
      {"Wayland, empty DISPLAY", "", "wayland-9", nullptr, true, true,
       "画面 (WAYLAND_DISPLAY=wayland-9) を開けないため、ｳｨﾝﾄﾞｳを表示できません。"},
      {"platform only", nullptr, nullptr, "offscreen", false, true,
       "画面 (QT_QPA_PLATFORM=offscreen) を開けないため、ｳｨﾝﾄﾞｳを表示できません。"},
      {"all three", ":97", "wayland-9", "xcb", true, true,
       "画面 (DISPLAY=:97 WAYLAND_DISPLAY=wayland-9 QT_QPA_PLATFORM=xcb) を開けないため、ｳｨﾝﾄﾞｳを表示できません。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The object lives for one iteration only, so each case starts from the test process's own
    // environment.
    const DisplayEnvironment environment(c.display, c.wayland, c.platform);
    EXPECT_EQ(HasDisplay(), c.has_display);
    EXPECT_EQ(CanShowWindows(), c.can_show_windows);
    // The text lists only non-empty variables, in the order DISPLAY, WAYLAND_DISPLAY,
    // QT_QPA_PLATFORM. For example, the case with an empty DISPLAY names WAYLAND_DISPLAY=wayland-9
    // alone.
    EXPECT_EQ(NoWindowsText(), c.no_windows_text);
  }
}

}  // namespace
}  // namespace kestrum::sys
