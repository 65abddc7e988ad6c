#pragma once
// The program's version: shown by "--version", and read by the build for the package
// and the manual page, so that it is written in this one place.

namespace kestrum::core {

inline constexpr const char* kVersion = "1.21";

}  // namespace kestrum::core
