/*
 * Carries out LinuxDesktopBridge::Apply. For each of GNOME, KDE and the environment file, it
 * either follows the given values or restores the earlier settings, and it gathers every failure
 * reason under that target's label. GNOME work goes through the loaded DesktopModule. The module
 * is opened only when GNOME may be in use or, for a restore, when saved GNOME settings exist. A
 * module that cannot be loaded counts as that target's failure.
 */
#include "sys/desktop/bridge.h"

#include <filesystem>
#include <optional>

#include "sys/desktop/desktop_module.h"
#include "sys/desktop/target_files.h"
#include "sys/desktop/targets.h"
#include "sys/session/state_paths.h"
#include "sys/session/user_folders.h"

namespace kestrum::sys {

bool GnomeMayBeInUse() {
  // A session bus, or a dconf user database file in the config folder, is enough to count.
  return HasSessionBus() || PathExists(ConfigFolder() + "/dconf/user");
}

namespace {

std::string MissingModule() { return std::string("部品 (") + DesktopModule::kFile + ") を読み込めません"; }

std::optional<std::string> FollowGnomeThroughModule(const DesktopProxyValues& values) {
  // When GNOME is not in use this reports no failure and never loads the module.
  if (!GnomeMayBeInUse()) return std::nullopt;
  const DesktopModule* module = LoadModule<DesktopModule>();
  if (module == nullptr) return MissingModule();
  std::optional<std::string> failure;
  // The module writes a reason into failure only when it fails; both arguments travel as void
  // pointers to match its entry points.
  module->follow_gnome(&values, &failure);
  return failure;
}

std::optional<std::string> RestoreGnomeThroughModule() {
  // When no settings were saved there is nothing to give back.
  if (!PathExists(SavedSettingsPath("gnome"))) return std::nullopt;
  const DesktopModule* module = LoadModule<DesktopModule>();
  if (module == nullptr) return MissingModule();
  std::optional<std::string> failure;
  module->restore_gnome(&failure);
  return failure;
}

void Collect(std::vector<DesktopFailure>& failures, const char* target, const std::optional<std::string>& failure) {
  // nullopt means the target succeeded and adds nothing.
  if (failure) failures.push_back({target, *failure});
}

}  // namespace

std::vector<DesktopFailure> LinuxDesktopBridge::Apply(const DesktopProxyValues& values,
                                                      const DesktopActions& actions) {
  // GNOME's settings live in dconf; of its files only the one kept from before is ours.
  RemoveTextFileLeftovers(SavedSettingsPath("gnome"));
  const auto follows = [](TargetAction action) { return action == TargetAction::kFollow; };
  std::vector<DesktopFailure> failures;
  // All three targets always run in this order, even after an earlier one fails.
  Collect(failures, "GNOME", follows(actions.gnome) ? FollowGnomeThroughModule(values) : RestoreGnomeThroughModule());
  Collect(failures, "KDE", follows(actions.kde) ? FollowKde(values) : RestoreKde());
  Collect(failures, "環境変数", follows(actions.environment) ? FollowEnvironment(values) : RestoreEnvironment());
  return failures;
}

}  // namespace kestrum::sys
