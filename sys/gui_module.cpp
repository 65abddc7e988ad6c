#include "sys/gui_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace kestrum::sys {

namespace {

constexpr const char* kModuleFile = "libkestrum-gui.so";

// The folder of the running program, or empty.
std::string ProgramDir() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < buffer.size()) {
      const std::string path(buffer.data(), static_cast<std::size_t>(length));
      const std::size_t slash = path.rfind('/');
      return slash == std::string::npos ? std::string() : path.substr(0, slash);
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Loaded once; a missing module stays missing for the life of the process.
void* ModuleHandle() {
  static void* const handle = []() -> void* {
    const std::string dir = ProgramDir();
    if (dir.empty()) return nullptr;
    return dlopen((dir + "/" + kModuleFile).c_str(), RTLD_NOW | RTLD_LOCAL);
  }();
  return handle;
}

}  // namespace

void* GuiModuleSymbol(const char* name) {
  void* handle = ModuleHandle();
  return handle == nullptr ? nullptr : dlsym(handle, name);
}

}  // namespace kestrum::sys
