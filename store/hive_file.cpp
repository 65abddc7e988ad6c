#include "store/hive_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <new>
#include <optional>
#include <system_error>

#include "sys/files/file_io.h"
#include "store/hive_text.h"
#include "store/parsed_tree_cache.h"
#include "store/registry.h"
#include "sys/session/state_paths.h"

namespace kestrum::sys {

namespace fs = std::filesystem;

namespace {

RegistryError CannotRead(const fs::path& path, const std::string& why) {
  return RegistryError(path.string() + ": cannot read the registry: " + why);
}

}  // namespace

HiveFile::HiveFile(fs::path path, Disk& disk)
    : path_(std::move(path)), disk_(&disk), cache_(std::make_shared<ParsedTreeCache>()) {}

fs::path HiveFile::DefaultPath() {
  return HiveFilePath();
}

fs::path HiveFile::real_path() const { return ReplacementTarget(path_); }

fs::path HiveFile::lock_path() const {
  // The same before and after a missing folder is made, so one thread never locks it twice.
  const fs::path folder = FolderOf(real_path());
  std::error_code error;
  const fs::path real = fs::weakly_canonical(fs::absolute(folder, error), error);
  return error ? fs::absolute(folder, error).lexically_normal() : real;
}

HiveTree HiveFile::Load() const {
  try {
    std::optional<std::string> text = disk_->Read(path_);
    if (!text) {
      cache_->Clear();
      return HiveTree::FreshSystem();
    }
    if (std::optional<HiveTree> kept = cache_->Take(*text)) return std::move(*kept);
    HiveTree tree = ParseHiveText(*text, path_.string());
    cache_->SetText(std::move(*text));
    return tree;
  } catch (const std::system_error& error) {
    // ReadRegularFile's word for a pipe, a device or a folder.
    const bool irregular = error.code() == std::errc::invalid_argument;
    throw CannotRead(path_, irregular ? "not a regular file" : error.code().message());
  } catch (const std::bad_alloc&) {
    throw CannotRead(path_, "out of memory");
  } catch (const std::length_error&) {
    throw CannotRead(path_, "out of memory");
  }
}

void HiveFile::Remember(HiveTree&& tree) const { cache_->Keep(std::move(tree)); }

void HiveFile::Forget() const { cache_->Clear(); }

bool HiveFile::Save(const HiveTree& tree) const {
  std::string text = FormatHiveText(tree);
  // Changes undone before the save (a value set and set back) leave the file as it is.
  if (cache_->Holds(text)) return false;
  // A hive kept elsewhere behind a symbolic link stays linked: the file it leads to is replaced.
  const fs::path target = real_path();
  FileMode mode = FileMode::New(0666);
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0) {
    // No write permission at all is the owner's way of saying read-only, even to the superuser.
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      throw std::system_error(EACCES, std::generic_category(), "read-only " + target.string());
    }
    mode = FileMode::Exactly(old.st_mode);  // keep the owner's choice
  }
  disk_->Replace(target, mode, text);
  cache_->SetText(std::move(text));
  return true;
}

}  // namespace kestrum::sys
