/*
 * Backs the Disk interface with the real file system by forwarding to ReadRegularFile and
 * ReplaceFile; RealDisk hands every caller one function-local static instance.
 */
#include "sys/files/disk.h"

namespace kestrum::sys {

namespace {

class FileSystemDisk final : public Disk {
 public:
  std::optional<std::string> Read(const std::filesystem::path& path) override { return ReadRegularFile(path); }
  void Replace(const std::filesystem::path& target, FileMode mode, std::string_view content) override {
    ReplaceFile(target, mode, content);
  }
};

}  // namespace

Disk& RealDisk() {
  static FileSystemDisk disk;
  return disk;
}

}  // namespace kestrum::sys
