#include "sys/desktop/turn.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace kestrum::sys {

namespace {

bool IsFolder(const std::string& path) {
  struct stat info {};
  return !path.empty() && path.front() == '/' && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Where the turn's lock is kept, or empty. The cache folder is made when create is set.
std::string LockFolder(bool create) {
  if (const std::string runtime = Variable("XDG_RUNTIME_DIR"); IsFolder(runtime)) return runtime;
  std::string cache = Variable("XDG_CACHE_HOME");
  if (cache.empty() || cache.front() != '/') {
    const std::string home = Variable("HOME");
    if (!IsFolder(home)) return {};
    cache = home + "/.cache";
  }
  if (create) ::mkdir(cache.c_str(), 0700);
  return IsFolder(cache) ? cache : std::string();
}

// One lock per hive: runs over other configuration folders do not take turns with these.
std::string LockIn(const std::string& folder, const std::filesystem::path& hive_folder) {
  if (folder.empty()) return {};
  char name[64];
  std::snprintf(name, sizeof name, "kestrum-desktop-%016zx.lock", std::hash<std::string>{}(hive_folder.string()));
  return folder + "/" + name;
}

}  // namespace

std::string DesktopTurn::LockPath(const std::filesystem::path& hive_folder) {
  return LockIn(LockFolder(false), hive_folder);
}

std::optional<DesktopTurn> DesktopTurn::TryTake(const std::filesystem::path& hive_folder) {
  const std::string path = LockIn(LockFolder(true), hive_folder);
  if (path.empty()) return DesktopTurn(FileDescriptor());
  FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  // A lock that cannot be had at all (a read-only runtime folder) takes no turns either.
  if (!fd.valid()) return DesktopTurn(FileDescriptor());
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::nullopt;
    if (errno != EINTR) return DesktopTurn(FileDescriptor());
  }
  return DesktopTurn(std::move(fd));
}

}  // namespace kestrum::sys
