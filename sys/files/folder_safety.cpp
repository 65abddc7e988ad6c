#include "sys/files/folder_safety.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace kestrum::sys {

namespace fs = std::filesystem;

namespace {

// Whether members of the group other than the user may exist: any group but the user's
// own primary one, or that one when it lists other members.
bool GroupHasOthers(gid_t gid, uid_t uid) {
  std::vector<char> buffer(16384);
  struct passwd user {};
  struct passwd* found_user = nullptr;
  if (::getpwuid_r(uid, &user, buffer.data(), buffer.size(), &found_user) != 0 || found_user == nullptr) return true;
  if (user.pw_gid != gid) return true;
  const std::string name = user.pw_name;
  std::vector<char> group_buffer(65536);
  struct group group {};
  struct group* found_group = nullptr;
  if (::getgrgid_r(gid, &group, group_buffer.data(), group_buffer.size(), &found_group) != 0 || found_group == nullptr) {
    return false;  // a private group without an entry has no listed members
  }
  for (char** member = group.gr_mem; member != nullptr && *member != nullptr; ++member) {
    if (name != *member) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> FolderOthersCanWrite(const std::string& folder) {
  std::error_code error;
  const fs::path target = fs::weakly_canonical(fs::absolute(folder, error), error);
  if (error) return folder;
  const uid_t uid = ::geteuid();
  std::vector<fs::path> chain;  // the target and its parents, the root last
  for (fs::path path = target;; path = path.parent_path()) {
    chain.push_back(path);
    if (path == path.root_path() || path.empty()) break;
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    struct stat info {};
    if (::lstat(it->c_str(), &info) != 0) break;  // the rest is yet to be made
    // A file in the way: nothing can be made below it, and making the folder says why.
    if (!S_ISDIR(info.st_mode)) break;
    if (info.st_uid != uid && info.st_uid != 0) return it->string();
    const bool others = (info.st_mode & S_IWOTH) != 0 || ((info.st_mode & S_IWGRP) != 0 && GroupHasOthers(info.st_gid, uid));
    const bool sticky_above = (info.st_mode & S_ISVTX) != 0 && *it != target;
    if (others && !sticky_above) return it->string();
  }
  return std::nullopt;
}

}  // namespace kestrum::sys
