#pragma once
// The switch of the connection mode, one operation for every route that changes it: the
// command line, the main window's switch and the settings dialog's OK. Each route keeps
// its own order of writes through the parameters below.
//
// In the hive's transaction, in this order: the route's settings are saved, the start mode
// is read, with the sounds and the battery rule when the mode may change, the route's
// connection is chosen, the target's profile is applied first when asked (the automatic
// mode probes instead), and when the target differs from the start mode the mode is written
// and its profile applied. The hive is saved once, at the end, and not at all when nothing
// changed. Then, with the hive let go: the sound of a changed mode, the desktop following
// the proxy values with the switch's warnings, and the dial-up line following the mode.

#include <functional>

#include "core/internet_settings.h"
#include "core/platform.h"

namespace kestrum::core {

enum class SwitchTarget {
  kStoredMode,  // the mode stays; its profile is applied again
  kOtherMode,   // away from the stored mode: LAN from 0, MODEM from any other number
  kLan,
  kModem,
  kByProbe,  // LAN when the machine is on a LAN, else MODEM; dialling is off while it probes
};

struct ModeSwitch {
  SwitchTarget target = SwitchTarget::kStoredMode;
  // The target's profile is applied before the mode is compared with the start mode, and
  // again after the mode is written when it changes; otherwise only after the write.
  bool profile_before_mode = true;
  // Whether the dial-up line follows the mode once the hive is let go.
  bool follow_dial_up = false;
  // Saves what the route saves with the switch, before the start mode is read.
  std::function<void()> save_settings;
  // Makes the route's connection the default, once the start mode is read.
  std::function<void()> choose_connection;
  // Told the new mode right after it is written, before its profile is applied.
  std::function<void(ConnectionMode)> on_mode_written;
};

struct SwitchOutcome {
  ConnectionMode mode;  // the mode the switch ended in
  bool changed;         // whether it differs from the start mode
};

// Errors of the hive and of the route's own steps pass out; what was written before them
// is saved. EndProcess comes out of the automatic mode when the probe cannot run.
SwitchOutcome SwitchMode(const Platform& platform, const ModeSwitch& how);

}  // namespace kestrum::core
