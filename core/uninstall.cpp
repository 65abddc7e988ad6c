/*
 * Puts the desktop's proxy settings back first, then removes the per-user files only if that
 * restore produced no failure. Both steps collect failure texts in a list rather than stopping at
 * the first, and RunUninstall shows each text in its own error box before choosing the exit code.
 */
#include "core/uninstall.h"

#include <new>
#include <string>
#include <vector>

#include "core/desktop/desktop_proxy.h"
#include "core/exit_codes.h"
#include "core/installed_files.h"
#include "core/program_caption.h"
#include "sys/desktop/bridge.h"
#include "sys/desktop/turn.h"
#include "sys/files/file_removal.h"
#include "store/hive_file.h"
#include "sys/session/message.h"
#include "sys/session/state_paths.h"
#include "store/registry.h"
#include "sys/shell/shortcut.h"

namespace kestrum::core {

namespace {

// Joins without doubling the root slash: ("/", "a") gives "/a", while ("/opt", "a") gives
// "/opt/a".
std::string In(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The reason is passed by reference, so it is read only after the removal call has filled it in.
// It is added to the list only when that step failed.
void Collect(std::vector<std::string>& failures, bool done, const std::string& reason) {
  if (!done) failures.push_back(reason);
}

std::vector<std::string> RestoreDesktop(const Platform& platform) {
  std::vector<std::string> failures;
  try {
    // Plans from the proxy values read now. Every bridge target is then asked to restore, and each
    // failure it reports becomes one text naming its target.
    const ProxyPlan last = PlanProxy(ReadProxyValues(platform));
    const sys::DesktopActions restore_every_target{sys::TargetAction::kRestore, sys::TargetAction::kRestore,
                                                   sys::TargetAction::kRestore};
    for (const sys::DesktopFailure& failure : platform.desktop.Apply(last.desktop, restore_every_target)) {
      failures.push_back("ﾃﾞｽｸﾄｯﾌﾟのﾌﾟﾛｷｼ設定 (" + failure.target + ") を元に戻せません。\n" + failure.reason);
    }
  } catch (const sys::RegistryError& error) {
    failures.push_back(error.what());
  } catch (const std::bad_alloc&) {
    failures.push_back("ﾒﾓﾘ不足で実行できません。");
  }
  return failures;
}

std::vector<std::string> RemoveUserFiles(const sys::UserFolders& shell, const std::string& desktop_turn_lock) {
  std::vector<std::string> failures;
  std::string reason;
  const std::string config = sys::StateFolder(shell.config);
  // Without a readable installation record, the installed copy is left alone, but the menu,
  // desktop and autostart entries are still removed.
  if (const auto folder = ReadInstallationRecord(InstallationRecordPath(shell.config))) {
    for (const std::string& name : ProgramFiles()) Collect(failures, sys::RemoveFileAt(In(*folder, name), reason), reason);
    for (const char* name : {kSettingsFile, kReadMeFile}) {
      Collect(failures, sys::RemoveFileAt(In(*folder, name), reason), reason);
    }
    Collect(failures, sys::RemoveFolderIfEmpty(In(*folder, kIconFolder), reason), reason);
    Collect(failures, sys::RemoveFolderIfEmpty(*folder, reason), reason);
  }
  const std::string menu = In(shell.programs, kProgramMenuFolder);
  for (const char* link : kModeLinks) {
    Collect(failures, sys::RemoveFileAt(sys::ShortcutFilePath(In(menu, link)), reason), reason);
    Collect(failures, sys::RemoveFileAt(sys::ShortcutFilePath(In(shell.desktop, link)), reason), reason);
  }
  Collect(failures, sys::RemoveFolderIfEmpty(menu, reason), reason);
  Collect(failures, sys::RemoveFileAt(sys::ShortcutFilePath(In(shell.autostart, kStartupLink)), reason), reason);
  // An empty lock path means there is no lock file to remove.
  if (!desktop_turn_lock.empty()) Collect(failures, sys::RemoveFileAt(desktop_turn_lock, reason), reason);
  // The record goes last with the rest of the folder: a failure above leaves it for a second run.
  if (failures.empty()) Collect(failures, sys::RemoveTree(config, reason), reason);
  return failures;
}

}  // namespace

int RunUninstall(const Platform& platform, const sys::UserFolders& shell) {
  std::vector<std::string> failures = RestoreDesktop(platform);
  // The lock path is derived from the hive's lock path.
  if (failures.empty()) failures = RemoveUserFiles(shell, sys::DesktopTurn::LockPath(platform.hive.lock_path()));
  for (const std::string& text : failures) platform.messages.Show(kProgramCaption, text, sys::MessageIcon::kError);
  return failures.empty() ? kExitDone : kExitUninstallFailed;
}

}  // namespace kestrum::core
