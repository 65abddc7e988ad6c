#pragma once
// The reads and replacements a store makes of its file, behind one interface so that a
// test can record them. The contracts are those of file_io.h.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "sys/files/file_io.h"

namespace kestrum::sys {

class Disk {
 public:
  virtual ~Disk() = default;
  // The bytes of a regular file; nothing when it is missing (as ReadRegularFile).
  virtual std::optional<std::string> Read(const std::filesystem::path& path) = 0;
  // Replaces target in one step with content (as ReplaceFile).
  virtual void Replace(const std::filesystem::path& target, FileMode mode, std::string_view content) = 0;
};

// The machine's file system.
Disk& RealDisk();

}  // namespace kestrum::sys
