// Kestrum: switches the Internet connection set-up between LAN and MODEM.

#include <cstdio>
#include <cstdlib>

#include "core/command_line.h"
#include "core/exit_codes.h"
#include "core/installed_files.h"
#include "core/program_caption.h"
#include "core/program_options.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_files.h"
#include "core/uninstall.h"
#include "sys/desktop/bridge.h"
#include "sys/session/display.h"
#include "sys/modules/gui_module.h"
#include "store/hive_file.h"
#include "sys/session/machine_info.h"
#include "sys/session/message.h"
#include "sys/net/network.h"
#include "sys/nm/network_manager.h"
#include "sys/devices/power.h"
#include "sys/session/user_folders.h"
#include "sys/devices/sound.h"
#include "sys/files/working_directory.h"

namespace {

using kestrum::core::Platform;

int RunWindowed(const Platform& platform) {
  // The display is checked before the module is loaded, so a run without a display exits with
  // kExitCannotShowWindows instead of failing inside the GUI.
  if (!kestrum::sys::CanShowWindows()) {
    platform.messages.Show(kestrum::core::kProgramCaption, kestrum::sys::NoWindowsText(),
                           kestrum::sys::MessageIcon::kError);
    return kestrum::core::kExitCannotShowWindows;
  }
  const auto* module = kestrum::sys::LoadModule<kestrum::sys::GuiModule>();
  // A null result means the module could not be loaded; the run exits with kExitGuiModuleMissing.
  if (module == nullptr) {
    platform.messages.Show(kestrum::core::kProgramCaption, "ｳｨﾝﾄﾞｳ表示部品 (libkestrum-gui.so) を読み込めません。",
                           kestrum::sys::MessageIcon::kError);
    return kestrum::core::kExitGuiModuleMissing;
  }
  // The window's own exit code becomes the program's exit code.
  return module->run_windowed(&platform);
}

int RunOption(const Platform& platform, kestrum::core::ProgramOption option, const kestrum::sys::UserFolders& shell) {
  using kestrum::core::ProgramOption;
  switch (option) {
    case ProgramOption::kHelp: {
      // A locale variable that is unset comes back from getenv as nullptr, which JapaneseMessages
      // skips over.
      const bool japanese =
          kestrum::core::JapaneseMessages(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
      std::fputs(kestrum::core::UsageText(japanese).c_str(), stdout);
      return kestrum::core::kExitDone;
    }
    case ProgramOption::kVersion:
      std::fputs(kestrum::core::VersionText().c_str(), stdout);
      return kestrum::core::kExitDone;
    case ProgramOption::kUninstall:
      return kestrum::core::RunUninstall(platform, shell);
  }
  // This line is reached only for a value outside the three listed cases.
  return kestrum::core::kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
  // The hive at its default path is shared, through Platform, by every operation of the run.
  kestrum::sys::HiveFile hive(kestrum::sys::HiveFile::DefaultPath());
  // One settings file for the whole run, the dialog's OK included: read and written in one folder.
  const kestrum::sys::FixedDirectory cwd(kestrum::core::ChooseSettingsFolder(
      kestrum::sys::ProcessWorkingDirectory(), kestrum::core::InstallationRecordPath(kestrum::sys::ConfigFolder())));
  // The settings are read relative to cwd, so the folder has to be fixed before they are built.
  kestrum::core::SettingsFiles settings(cwd);
  kestrum::sys::AlsaSoundPlayer sound;
  kestrum::sys::SysfsPowerSource power;
  kestrum::sys::PosixNetworkStack network;
  kestrum::sys::DesktopMessagePresenter messages;
  kestrum::sys::LinuxMachineInfo machine;
  kestrum::sys::ModuleNetworkManager network_manager;
  kestrum::sys::LinuxDesktopBridge desktop;
  // Platform holds only references, so each service must outlive it; here all of them are locals
  // of main.
  const Platform platform{hive, settings, sound, power, network, messages, machine, network_manager, desktop};

  // The options, the switches and the connection names are all decided from this one argument.
  const std::string argument = kestrum::core::FormArgument(argc, argv);
  // An option runs only when no dial-up connection has its exact name. OptionToRun checks this
  // before anything writes the hive.
  if (const auto option = kestrum::core::OptionToRun(platform, argument)) {
    return RunOption(platform, *option, kestrum::sys::CurrentUserFolders());
  }
  // RunWindowed is passed as a callback, so the display and the GUI module are touched only when
  // RunEntry chooses the window.
  return kestrum::core::RunEntry(platform, argument, [&] { return RunWindowed(platform); });
}
