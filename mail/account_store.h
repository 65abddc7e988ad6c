#pragma once
// The mail client's accounts as its account manager keeps them in the current
// user's registry: which accounts exist, how each one connects, and which one is
// the default of its kind. Every call opens its key, works and closes it again;
// nothing is kept between calls, since the mail client may change its records
// at any time. Keys and accounts are never created here.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform.h"

namespace kestrum::mail {

inline constexpr const char* kAccountManagerKey = "Software\\Microsoft\\Internet Account Manager";
inline constexpr const char* kAccountsKey = "Software\\Microsoft\\Internet Account Manager\\Accounts";

// The kind of an account, decided by which server values it has, tested in this
// order: a mail server value makes a mail account whatever else it has.
enum class AccountKind : int {
  kMail = 0,       // "POP3 Server" or "IMAP Server"
  kNews = 1,       // "NNTP Server"
  kDirectory = 2,  // "LDAP Server"
};

// The number stored in "Connection Type"; any number is read and written as is.
using AccountConnectionType = std::int32_t;
inline constexpr AccountConnectionType kConnectLan = 0;
inline constexpr AccountConnectionType kConnectAutodial = 1;     // follow the system's automatic dial-up
inline constexpr AccountConnectionType kConnectPerAccount = 2;   // dial the account's own "Connectoid"

// Appends the id (sub-key name) of every account to its kind's list, in the
// registry's enumeration order; accounts with no server value are left out.
// A missing accounts key or account key is no error. Returns 0.
int ListAccounts(const core::Platform& platform, std::vector<std::string>& mail, std::vector<std::string>& news,
                 std::vector<std::string>& directory);

// "Account Name"; empty when the account or the value is missing.
std::string ReadAccountName(const core::Platform& platform, std::string_view id);

// "Connection Type" as stored; GetFailedError when the account or value is missing.
AccountConnectionType ReadAccountConnectionType(const core::Platform& platform, std::string_view id);

// "Connectoid"; empty when the account or the value is missing.
std::string ReadAccountConnectoid(const core::Platform& platform, std::string_view id);

// Stores type as "Connection Type" (REG_DWORD). For kConnectPerAccount writes
// connection as "Connectoid"; for any other type deletes "Connectoid" and
// ignores connection. SetFailedError naming "Connection Type" when the account
// is missing, in which case nothing is written.
void WriteAccountConnection(const core::Platform& platform, std::string_view id, AccountConnectionType type,
                            std::string_view connection);

// The id stored as the kind's default account; empty when there is none.
std::string ReadDefaultAccount(const core::Platform& platform, AccountKind kind);

// Replaces the kind's default account with id and returns 0, but only when the
// kind already has a default value; otherwise writes nothing and returns -1.
int WriteDefaultAccount(const core::Platform& platform, AccountKind kind, std::string_view id);

}  // namespace kestrum::mail
