/*
 * Runs the desktop module's follow entry point while holding a lock file in the user's config
 * folder. The symbol is looked up first, then the lock is taken. The lock is held while the values
 * are read and while the module applies them and fills the failures. A module that cannot be
 * loaded is reported as a single failure naming its file, without taking the lock.
 */
#include "sys/desktop_bridge.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "sys/program_module.h"
#include "sys/shell_folders.h"

namespace kestrum::sys {

namespace {

// Holds the bridge's lock while it lives; without a lock file (a folder that
// cannot be written) the run goes on unserialised.
class BridgeLock {
 public:
  BridgeLock() {
    const std::filesystem::path path = CurrentShellFolders().config + "/kestrum/desktop.lock";
    std::error_code ec;
    // Errors are ignored: if the folder cannot be made, open fails and the run simply goes without
    // the lock.
    std::filesystem::create_directories(path.parent_path(), ec);
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Blocks until the lock is free, retrying only on EINTR. Any other flock error leaves the file
    // open but unlocked.
    while (fd_ >= 0 && flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~BridgeLock() {
    // Closing the descriptor releases the flock.
    if (fd_ >= 0) close(fd_);
  }
  BridgeLock(const BridgeLock&) = delete;
  BridgeLock& operator=(const BridgeLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

std::vector<DesktopFailure> ModuleDesktopBridge::Follow(const std::function<ProxyValues()>& read_values,
                                                        const DesktopTargets& targets) {
  const auto follow =
      reinterpret_cast<KestrumFollowProxyFn>(ProgramModuleSymbol(kDesktopModuleFile, kFollowProxySymbol));
  if (follow == nullptr) {
    return {{"ﾃﾞｽｸﾄｯﾌﾟ", std::string("部品 (") + kDesktopModuleFile + ") を読み込めません。"}};
  }
  // read_values runs under the lock, so no other locked run reads or applies values between this
  // run's reading and its follow call.
  const BridgeLock lock;
  const DesktopRequest request{read_values(), targets};
  std::vector<DesktopFailure> failures;
  follow(&request, &failures);
  return failures;
}

}  // namespace kestrum::sys
