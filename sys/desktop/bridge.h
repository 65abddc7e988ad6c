#pragma once
// The desktop's proxy settings, made to agree with the Internet Settings' proxy
// values: GNOME's settings, KDE's kioslaverc and the environment file of new
// sessions. What needs GIO (GNOME's settings, the session bus) is done by the
// module libkestrum-desktop.so beside the program, opened only when GNOME may be
// in use or a session bus is there, so that other runs never load GIO.

#include <functional>
#include <string>
#include <vector>

#include "sys/desktop/proxy_plan.h"

namespace kestrum::sys {

// Which targets follow the proxy values; a target switched off gets back the
// settings it had before the bridge first changed it.
struct DesktopTargets {
  bool gnome = true;
  bool kde = true;
  bool environment = true;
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
  // Makes every target that is switched on and in use agree with the values that
  // read_values gives, touching only what differs. Callers hold the hive's
  // transaction, so runs of several processes take turns and the last switch's
  // values are the ones that stay. Returns the targets that failed; what read_values
  // throws is passed on.
  virtual std::vector<DesktopFailure> Follow(const std::function<ProxyValues()>& read_values,
                                             const DesktopTargets& targets) = 0;
};

// The bridge of this machine.
class LinuxDesktopBridge : public DesktopBridge {
 public:
  std::vector<DesktopFailure> Follow(const std::function<ProxyValues()>& read_values,
                                     const DesktopTargets& targets) override;
};

}  // namespace kestrum::sys
