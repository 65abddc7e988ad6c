/*
 * Implements the file_io.h operations on raw POSIX calls and raises every error as
 * std::system_error through Fail. In ReplaceFile, a temporary named from the target, ".tmp." and
 * the process id is created exclusively, filled through a ByteSink, given its mode, synced, closed
 * and renamed over the target. The folder is synced afterwards, and any throw before that unlinks
 * the temporary. ForEachTemporary finds names of that form beside a target; the two leftover
 * removers differ only in which of them they unlink.
 */
#include "sys/files/file_io.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>

namespace kestrum::sys {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryInfix = ".tmp.";

[[noreturn]] void Fail(const std::string& what, const fs::path& path, int error = errno) {
  throw std::system_error(error, std::generic_category(), what + " " + path.string());
}

void WriteAll(int fd, std::string_view data, const fs::path& path) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write", path);
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
}

// For "data.json" in process 1234 this gives "data.json.tmp.1234".
fs::path TemporaryFor(const fs::path& target) {
  return fs::path(target.string() + std::string(kTemporaryInfix) + std::to_string(::getpid()));
}

// Creates the temporary file. One left by a dead writer of the same process id is replaced.
FileDescriptor CreateTemporary(const fs::path& temp, FileMode mode) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    // O_EXCL with O_NOFOLLOW never opens an existing file or follows a link at that name; masking
    // to 0777 keeps special bits out until the later fchmod.
    FileDescriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode.bits & 0777));
    if (fd.valid()) return fd;
    // Only a first EEXIST leads to an unlink and a retry; any other error, a second EEXIST or a
    // failed unlink goes on to Fail with that errno.
    if (errno != EEXIST || attempt > 0 || ::unlink(temp.c_str()) != 0) break;
  }
  Fail("cannot create", temp);
}

}  // namespace

// Release runs first, so the descriptor counts as closed even when close reports an error.
bool FileDescriptor::Close() { return ::close(Release()) == 0; }

void FileDescriptor::Reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string ReadAll(int fd, const fs::path& path_for_errors) {
  constexpr std::size_t kChunk = 1 << 20;
  struct stat info {};
  std::string data;
  // One allocation for the size the file has; memory is touched only as far as it is read.
  if (::fstat(fd, &info) == 0 && info.st_size > 0) data.reserve(static_cast<std::size_t>(info.st_size) + 1);
  for (;;) {
    const std::size_t used = data.size();
    // For a 10000-byte file the capacity is 10001 and the first read asks for 10001 bytes; later
    // reads ask for at least 4096, so the zero-byte read that ends the loop always has room.
    data.resize(used + std::max<std::size_t>(std::min(data.capacity() - used, kChunk), 4096));
    const ssize_t got = ::read(fd, data.data() + used, data.size() - used);
    // errno is saved before the resize, which may allocate.
    const int error = errno;
    data.resize(used + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got == 0) return data;
    // An interrupted read (EINTR) simply loops again.
    if (got < 0 && error != EINTR) Fail("cannot read", path_for_errors, error);
  }
}

std::optional<std::string> ReadRegularFile(const fs::path& path) {
  // Non-blocking, so that a named pipe at the path cannot hang us before the type check.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) {
    if (errno == ENOENT) return std::nullopt;
    Fail("cannot read", path);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) Fail("cannot read", path);
  if (!S_ISREG(info.st_mode)) Fail("cannot read", path, EINVAL);
  return ReadAll(fd.get(), path);
}

fs::path ReplacementTarget(const fs::path& path) {
  std::error_code error;
  // A path that is not a link, or that cannot be checked, is its own target.
  if (!fs::is_symlink(path, error)) return path;
  const fs::path resolved = fs::canonical(path, error);
  // A dangling link fails canonical, so the link itself is renamed over.
  return error ? path : resolved;
}

void ReplaceFile(const fs::path& target, FileMode mode, const std::function<void(const ByteSink&)>& write) {
  const fs::path temp = TemporaryFor(target);
  try {
    FileDescriptor fd = CreateTemporary(temp, mode);
    write([&](std::string_view piece) { WriteAll(fd.get(), piece, temp); });
    // open() took the umask off the bits; an exact mode (set-group-id included) is put back now.
    if (!mode.less_umask && ::fchmod(fd.get(), mode.bits) != 0) Fail("cannot set the permissions of", temp);
    if (::fsync(fd.get()) != 0) Fail("cannot flush", temp);
    if (!fd.Close()) Fail("cannot write", temp);
    if (::rename(temp.c_str(), target.c_str()) != 0) Fail("cannot replace", target);
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  // This runs outside the try because the rename has already happened and the temporary no longer
  // exists.
  SyncFolder(FolderOf(target));
}

void ReplaceFile(const fs::path& target, FileMode mode, std::string_view content) {
  ReplaceFile(target, mode, [content](const ByteSink& sink) { sink(content); });
}

namespace {

// Each "<name>.tmp.<digits>" file beside target, with the digits (a writer's process id).
void ForEachTemporary(const fs::path& target, const std::function<void(const fs::path&, std::string_view)>& visit) {
  const std::string prefix = target.filename().string() + std::string(kTemporaryInfix);
  std::error_code error;
  for (fs::directory_iterator it(FolderOf(target), error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // The name must go past the prefix, so a bare "data.json.tmp." is skipped.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    // Only digits may follow the prefix.
    if (name.find_first_not_of("0123456789", prefix.size()) != std::string::npos) continue;
    visit(it->path(), std::string_view(name).substr(prefix.size()));
  }
}

}  // namespace

void RemoveLeftovers(const fs::path& target) {
  // A folder of that name stays, and the save fails at it.
  ForEachTemporary(target, [](const fs::path& temp, std::string_view) { ::unlink(temp.c_str()); });
}

void RemoveEndedWritersLeftovers(const fs::path& target) {
  ForEachTemporary(target, [](const fs::path& temp, std::string_view digits) {
    if (digits.size() > 9) return;  // no process id of this system
    const pid_t pid = static_cast<pid_t>(std::strtol(std::string(digits).c_str(), nullptr, 10));
    // A temporary named with this process's own id is never removed here.
    if (pid <= 0 || pid == ::getpid()) return;
    // Signal 0 only tests whether the process exists; EPERM means it exists under another user, so
    // only ESRCH removes the file.
    if (::kill(pid, 0) != 0 && errno == ESRCH) ::unlink(temp.c_str());
  });
}

void SyncFolder(const fs::path& folder) {
  FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

fs::path FolderOf(const fs::path& file) {
  const fs::path folder = file.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

}  // namespace kestrum::sys
