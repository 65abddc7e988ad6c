/*
 * Opens shared libraries that sit beside the running program, loading each file name at most once
 * per process and caching its handle, or null, under a mutex.
 */
#include "sys/modules/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kestrum::sys {

namespace {

// The folder of the running program, or empty.
std::string ProgramDir() {
  std::vector<char> buffer(256);
  for (;;) {
    // readlink writes no terminating zero, and a length equal to the buffer size may be cut short,
    // so the buffer doubles and the call repeats.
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

}  // namespace

void* OpenProgramModule(const char* module_file) {
  static std::mutex mutex;
  static std::map<std::string, void*> handles;
  std::lock_guard guard(mutex);
  const auto found = handles.find(module_file);
  if (found != handles.end()) return found->second;
  const std::string dir = ProgramDir();
  void* handle = dir.empty() ? nullptr : dlopen((dir + "/" + module_file).c_str(), RTLD_NOW | RTLD_LOCAL);
  // A failed open is cached as null too, so a missing module is never retried.
  handles.emplace(module_file, handle);
  return handle;
}

}  // namespace kestrum::sys
