#pragma once
// One transaction on the hive file: the lock is held and the tree loaded from
// Acquire until the last holder lets go, so two processes never lose each other's writes.
// The session is the one place where the tree is changed and that decides whether a save
// reaches the disk: only a tree with changes the file lacks is written.
//
// A hive whose folder does not exist yet is read under a lock of the nearest folder above,
// so that a run that only reads creates nothing; the first save makes the folder and locks
// it too. A writer that finds the folder without a hive waits on the folder above as well.
// A save fails rather than overwrite a hive another writer made in between.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "sys/files/file_io.h"
#include "store/hive_file.h"
#include "store/hive_tree.h"

namespace kestrum::sys {

class HiveSession {
 public:
  // This thread's open session of the same file, or a new one: waits for the lock, then
  // loads the tree. Sharing keeps nested registry objects of one thread from waiting on
  // themselves forever. Throws RegistryError when the lock cannot be had or the file
  // cannot be read or parsed.
  static std::shared_ptr<HiveSession> Acquire(const HiveFile& file);
  ~HiveSession();
  HiveSession(const HiveSession&) = delete;
  HiveSession& operator=(const HiveSession&) = delete;

  const HiveTree& tree() const { return tree_; }
  // Counts the times the tree was loaded again: keys found before are gone then.
  std::uint64_t generation() const { return generation_; }

  // Sets a value of a key of this tree; false when it held that type and data already,
  // which then costs no save.
  bool SetValue(HiveKey& key, std::string_view name, std::uint32_t type, std::string data);
  // False when there was no such value.
  bool DeleteValue(HiveKey& key, std::string_view name);

  // Writes the whole tree back when it holds unsaved changes and no transaction holds the
  // session; see HiveFile::Save. Values changed and changed back since the last save (the
  // machine-information step's 0 and restore) are no change. When that fails the tree is loaded again, so that what was
  // not saved is not saved later by another write either.
  void Save();
  // A transaction holds back every save of the session until its Release (see
  // store/hive_transaction.h); the last release saves, and a failure then throws
  // SetFailedError naming the first value changed since the last save.
  void Hold() { ++holds_; }
  void Release();

  using Id = std::pair<std::thread::id, std::string>;

 private:
  HiveSession(const HiveFile& file, Id id);
  void Lock(bool create_folder);
  void SaveLocked();
  void NoteChange(const HiveKey& key, std::string_view name);
  bool ChangedSinceSave() const;
  void ForgetChanges();

  HiveFile file_;
  Id id_;
  std::shared_ptr<FileDescriptor> lock_;  // shared with sessions of other hives in the folder
  std::shared_ptr<FileDescriptor> parent_lock_;  // taken when the session began without a hive
  HiveTree tree_;
  // A value as it stood at the last save, the first time it is changed after it.
  struct Before {
    const HiveKey* key;
    std::string name;
    std::optional<HiveValue> value;
  };
  std::vector<Before> before_;  // empty: the tree holds no changes the file lacks
  int holds_ = 0;  // transactions holding back the saves
  bool broken_ = false;  // the tree could not be loaded again after a failed save
  std::uint64_t generation_ = 0;
};

}  // namespace kestrum::sys
