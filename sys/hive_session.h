#pragma once
// One transaction on the hive file: the lock is held and the hive loaded from
// Acquire until the last holder lets go, so two processes never lose each other's writes.

#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "sys/hive.h"
#include "sys/hive_file.h"

namespace kestrum::sys {

class HiveSession {
 public:
  // This thread's open session of the same file, or a new one: waits for the lock
  // (going on unlocked when no lock file can be made), then loads the hive. Sharing
  // keeps nested registry objects of one thread from waiting on themselves forever.
  // Throws RegistryError when the hive cannot be read or parsed.
  static std::shared_ptr<HiveSession> Acquire(const HiveFile& file);
  ~HiveSession();
  HiveSession(const HiveSession&) = delete;
  HiveSession& operator=(const HiveSession&) = delete;

  Hive& hive() { return hive_; }
  // Writes the whole hive back; see HiveFile::Save.
  void Save();
  // The in-memory hive now differs from the file until the next successful Save.
  void MarkChanged() { in_sync_ = false; }

  using Id = std::pair<std::thread::id, std::string>;

 private:
  HiveSession(const HiveFile& file, Id id);

  HiveFile file_;
  Id id_;
  int lock_fd_ = -1;
  Hive hive_;
  bool in_sync_ = true;
};

}  // namespace kestrum::sys
