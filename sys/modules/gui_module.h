#pragma once
// The GUI module, libkestrum-gui.so beside the program, loaded on first use so
// that runs which show nothing never load the GUI toolkit.

#include <tuple>

#include "sys/modules/module_loader.h"

namespace kestrum::sys {

struct GuiModule {
  // Shows a message box; icon is a MessageIcon (sys/session/message.h) as its int
  // value. Returns 0 when the box was shown.
  int (*show_message)(const char* caption, const char* text, int icon);
  // Runs the windowed mode over the run's platform services (a const
  // kestrum::core::Platform*); the result is the exit code.
  int (*run_windowed)(const void* platform);

  static constexpr const char* kFile = "libkestrum-gui.so";
  static constexpr auto kEntryPoints = std::tuple{
      EntryPoint{"kestrum_show_message", &GuiModule::show_message},
      EntryPoint{"kestrum_run_windowed", &GuiModule::run_windowed},
  };
};

}  // namespace kestrum::sys
