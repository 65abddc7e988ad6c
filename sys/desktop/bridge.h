#pragma once
// The desktop's proxy settings, made to hold the proxy values they are given or
// given back what they held before: GNOME's settings, KDE's kioslaverc and the environment file of new
// sessions. What needs GIO (GNOME's settings, the session bus) is done by the
// module libkestrum-desktop.so beside the program, opened only when GNOME may be
// in use or a session bus is there, so that other runs never load GIO.

#include <string>
#include <vector>

#include "sys/desktop/desktop_proxy_values.h"

namespace kestrum::sys {

// What the bridge does with one target.
enum class TargetAction {
  kFollow,   // make it hold the values, keeping its settings from before the first change
  kRestore,  // give it back the settings it had before the first change, and forget them
};

struct DesktopActions {
  TargetAction gnome = TargetAction::kFollow;
  TargetAction kde = TargetAction::kFollow;
  TargetAction environment = TargetAction::kFollow;
};

// A target that could not be made to agree.
struct DesktopFailure {
  std::string target;  // "GNOME", "KDE" or "環境変数" (the environment file)
  std::string reason;
  bool operator==(const DesktopFailure&) const = default;
};

class DesktopBridge {
 public:
  virtual ~DesktopBridge() = default;
  // Does each target's action; a target that is not in use is left alone, and one
  // that follows is touched only where it differs from values. Returns the targets
  // that failed.
  virtual std::vector<DesktopFailure> Apply(const DesktopProxyValues& values, const DesktopActions& actions) = 0;
};

// The bridge of this machine.
class LinuxDesktopBridge : public DesktopBridge {
 public:
  std::vector<DesktopFailure> Apply(const DesktopProxyValues& values, const DesktopActions& actions) override;
};

}  // namespace kestrum::sys
