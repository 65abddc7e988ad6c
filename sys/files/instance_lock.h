#pragma once
// One running copy of a program per user: an exclusive lock on a file, held while the
// object lives and let go by the kernel when the process ends, however it ends.

#include <string>

namespace kestrum::sys {

class InstanceLock {
 public:
  // Tries once, without waiting; the file is made when missing.
  explicit InstanceLock(const std::string& path);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // False when another process holds the lock, or the file cannot be opened.
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace kestrum::sys
