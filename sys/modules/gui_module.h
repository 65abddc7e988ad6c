#pragma once
// The GUI module, libkestrum-gui.so beside the program, loaded on first use so
// that runs which show nothing never load the GUI toolkit.

namespace kestrum::sys {

// C entry points exported by the module.
extern "C" {
// icon: a MessageIcon (sys/session/message.h) as its int value. Returns 0 when the box was shown.
using KestrumShowMessageFn = int (*)(const char* caption, const char* text, int icon);
// Runs the windowed mode over the run's platform services (a const
// kestrum::core::Platform*); the result is the exit code.
using KestrumRunWindowedFn = int (*)(const void* platform);
}
inline constexpr const char* kShowMessageSymbol = "kestrum_show_message";
inline constexpr const char* kRunWindowedSymbol = "kestrum_run_windowed";

// The named entry point of the module, or nullptr when the module or the entry
// point is missing.
void* GuiModuleSymbol(const char* name);

}  // namespace kestrum::sys
