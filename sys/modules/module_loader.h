#pragma once
// Modules shipped beside the program (libkestrum-*.so), opened on first use so that
// runs which do not need a module never load its libraries.

namespace kestrum::sys {

// The named entry point of the module file beside the running program, or nullptr
// when the module or the entry point is missing. Each module is opened at most once
// per process; a missing module stays missing.
void* ProgramModuleSymbol(const char* module_file, const char* name);

}  // namespace kestrum::sys
