#include "sys/desktop_turn.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace kestrum::sys {

std::optional<DesktopTurn> DesktopTurn::TryTake(const std::filesystem::path& hive_folder) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat info {};
  if (runtime == nullptr || *runtime != '/' || ::stat(runtime, &info) != 0 || !S_ISDIR(info.st_mode)) {
    return DesktopTurn(FileDescriptor());
  }
  // One lock per hive: runs over other configuration folders do not take turns with these.
  char name[64];
  std::snprintf(name, sizeof name, "kestrum-desktop-%016zx.lock", std::hash<std::string>{}(hive_folder.string()));
  FileDescriptor fd(::open((std::string(runtime) + "/" + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  // A lock that cannot be had at all (a read-only runtime folder) takes no turns either.
  if (!fd.valid()) return DesktopTurn(FileDescriptor());
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::nullopt;
    if (errno != EINTR) return DesktopTurn(FileDescriptor());
  }
  return DesktopTurn(std::move(fd));
}

}  // namespace kestrum::sys
