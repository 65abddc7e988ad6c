#include "store/hive_session.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>

#include "store/registry.h"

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

// An exclusive flock on the folder, shared with this thread's other holders of it; null
// when the folder is missing. Throws std::system_error for any other failure.
std::shared_ptr<FileDescriptor> LockFolder(const fs::path& folder) {
  const HiveSession::Id id{std::this_thread::get_id(), folder.string()};
  {
    std::lock_guard guard(SessionsMutex());
    const auto it = FolderLocks().find(id);
    if (it != FolderLocks().end()) {
      if (auto held = it->second.lock()) return held;
    }
  }
  // The folder may be renamed away between the open and the lock: then lock the new one.
  for (int attempt = 0; attempt < 100; ++attempt) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) {
      if (errno == ENOENT) return nullptr;
      throw std::system_error(errno, std::generic_category(), folder.string());
    }
    while (::flock(fd.get(), LOCK_EX) != 0) {
      if (errno != EINTR) throw std::system_error(errno, std::generic_category(), folder.string());
    }
    struct stat held {}, now {};
    if (::fstat(fd.get(), &held) != 0) throw std::system_error(errno, std::generic_category(), folder.string());
    if (::stat(folder.c_str(), &now) == 0 && SameFile(held, now)) {
      auto lock = std::make_shared<FileDescriptor>(std::move(fd));
      std::lock_guard guard(SessionsMutex());
      FolderLocks()[id] = lock;
      return lock;
    }
  }
  throw std::system_error(EAGAIN, std::generic_category(), folder.string());
}

// The nearest folder above that exists, when it is the user's own: a folder others use too
// (the root, /tmp) is no place for a lock that another user could hold forever.
std::optional<fs::path> OwnExistingParent(fs::path folder) {
  struct stat info {};
  do {
    folder = folder.parent_path();
  } while (folder != folder.root_path() && !folder.empty() && ::stat(folder.c_str(), &info) != 0);
  if (folder.empty() || ::stat(folder.c_str(), &info) != 0 || info.st_uid != ::geteuid()) return std::nullopt;
  return folder;
}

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
  tree_ = file_.Load();
}

HiveSession::~HiveSession() {
  if (!ChangedSinceSave() && !broken_) file_.Remember(std::move(tree_));
  lock_.reset();  // the flock goes with the last holder of the descriptor
  parent_lock_.reset();
  std::lock_guard guard(SessionsMutex());
  auto it = Sessions().find(id_);
  if (it != Sessions().end() && it->second.expired()) Sessions().erase(it);
  std::erase_if(FolderLocks(), [](const auto& entry) { return entry.second.expired(); });
}

void HiveSession::Lock(bool create_folder) {
  const fs::path folder = file_.lock_path();
  try {
    if (create_folder) {
      std::error_code ignored;
      fs::create_directories(folder, ignored);  // a folder that cannot be made fails at the lock
      lock_ = LockFolder(folder);
      if (lock_ == nullptr) throw std::system_error(ENOENT, std::generic_category(), folder.string());
      return;
    }
    lock_ = LockFolder(folder);
    // Another session of this thread holds the folder already, or the hive is there: the
    // folder's lock is all it takes.
    struct stat info {};
    if (lock_ != nullptr && (lock_.use_count() > 1 || ::lstat(file_.path().c_str(), &info) == 0)) return;
    // No hive yet, perhaps no folder, and none is made for reading. A first writer may hold
    // the folder above, about to make this folder or the hive in it (it makes the folder
    // before it locks it): wait for it the way it locks, the folder above first, so that
    // its hive is read rather than overwritten. Without such a folder of the user's own,
    // the check at the save has to do.
    const auto parent = OwnExistingParent(folder);
    if (!parent) return;
    lock_.reset();
    try {
      parent_lock_ = LockFolder(*parent);
    } catch (const std::system_error&) {
      // Not lockable either: the check at the save has to do.
    }
    lock_ = LockFolder(folder);
  } catch (const std::system_error& error) {
    throw CannotLock(file_, error.code().value());
  }
}

void HiveSession::Release() {
  if (--holds_ > 0) return;
  const std::string first_change = before_.empty() ? std::string() : before_.front().name;
  try {
    Save();
  } catch (const std::exception&) {
    if (first_change.empty()) throw;
    throw SetFailedError(first_change);
  }
}

void HiveSession::Save() {
  if (broken_) throw RegistryError(file_.path().string() + ": cannot read the registry");
  if (holds_ > 0) return;
  if (!ChangedSinceSave()) {
    ForgetChanges();
    return;
  }
  try {
    SaveLocked();
  } catch (...) {
    // What the file holds is what this process sees from now on.
    ForgetChanges();
    ++generation_;
    file_.Forget();
    try {
      tree_ = file_.Load();
    } catch (...) {
      broken_ = true;
    }
    throw;
  }
}

void HiveSession::SaveLocked() {
  if (lock_ == nullptr) {
    Lock(true);
    // Read while there was no folder: another writer's hive must not be overwritten unread
    // (only possible when the folder above could not be locked, or a writer came in
    // between making the folder and locking it).
    struct stat info {};
    if (::lstat(file_.path().c_str(), &info) == 0) {
      throw std::system_error(EAGAIN, std::generic_category(), "made meanwhile " + file_.path().string());
    }
  }
  RemoveLeftovers(file_.real_path());
  try {
    file_.Save(tree_);
  } catch (const std::bad_alloc&) {
    throw std::system_error(ENOMEM, std::generic_category(), "cannot save " + file_.path().string());
  }
  ForgetChanges();
}

bool HiveSession::SetValue(HiveKey& key, std::string_view name, std::uint32_t type, std::string data) {
  if (const HiveValue* old = key.FindValue(name); old != nullptr && old->type == type && old->data == data) {
    return false;
  }
  NoteChange(key, name);
  key.SetValue(name, type, std::move(data));
  return true;
}

bool HiveSession::DeleteValue(HiveKey& key, std::string_view name) {
  if (key.FindValue(name) == nullptr) return false;
  NoteChange(key, name);
  key.DeleteValue(name);
  return true;
}

void HiveSession::NoteChange(const HiveKey& key, std::string_view name) {
  const HiveValue* now = key.FindValue(name);
  for (const Before& before : before_) {
    if (before.key == &key && (now != nullptr ? key.FindValue(before.name) == now : before.name == name)) return;
  }
  before_.push_back({&key, std::string(name), now != nullptr ? std::optional<HiveValue>(*now) : std::nullopt});
}

bool HiveSession::ChangedSinceSave() const {
  for (const Before& before : before_) {
    const HiveValue* now = before.key->FindValue(before.name);
    if (now == nullptr ? before.value.has_value()
                       : !before.value || now->type != before.value->type || now->data != before.value->data) {
      return true;
    }
  }
  return false;
}

void HiveSession::ForgetChanges() { before_.clear(); }

}  // namespace kestrum::sys
