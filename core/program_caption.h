#pragma once
// The caption of the switcher's own messages: the boxes and lines of the command
// line and the error boxes of its windows. The settings file's main section and the
// program's file name read the same, but they are other things and keep their own names.

namespace kestrum::core {

inline constexpr const char* kProgramCaption = "Kestrum";

}  // namespace kestrum::core
