/*
 * Judges from environment variables alone whether windows can be shown, and words the message for
 * when they cannot. NonEmpty treats an empty variable the same as an unset one.
 */
#include "sys/session/display.h"

#include <cstdlib>

namespace kestrum::sys {

namespace {

// This order is also the order in which NoWindowsText names the variables.
constexpr const char* kDisplayVariables[] = {"DISPLAY", "WAYLAND_DISPLAY"};
constexpr const char* kPlatformVariable = "QT_QPA_PLATFORM";

// The variable's value, or nullptr when it is unset or empty.
const char* NonEmpty(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

}  // namespace

bool HasDisplay() {
  for (const char* variable : kDisplayVariables) {
    if (NonEmpty(variable) != nullptr) return true;
  }
  return false;
}

bool CanShowWindows() { return HasDisplay() || NonEmpty(kPlatformVariable) != nullptr; }

std::string NoWindowsText() {
  if (!CanShowWindows()) return "画面がないため、ｳｨﾝﾄﾞｳを表示できません。";
  std::string named;
  // Each set variable becomes name=value, joined by single spaces: with DISPLAY=:0 and
  // QT_QPA_PLATFORM=offscreen set, named is "DISPLAY=:0 QT_QPA_PLATFORM=offscreen".
  for (const char* variable : {kDisplayVariables[0], kDisplayVariables[1], kPlatformVariable}) {
    const char* value = NonEmpty(variable);
    if (value == nullptr) continue;
    if (!named.empty()) named += ' ';
    named += std::string(variable) + "=" + value;
  }
  return "画面 (" + named + ") を開けないため、ｳｨﾝﾄﾞｳを表示できません。";
}

}  // namespace kestrum::sys
