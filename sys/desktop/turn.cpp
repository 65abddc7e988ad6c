/*
 * Takes the desktop turn's lock without waiting, using an exclusive non-blocking flock on a file
 * for each hive. A lock held elsewhere yields no turn. An empty path, a file that cannot be opened
 * or any other flock error yields a turn that holds no lock, so the run goes on unserialised.
 */
#include "sys/desktop/turn.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <string>

#include "sys/session/state_paths.h"

namespace kestrum::sys {

std::string DesktopTurn::LockPath(const std::filesystem::path& hive_folder) {
  return DesktopTurnLockPath(LockFolder(false), hive_folder.string());
}

std::optional<DesktopTurn> DesktopTurn::TryTake(const std::filesystem::path& hive_folder) {
  const std::string path = DesktopTurnLockPath(LockFolder(true), hive_folder.string());
  if (path.empty()) return DesktopTurn(FileDescriptor());
  FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  // A lock that cannot be had at all (a read-only runtime folder) takes no turns either.
  if (!fd.valid()) return DesktopTurn(FileDescriptor());
  // An interrupted flock is tried again. Only EWOULDBLOCK means another run holds the turn.
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::nullopt;
    if (errno != EINTR) return DesktopTurn(FileDescriptor());
  }
  return DesktopTurn(std::move(fd));
}

}  // namespace kestrum::sys
