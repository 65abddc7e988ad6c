#pragma once
// The account of the process's effective user, from the password database.

#include <optional>
#include <string>

namespace kestrum::sys {

struct UserAccount {
  std::string name;  // login name
  std::string home;  // home folder
};

// Nothing when the effective user has no entry.
std::optional<UserAccount> EffectiveUserAccount();

}  // namespace kestrum::sys
