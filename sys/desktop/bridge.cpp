#include "sys/desktop/bridge.h"

#include <filesystem>
#include <optional>

#include "sys/desktop/desktop_module.h"
#include "sys/desktop/target_files.h"
#include "sys/desktop/targets.h"
#include "sys/shell/shell_folders.h"

namespace kestrum::sys {

bool GnomeMayBeInUse() {
  return HasSessionBus() || PathExists(CurrentShellFolders().config + "/dconf/user");
}

namespace {

std::string MissingModule() { return std::string("部品 (") + DesktopModule::kFile + ") を読み込めません"; }

std::optional<std::string> FollowGnomeThroughModule(const ProxyPlan& plan) {
  if (!GnomeMayBeInUse()) return std::nullopt;
  const DesktopModule* module = LoadModule<DesktopModule>();
  if (module == nullptr) return MissingModule();
  std::optional<std::string> failure;
  module->follow_gnome(&plan, &failure);
  return failure;
}

std::optional<std::string> RestoreGnomeThroughModule() {
  if (!PathExists(SavedSettingsPath("gnome"))) return std::nullopt;
  const DesktopModule* module = LoadModule<DesktopModule>();
  if (module == nullptr) return MissingModule();
  std::optional<std::string> failure;
  module->restore_gnome(&failure);
  return failure;
}

void Collect(std::vector<DesktopFailure>& failures, const char* target, const std::optional<std::string>& failure) {
  if (failure) failures.push_back({target, *failure});
}

}  // namespace

std::vector<DesktopFailure> LinuxDesktopBridge::Follow(const std::function<ProxyValues()>& read_values,
                                                       const DesktopTargets& targets) {
  // GNOME's settings live in dconf; of its files only the one kept from before is ours.
  RemoveTextFileLeftovers(SavedSettingsPath("gnome"));
  const ProxyPlan plan = PlanProxy(read_values());
  std::vector<DesktopFailure> failures;
  Collect(failures, "GNOME", targets.gnome ? FollowGnomeThroughModule(plan) : RestoreGnomeThroughModule());
  Collect(failures, "KDE", targets.kde ? FollowKde(plan) : RestoreKde());
  Collect(failures, "環境変数", targets.environment ? FollowEnvironment(plan) : RestoreEnvironment());
  return failures;
}

}  // namespace kestrum::sys
