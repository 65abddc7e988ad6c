#pragma once
// The current user's registry hive, kept in one text file in regedit format.

#include <filesystem>
#include <memory>

#include "sys/files/disk.h"

namespace kestrum::sys {

class HiveTree;
class ParsedTreeCache;

class HiveFile {
 public:
  // The file is read and replaced through disk.
  explicit HiveFile(std::filesystem::path path, Disk& disk = RealDisk());
  // $XDG_CONFIG_HOME/kestrum/HKEY_CURRENT_USER.reg (XDG_CONFIG_HOME defaults to ~/.config).
  static std::filesystem::path DefaultPath();

  const std::filesystem::path& path() const { return path_; }
  // The folder whose flock serialises the writers of this hive: the real folder of the
  // file (through symbolic links), so that every name of one file shares one lock. A
  // folder cannot be removed while it holds the hive, as a lock file could.
  std::filesystem::path lock_path() const;
  // The file itself, symbolic links followed: what a save replaces.
  std::filesystem::path real_path() const;

  // The tree in the file; what a fresh system holds when the file is missing.
  // Throws RegistryError naming the file (and the line) when it cannot be read or
  // parsed, memory running out included.
  // When the file still holds exactly the text of the last tree handed to Remember,
  // that tree is returned instead of parsing the text again. Copies of one HiveFile
  // share what it remembers.
  HiveTree Load() const;
  // Replaces the file in one step (see sys/files/file_io.h), unless it holds exactly this text
  // already (false). A file without any write permission is read-only and refused. Throws
  // std::system_error and leaves the old file whole on failure; the caller holds the lock
  // and has made the folder.
  bool Save(const HiveTree& tree) const;
  // Keeps a tree that matches the text last loaded or saved, for the next Load.
  void Remember(HiveTree&& tree) const;
  // Forgets the text last loaded or saved: the next Load parses the file.
  void Forget() const;

 private:
  std::filesystem::path path_;
  Disk* disk_;
  std::shared_ptr<ParsedTreeCache> cache_;
};

}  // namespace kestrum::sys
