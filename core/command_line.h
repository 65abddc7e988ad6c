#pragma once
// The command line: forming and normalising the argument, the connection
// choices of "-modem N", a connection name and "-auto", and the whole run.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/internet_settings.h"
#include "core/network/lan_presence.h"
#include "core/platform.h"
#include "sys/session/message.h"

namespace kestrum::core {

// The outcome of a command-line form: the mode to switch to and its sound.
struct ModeChoice {
  ConnectionMode target = kLan;
  std::string sound;
  std::vector<std::string> refused;  // keys of the profile last applied that were left out
};

// Thrown by an operation that ends the run with a message. The message is shown once the
// hive is let go, so that a box left open never holds up another switch.
struct EndProcess {
  int exit_code;
  std::string caption;
  std::string text;
  sys::MessageIcon icon;
};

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

// Probes with automatic dialling off, restores the start mode with its profile, and
// chooses LAN when network (read before the hive was locked) is a LAN.
ModeChoice ChooseModeByProbe(const Platform& platform, ConnectionMode start_mode, const NetworkReading& network,
                             const std::string& lan_sound, const std::string& modem_sound);

// One run of the program. run_windowed is called for an empty argument and its
// result is the exit code. Returns the process's exit code.
int RunEntry(const Platform& platform, std::string_view argument, const std::function<int()>& run_windowed);

}  // namespace kestrum::core
