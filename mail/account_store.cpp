#include "mail/account_store.h"

#include "store/registry.h"

namespace kestrum::mail {

namespace {

constexpr const char* kConnectionType = "Connection Type";
constexpr const char* kConnectoid = "Connectoid";

// Opens the account's key. An id is a single sub-key name: an empty one or one
// holding a separator would reach a key that is not an account, so it names none.
bool OpenAccount(sys::Registry& reg, std::string_view id) {
  if (id.empty() || id.find('\\') != std::string_view::npos) return false;
  return reg.OpenKey(std::string(kAccountsKey) + "\\" + std::string(id));
}

// The value under the account manager key that names the kind's default
// account; null for a number that is no kind.
const char* DefaultAccountValue(AccountKind kind) {
  switch (kind) {
    case AccountKind::kMail:
      return "Default Mail Account";
    case AccountKind::kNews:
      return "Default News Account";
    case AccountKind::kDirectory:
      return "Default LDAP Account";
  }
  return nullptr;
}

std::string ReadAccountString(const core::Platform& platform, std::string_view id, const char* name) {
  sys::Registry reg(platform.hive);
  OpenAccount(reg, id);
  std::string text = reg.ReadString(name);
  reg.CloseKey();
  return text;
}

}  // namespace

int ListAccounts(const core::Platform& platform, std::vector<std::string>& mail, std::vector<std::string>& news,
                 std::vector<std::string>& directory) {
  sys::Registry reg(platform.hive);
  std::vector<std::string> ids;
  reg.OpenKey(kAccountsKey);
  reg.GetKeyNames(ids);
  reg.CloseKey();
  for (const std::string& id : ids) {
    if (!OpenAccount(reg, id)) continue;  // removed since it was listed
    if (reg.ValueExists("POP3 Server") || reg.ValueExists("IMAP Server")) {
      mail.push_back(id);
    } else if (reg.ValueExists("NNTP Server")) {
      news.push_back(id);
    } else if (reg.ValueExists("LDAP Server")) {
      directory.push_back(id);
    }
    reg.CloseKey();
  }
  return 0;
}

std::string ReadAccountName(const core::Platform& platform, std::string_view id) {
  return ReadAccountString(platform, id, "Account Name");
}

AccountConnectionType ReadAccountConnectionType(const core::Platform& platform, std::string_view id) {
  sys::Registry reg(platform.hive);
  OpenAccount(reg, id);
  const AccountConnectionType type = reg.ReadInteger(kConnectionType);
  reg.CloseKey();
  return type;
}

std::string ReadAccountConnectoid(const core::Platform& platform, std::string_view id) {
  return ReadAccountString(platform, id, kConnectoid);
}

void WriteAccountConnection(const core::Platform& platform, std::string_view id, AccountConnectionType type,
                            std::string_view connection) {
  sys::Registry reg(platform.hive);
  OpenAccount(reg, id);  // a missing account fails the first write, before anything changes
  reg.WriteInteger(kConnectionType, type);
  if (type == kConnectPerAccount) {
    reg.WriteString(kConnectoid, connection);
  } else {
    reg.DeleteValue(kConnectoid);  // already absent is fine
  }
  reg.CloseKey();
}

std::string ReadDefaultAccount(const core::Platform& platform, AccountKind kind) {
  const char* name = DefaultAccountValue(kind);
  if (name == nullptr) return {};
  sys::Registry reg(platform.hive);
  reg.OpenKey(kAccountManagerKey);
  std::string id = reg.ReadString(name);
  reg.CloseKey();
  return id;
}

int WriteDefaultAccount(const core::Platform& platform, AccountKind kind, std::string_view id) {
  const char* name = DefaultAccountValue(kind);
  if (name == nullptr) return -1;
  sys::Registry reg(platform.hive);
  reg.OpenKey(kAccountManagerKey);
  if (!reg.ValueExists(name)) {
    reg.CloseKey();
    return -1;
  }
  reg.WriteString(name, id);
  // Closed before answering: a save that fails must surface, not read as written.
  reg.CloseKey();
  return 0;
}

}  // namespace kestrum::mail
