#include "sys/hive_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "sys/hive.h"
#include "sys/hive_session.h"
#include "sys/registry.h"
#include "sys/shell_folders.h"

namespace kestrum::sys {

namespace fs = std::filesystem;

namespace {

std::system_error SystemError(const std::string& what) {
  return std::system_error(errno, std::generic_category(), what);
}

void WriteAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw SystemError("cannot write " + path);
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
}

// An exclusive flock on the lock file, or -1 when none can be had.
int LockHive(const fs::path& lock_path) {
  std::error_code ignored;
  fs::create_directories(lock_path.parent_path(), ignored);
  int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) fd = ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(fd);
      return -1;
    }
  }
  return fd;
}

std::mutex& SessionsMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<HiveSession::Id, std::weak_ptr<HiveSession>>& Sessions() {
  static std::map<HiveSession::Id, std::weak_ptr<HiveSession>> sessions;
  return sessions;
}

// The text of the hive file last loaded or saved by this process, with its parsed
// form once the transaction that used it has ended unchanged or saved. A switch
// opens the hive several times; this spares it parsing the same text again.
struct ParsedCopy {
  std::mutex mutex;
  std::string path;
  std::string text;
  std::optional<Hive> hive;
};

ParsedCopy& LastParsed() {
  static ParsedCopy copy;
  return copy;
}

void RememberText(const std::string& path, std::string text) {
  ParsedCopy& copy = LastParsed();
  std::lock_guard guard(copy.mutex);
  copy.path = path;
  copy.text = std::move(text);
  copy.hive.reset();
}

}  // namespace

HiveFile::HiveFile(fs::path path) : path_(std::move(path)) {}

fs::path HiveFile::DefaultPath() {
  return fs::path(CurrentShellFolders().config) / "kestrum" / "HKEY_CURRENT_USER.reg";
}

fs::path HiveFile::lock_path() const { return fs::path(path_.string() + ".lock"); }

Hive HiveFile::Load() const {
  // Non-blocking, so that a named pipe at the path cannot hang us before the type check.
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return Hive::FreshSystem();
    throw RegistryError(path_.string() + ": cannot read the registry: " + std::strerror(errno));
  }
  // Only a regular file: a pipe would block the reader and a device may never end.
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw RegistryError(path_.string() + ": cannot read the registry: not a regular file");
  }
  // Read straight into an uninitialised buffer: a big hive is copied once.
  std::size_t capacity = 65536;
  if (info.st_size > 0) capacity = static_cast<std::size_t>(info.st_size) + 1;
  auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
  std::size_t size = 0;
  for (;;) {
    if (size == capacity) {  // the file grew after fstat
      auto bigger = std::make_unique_for_overwrite<char[]>(capacity * 2);
      std::memcpy(bigger.get(), buffer.get(), size);
      buffer = std::move(bigger);
      capacity *= 2;
    }
    const ssize_t got = ::read(fd, buffer.get() + size, capacity - size);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      throw RegistryError(path_.string() + ": cannot read the registry: " + std::strerror(error));
    }
    size += static_cast<std::size_t>(got);
  }
  ::close(fd);
  const std::string_view text(buffer.get(), size);
  {
    ParsedCopy& copy = LastParsed();
    std::lock_guard guard(copy.mutex);
    if (copy.hive && copy.path == path_.string() && copy.text == text) {
      Hive hive = std::move(*copy.hive);
      copy.hive.reset();
      return hive;
    }
  }
  Hive hive = Hive::Parse(text, path_.string());
  RememberText(path_.string(), std::string(text));
  return hive;
}

void HiveFile::Remember(Hive&& hive) const {
  ParsedCopy& copy = LastParsed();
  std::lock_guard guard(copy.mutex);
  if (copy.path == path_.string()) copy.hive = std::move(hive);
}

void HiveFile::Save(const Hive& hive) const {
  // A hive kept elsewhere behind a symbolic link stays linked: the file it leads to is replaced.
  std::error_code error;
  fs::path target = path_;
  if (fs::is_symlink(path_, error)) {
    target = fs::canonical(path_, error);
    if (error) target = path_;  // a dangling link is replaced by the file
  }
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  fs::create_directories(folder, error);  // a folder that cannot be made fails at the temporary file

  const std::string temp = target.string() + ".tmp." + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) throw SystemError("cannot create " + temp);
  try {
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);  // keep the owner's choice
    std::string text;
    hive.Write([&](std::string_view piece) {
      WriteAll(fd, piece, temp);
      text.append(piece);
    });
    if (::fsync(fd) != 0) throw SystemError("cannot flush " + temp);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) throw SystemError("cannot write " + temp);
    if (::rename(temp.c_str(), target.c_str()) != 0) throw SystemError("cannot replace " + target.string());
    RememberText(path_.string(), std::move(text));
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  // Makes the rename itself durable; the new file is in place whatever this says.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

std::shared_ptr<HiveSession> HiveSession::Acquire(const HiveFile& file) {
  std::error_code error;
  fs::path absolute = fs::absolute(file.path(), error);
  if (error) absolute = file.path();
  Id id{std::this_thread::get_id(), absolute.lexically_normal().string()};
  {
    std::lock_guard guard(SessionsMutex());
    auto it = Sessions().find(id);
    if (it != Sessions().end()) {
      if (auto session = it->second.lock()) return session;
    }
  }
  std::shared_ptr<HiveSession> session(new HiveSession(file, id));
  std::lock_guard guard(SessionsMutex());
  Sessions()[id] = session;
  return session;
}

HiveSession::HiveSession(const HiveFile& file, Id id)
    : file_(file), id_(std::move(id)), lock_fd_(LockHive(file.lock_path())) {
  try {
    hive_ = file_.Load();
  } catch (...) {
    if (lock_fd_ >= 0) ::close(lock_fd_);
    throw;
  }
}

HiveSession::~HiveSession() {
  if (in_sync_) file_.Remember(std::move(hive_));
  {
    std::lock_guard guard(SessionsMutex());
    auto it = Sessions().find(id_);
    if (it != Sessions().end() && it->second.expired()) Sessions().erase(it);
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);  // closing releases the flock
}

void HiveSession::Save() {
  file_.Save(hive_);
  in_sync_ = true;
}

}  // namespace kestrum::sys
