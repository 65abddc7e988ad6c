#include "sys/hive_session.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <system_error>

#include "sys/registry.h"

namespace kestrum::sys {

namespace fs = std::filesystem;

namespace {

std::mutex& SessionsMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<HiveSession::Id, std::weak_ptr<HiveSession>>& Sessions() {
  static std::map<HiveSession::Id, std::weak_ptr<HiveSession>> sessions;
  return sessions;
}

// The folder locks this process holds, by thread and folder: two hives of one folder open
// at once in one thread share one, as a second flock of the folder would wait forever.
std::map<HiveSession::Id, std::weak_ptr<FileDescriptor>>& FolderLocks() {
  static std::map<HiveSession::Id, std::weak_ptr<FileDescriptor>> locks;
  return locks;
}

RegistryError CannotLock(const HiveFile& file, int error) {
  return RegistryError(file.path().string() + ": cannot lock the registry: " + std::strerror(error));
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

std::shared_ptr<HiveSession> HiveSession::Acquire(const HiveFile& file) {
  // Keyed by the real file, so that a link and the file's own name share one session.
  Id id{std::this_thread::get_id(), (file.lock_path() / file.real_path().filename()).string()};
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

HiveSession::HiveSession(const HiveFile& file, Id id) : file_(file), id_(std::move(id)) {
  Lock(false);
  hive_ = file_.Load();
}

HiveSession::~HiveSession() {
  if (in_sync_ && !broken_) file_.Remember(std::move(hive_));
  lock_.reset();  // the flock goes with the last holder of the descriptor
  std::lock_guard guard(SessionsMutex());
  auto it = Sessions().find(id_);
  if (it != Sessions().end() && it->second.expired()) Sessions().erase(it);
  std::erase_if(FolderLocks(), [](const auto& entry) { return entry.second.expired(); });
}

void HiveSession::Lock(bool create_folder) {
  const fs::path folder = file_.lock_path();
  const Id lock_id{std::this_thread::get_id(), folder.string()};
  {
    std::lock_guard guard(SessionsMutex());
    const auto it = FolderLocks().find(lock_id);
    if (it != FolderLocks().end() && (lock_ = it->second.lock()) != nullptr) return;
  }
  if (create_folder) {
    std::error_code ignored;
    fs::create_directories(folder, ignored);  // a folder that cannot be made fails at the open
  }
  // The folder may be renamed away between the open and the lock: then lock the new one.
  for (int attempt = 0; attempt < 100; ++attempt) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) {
      if (errno == ENOENT && !create_folder) return;  // nothing to read, nothing to lock
      throw CannotLock(file_, errno);
    }
    while (::flock(fd.get(), LOCK_EX) != 0) {
      if (errno != EINTR) throw CannotLock(file_, errno);
    }
    struct stat held {}, now {};
    if (::fstat(fd.get(), &held) != 0) throw CannotLock(file_, errno);
    if (::stat(folder.c_str(), &now) == 0 && SameFile(held, now)) {
      lock_ = std::make_shared<FileDescriptor>(std::move(fd));
      std::lock_guard guard(SessionsMutex());
      FolderLocks()[lock_id] = lock_;
      return;
    }
  }
  throw CannotLock(file_, EAGAIN);
}

void HiveSession::Save() {
  if (broken_) throw RegistryError(file_.path().string() + ": cannot read the registry");
  try {
    SaveLocked();
  } catch (...) {
    // What the file holds is what this process sees from now on.
    in_sync_ = true;
    ++generation_;
    file_.Forget();
    try {
      hive_ = file_.Load();
    } catch (...) {
      broken_ = true;
    }
    throw;
  }
}

void HiveSession::SaveLocked() {
  if (lock_ == nullptr) {
    Lock(true);
    // Read while there was no folder: another writer's hive must not be overwritten unread.
    struct stat info {};
    if (::lstat(file_.path().c_str(), &info) == 0) {
      throw std::system_error(EAGAIN, std::generic_category(), "made meanwhile " + file_.path().string());
    }
  }
  RemoveLeftovers(file_.real_path());
  try {
    file_.Save(hive_);
  } catch (const std::bad_alloc&) {
    throw std::system_error(ENOMEM, std::generic_category(), "cannot save " + file_.path().string());
  }
  in_sync_ = true;
}

}  // namespace kestrum::sys
