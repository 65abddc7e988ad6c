#pragma once
// One transaction on a hive, as wide as the caller's scope.

#include <memory>

#include "store/hive_file.h"
#include "store/hive_session.h"

namespace kestrum::sys {

// Holds one session for its whole life: every key this thread opens meanwhile shares its
// lock and its tree, so that a series of reads and writes is one transaction that no other
// writer of the hive can come between. Keys closed meanwhile save nothing: the transaction
// saves the hive once, when it commits, and not at all when the file would not change.
class HiveTransaction {
 public:
  explicit HiveTransaction(const HiveFile& file) : session_(HiveSession::Acquire(file)) { session_->Hold(); }
  // Commits; a failed save is swallowed here, call Commit to see it.
  ~HiveTransaction() {
    try {
      Commit();
    } catch (...) {
      // A destructor cannot report; what the file holds stays whole.
    }
  }
  HiveTransaction(const HiveTransaction&) = delete;
  HiveTransaction& operator=(const HiveTransaction&) = delete;

  // Saves the changes made in the transaction and lets go of the hive (an outer transaction
  // of the same thread still holds it). Throws SetFailedError naming the first value
  // changed when the save fails. Nothing happens after the first call.
  void Commit() {
    if (session_ == nullptr) return;
    const std::shared_ptr<HiveSession> session = std::move(session_);
    session->Release();
  }

 private:
  std::shared_ptr<HiveSession> session_;
};

}  // namespace kestrum::sys
