#pragma once
// The current user's registry hive, kept in one text file in regedit format.

#include <filesystem>

namespace kestrum::sys {

class Hive;

class HiveFile {
 public:
  explicit HiveFile(std::filesystem::path path);
  // $XDG_CONFIG_HOME/kestrum/HKEY_CURRENT_USER.reg (XDG_CONFIG_HOME defaults to ~/.config).
  static std::filesystem::path DefaultPath();

  const std::filesystem::path& path() const { return path_; }
  // The file that serialises writers of this hive: the hive's path plus ".lock".
  std::filesystem::path lock_path() const;

  // The hive in the file; what a fresh system holds when the file is missing.
  // Throws RegistryError naming the file (and the line) when it cannot be read or parsed.
  // When the file still holds exactly the text of the last hive handed to Remember,
  // that hive is returned instead of parsing the text again.
  Hive Load() const;
  // Replaces the file in one step (temporary file beside it, fsync, rename), creating
  // its folder as needed. Throws std::system_error and leaves the old file whole on failure.
  void Save(const Hive& hive) const;
  // Keeps a hive that matches the text last loaded or saved, for the next Load.
  void Remember(Hive&& hive) const;

 private:
  std::filesystem::path path_;
};

}  // namespace kestrum::sys
