#pragma once
// The current user's registry hive, kept in one text file in regedit format.

#include <filesystem>

namespace kestrum::sys {

class HiveFile {
 public:
  explicit HiveFile(std::filesystem::path path);
  // $XDG_CONFIG_HOME/kestrum/HKEY_CURRENT_USER.reg (XDG_CONFIG_HOME defaults to ~/.config).
  static std::filesystem::path DefaultPath();

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace kestrum::sys
