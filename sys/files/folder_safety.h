#pragma once
// Whether a folder is safe to put a program in: no other user can put files of their own
// into it, or swap it for another, and so replace what the program's shortcuts start.
//
// | folder on the way from the root down           | others may write it when                   |
// |-------------------------------------------------|--------------------------------------------|
// | owned by anyone but the user or the superuser   | always: the owner can change its mode      |
// | writable by all                                 | always                                     |
// | writable by its group                           | the group is not the user's own, or names  |
// |                                                 | other members                              |
// | such a folder with the sticky bit, above the    | not: no one else may rename or remove what |
// | installation folder                             | the user or the superuser owns in it (/tmp)|
// | the installation folder itself                  | the sticky bit does not help: others could |
// |                                                 | still add files of their own to it         |
//
// Folders that do not exist yet are left out: they will be made by the user. Symbolic
// links on the way are followed, and their real folders checked.

#include <optional>
#include <string>

namespace kestrum::sys {

// The first folder, from the root down to folder, that another user can write as the
// table above says; nothing when folder is the user's alone (or the superuser's).
std::optional<std::string> FolderOthersCanWrite(const std::string& folder);

}  // namespace kestrum::sys
