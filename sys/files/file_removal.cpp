/*
 * Removes files, empty folders and whole trees, and counts a path that is already absent as done.
 * Every failure goes through Failed, which fills reason with the path and the strerror text and
 * returns false, so callers return its result directly.
 */
#include "sys/files/file_removal.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace kestrum::sys {

namespace {

bool Failed(const std::string& path, int error, std::string& reason) {
  reason = "'" + path + "' を削除できません (" + std::strerror(error) + ")";
  return false;
}

}  // namespace

bool RemoveFileAt(const std::string& path, std::string& reason) {
  if (unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  return Failed(path, errno, reason);
}

bool RemoveFolderIfEmpty(const std::string& path, std::string& reason) {
  // rmdir may report a folder that still has entries as either ENOTEMPTY or EEXIST, so both count
  // as success.
  if (rmdir(path.c_str()) == 0 || errno == ENOENT || errno == ENOTEMPTY || errno == EEXIST) return true;
  return Failed(path, errno, reason);
}

bool RemoveTree(const std::string& path, std::string& reason) {
  std::error_code ec;
  // The error_code form reports a failure through ec instead of throwing.
  std::filesystem::remove_all(path, ec);
  if (!ec) return true;
  return Failed(path, ec.value(), reason);
}

}  // namespace kestrum::sys
