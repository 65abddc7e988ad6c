#pragma once
// The command line: forming and normalising the argument, the connection
// choices of "-modem N" and a connection name, and the whole run.

#include <functional>
#include <string>
#include <string_view>

#include "core/platform.h"

namespace kestrum::core {

// The program's words after its own name, joined by single spaces.
std::string FormArgument(int argc, const char* const* argv);

// Trims bytes of 0x20 or less at both ends and lower-cases ASCII letters.
std::string NormaliseArgument(std::string_view argument);

// atol over the three characters after "-modem": the 1-based connection number.
long ConnectionNumber(std::string_view normalised);

// Makes the connection numbered by "-modem<N>" the default, or ends the run (1). Counts
// in the directory as the hive holds it: the run mirrors NetworkManager before.
void SelectConnectionByNumber(const Platform& platform, std::string_view normalised);

// Makes the connection with exactly this name the default, or ends the run (1); the
// directory as the hive holds it.
void SelectConnectionByName(const Platform& platform, std::string_view argument);

// One run of the program. run_windowed is called for an empty argument and its
// result is the exit code. Returns the process's exit code.
int RunEntry(const Platform& platform, std::string_view argument, const std::function<int()>& run_windowed);

}  // namespace kestrum::core
