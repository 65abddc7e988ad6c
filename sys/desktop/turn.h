#pragma once
// The turn to change the desktop's settings, taken by one run at a time without waiting:
// a run that cannot have it leaves the desktop to the run that holds it, which reads the
// hive again once it lets go. So the desktop's bus calls are never made under the hive's
// lock, a stopped bus holds up no other switch, and the desktop still ends as the last
// switch left the hive.

#include <filesystem>
#include <optional>
#include <string>

#include "sys/files/file_io.h"

namespace kestrum::sys {

class DesktopTurn {
 public:
  // The turn for the hive in hive_folder, or nothing while another run holds it. The turn's
  // lock is kept in the runtime folder ($XDG_RUNTIME_DIR), else in the cache folder
  // ($XDG_CACHE_HOME, else ~/.cache); where neither can hold it, every run has its turn.
  static std::optional<DesktopTurn> TryTake(const std::filesystem::path& hive_folder);
  // The file of that lock; empty where it cannot be kept. Removing it is for a run that
  // removes Kestrum's files.
  static std::string LockPath(const std::filesystem::path& hive_folder);

 private:
  explicit DesktopTurn(FileDescriptor lock) : lock_(std::move(lock)) {}
  FileDescriptor lock_;  // the flock goes with it
};

}  // namespace kestrum::sys
