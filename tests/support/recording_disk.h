#pragma once
// A disk that records every read and replacement a store makes, in order, and hands each
// on to the real file system, so that locks, links and permissions stay the system's own.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/files/disk.h"

namespace kestrum::test {

class RecordingDisk : public sys::Disk {
 public:
  std::optional<std::string> Read(const std::filesystem::path& path) override;
  void Replace(const std::filesystem::path& target, sys::FileMode mode, std::string_view content) override;

  // The times the file was replaced: its saves.
  int Replacements(const std::filesystem::path& file) const;
  // The times it was read.
  int Reads(const std::filesystem::path& file) const;
  // Forgets what was recorded.
  void Clear();

  struct Touch {
    bool replaced;  // else read
    std::filesystem::path path;
  };
  std::vector<Touch> touched;  // in call order
};

}  // namespace kestrum::test
