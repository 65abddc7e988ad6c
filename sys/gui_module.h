#pragma once
// The GUI module, libkestrum-gui.so beside the program, loaded on first use so
// that runs which show nothing never load the GUI toolkit.

namespace kestrum::sys {

// C entry points exported by the module.
extern "C" {
// icon: 0 error, 1 warning, 2 information. Returns 0 when the box was shown.
using KestrumShowMessageFn = int (*)(const char* caption, const char* text, int icon);
}
inline constexpr const char* kShowMessageSymbol = "kestrum_show_message";

// The named entry point of the module, or nullptr when the module or the entry
// point is missing.
void* GuiModuleSymbol(const char* name);

}  // namespace kestrum::sys
