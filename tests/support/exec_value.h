#pragma once
// Reads a Desktop Entry Exec value back into the argument vector it starts, the
// strict way: whatever the writer never produces is refused rather than guessed at.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum::test {

// The argument vector an Exec value stands for: string escapes undone, then split
// at blanks, quotes removed and %% read as %. nullopt when the value is malformed
// or uses a field code.
std::optional<std::vector<std::string>> ParseExec(std::string_view value);

}  // namespace kestrum::test
