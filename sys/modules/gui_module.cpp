/*
 * Resolves GUI entry points by passing libkestrum-gui.so to ProgramModuleSymbol.
 */
#include "sys/modules/gui_module.h"

#include "sys/modules/program_module.h"

namespace kestrum::sys {

void* GuiModuleSymbol(const char* name) { return ProgramModuleSymbol("libkestrum-gui.so", name); }

}  // namespace kestrum::sys
