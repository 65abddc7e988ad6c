#pragma once
// One transaction on a hive, as wide as the caller's scope.

#include <memory>

#include "sys/hive_file.h"
#include "sys/hive_session.h"

namespace kestrum::sys {

// Holds one session for its whole life: every key this thread opens meanwhile shares its
// lock and its tree, so that a series of reads and writes is one transaction that no other
// writer of the hive can come between.
class HiveTransaction {
 public:
  explicit HiveTransaction(const HiveFile& file) : session_(HiveSession::Acquire(file)) {}

 private:
  std::shared_ptr<HiveSession> session_;
};

}  // namespace kestrum::sys
