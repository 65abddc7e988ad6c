#pragma once
// The end of a command-line run with a message and an exit code.

#include <string>

#include "sys/session/message.h"

namespace kestrum::core {

// Thrown by an operation that ends the run with a message. The message is shown once the
// hive is let go, so that a box left open never holds up another switch.
struct EndProcess {
  int exit_code;
  std::string caption;
  std::string text;
  sys::MessageIcon icon;
};

}  // namespace kestrum::core
