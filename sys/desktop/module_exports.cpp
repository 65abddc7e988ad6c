// The module's entry point: each target follows the proxy values, or gets its
// settings from before back when the user has switched it off.

#include <optional>
#include <string>

#include "sys/desktop/targets.h"
#include "sys/desktop_bridge.h"

namespace {

using kestrum::sys::DesktopFailure;
using namespace kestrum::sys::desktop;

void Run(std::vector<DesktopFailure>& failures, const char* target, const std::optional<std::string>& failure) {
  if (failure) failures.push_back({target, *failure});
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void kestrum_follow_proxy(const void* request, void* failures) {
  const auto& [values, targets] = *static_cast<const kestrum::sys::DesktopRequest*>(request);
  auto& out = *static_cast<std::vector<DesktopFailure>*>(failures);
  const kestrum::sys::ProxyPlan plan = kestrum::sys::PlanProxy(values);
  Run(out, "GNOME", targets.gnome ? FollowGnome(plan) : RestoreGnome());
  Run(out, "KDE", targets.kde ? FollowKde(plan) : RestoreKde());
  Run(out, "環境変数", targets.environment ? FollowEnvironment(plan) : RestoreEnvironment());
}
