/*
 * Looks up the effective user's entry in the password database with the reentrant getpwuid_r,
 * growing the buffer as needed, and returns its login name and home folder.
 */
#include "sys/session/user_account.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace kestrum::sys {

std::optional<UserAccount> EffectiveUserAccount() {
  const long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 1024);
  passwd entry{};
  passwd* found = nullptr;
  int rc = 0;
  // ERANGE means the buffer was too small, so it is doubled and the lookup retried.
  while ((rc = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (rc != 0 || found == nullptr) return std::nullopt;
  return UserAccount{found->pw_name != nullptr ? found->pw_name : "", found->pw_dir != nullptr ? found->pw_dir : ""};
}

}  // namespace kestrum::sys
