/*
 * Tests the mail account store against a registry hive file that CoreFixture writes from
 * HiveFileText. Each test builds a hive, calls the store through f.platform and then checks one of
 * three things: the returned values, the message of the thrown RegistryError, or the hive text
 * itself through HiveText and PeekString. Failure messages are the quoted value name followed by
 * one of three suffixes, so ErrorOf lets a case compare the exact message, or nullopt when nothing
 * was thrown. Several tests take the hive text before the call and compare it after, to show that
 * a failing call changed nothing.
 */
#include "mail/account_store.h"


#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/registry.h"
#include "tests/support/fakes.h"
#include "tests/support/file_size_cap.h"
#include "tests/support/registry_peek.h"

namespace kestrum::mail {
namespace {

using test::CoreFixture;
using test::FileSizeCap;
using test::HiveFileText;
using Ids = std::vector<std::string>;

// Joins kAccountsKey and the id with a backslash, so an id such as "00000001\\Nested" gives a
// two-level path; tests use this to place a key below an account.
std::string AccountKey(const std::string& id) { return std::string(kAccountsKey) + "\\" + id; }

// A hive that begins with the key of account id; more keys may follow.
HiveFileText Account(const std::string& id, const std::string& value_lines) {
  // Other keys are chained with further Key calls, as in KeepsEnumerationOrderAndAppends.
  return HiveFileText().Key(AccountKey(id), value_lines);
}

// A hive that begins with the account manager key; more keys may follow.
HiveFileText AccountManager(const std::string& value_lines) {
  return HiveFileText().Key(kAccountManagerKey, value_lines);
}

// A hive with neither accounts nor account manager.
const HiveFileText kSoftwareOnly = HiveFileText().Key("Software");

// The message of the registry error a call throws, or nothing.
std::optional<std::string> ErrorOf(const std::function<void()>& call) {
  // Only sys::RegistryError is caught, so any other exception still escapes and fails the test; a
  // call that returns normally gives nullopt.
  try {
    call();
  } catch (const sys::RegistryError& error) {
    return std::string(error.what());
  }
  return std::nullopt;
}

// Suffixes the store puts after the quoted value name: one for a value of the wrong type, one for
// a failed read and one for a failed write, as the cases below pair them.
const std::string kInvalidType = "のﾃﾞｰﾀ型が不正です";
const std::string kGetFailed = "の取得に失敗しました";
const std::string kSetFailed = "の設定に失敗しました";

// The three output lists that ListAccounts fills: mail, news and directory accounts.
struct Lists {
  Ids mail, news, directory;
};

// Starts from empty lists and expects ListAccounts to return 0, so every listing made through this
// helper also checks that it succeeded.
Lists List(const CoreFixture& f) {
  Lists lists;
  EXPECT_EQ(ListAccounts(f.platform, lists.mail, lists.news, lists.directory), 0);
  return lists;
}

// The cases show a ranking: a POP3 or IMAP value makes an account mail even when NNTP or LDAP is
// also present, NNTP beats LDAP, and an account with none of the four is left out. Neither the
// type nor the content of the value counts, and value names match without regard to letter case.
TEST(ListAccounts, TheServerValuesDecideTheKind) {
  enum Where { kMailList, kNewsList, kDirectoryList, kNowhere };
  struct Case {
    const char* shape;
    const char* values;
    Where where;
  } cases[] = {
      {"POP3 alone", "\"POP3 Server\"=\"pop.example.jp\"\n", kMailList},
      {"IMAP alone", "\"IMAP Server\"=\"imap.example.jp\"\n", kMailList},
      {"POP3 with NNTP", "\"NNTP Server\"=\"news.example.jp\"\n\"POP3 Server\"=\"pop.example.jp\"\n", kMailList},
      {"IMAP with LDAP", "\"LDAP Server\"=\"ldap.example.jp\"\n\"IMAP Server\"=\"imap.example.jp\"\n", kMailList},
      {"NNTP alone", "\"NNTP Server\"=\"news.example.jp\"\n", kNewsList},
      {"NNTP with LDAP", "\"LDAP Server\"=\"ldap.example.jp\"\n\"NNTP Server\"=\"news.example.jp\"\n", kNewsList},
      {"LDAP alone", "\"LDAP Server\"=\"ldap.example.jp\"\n", kDirectoryList},
      {"only presence counts: dword", "\"POP3 Server\"=dword:00000000\n", kMailList},
      {"only presence counts: empty binary", "\"NNTP Server\"=hex:\n", kNewsList},
      {"only presence counts: empty text", "\"LDAP Server\"=\"\"\n", kDirectoryList},
      {"value names ignore letter case", "\"pop3 server\"=\"pop.example.jp\"\n", kMailList},
      {"no server value",
       "\"Account Name\"=\"Mail\"\n\"SMTP Server\"=\"smtp.example.jp\"\n\"Connection Type\"=dword:00000000\n", kNowhere},
      {"no values at all", "", kNowhere},
  };
  // Each case gets a fresh fixture, so no hive carries over from one case to the next.
  for (const auto& c : cases) {
    CoreFixture f;
    f.WriteHive(Account("00000001", c.values));
    const Lists lists = List(f);
    const Ids one{"00000001"};
    // The account must land in exactly the list its case names and in no other list.
    EXPECT_EQ(lists.mail, c.where == kMailList ? one : Ids{}) << c.shape;
    EXPECT_EQ(lists.news, c.where == kNewsList ? one : Ids{}) << c.shape;
    EXPECT_EQ(lists.directory, c.where == kDirectoryList ? one : Ids{}) << c.shape;
  }
}

// The ids include mixed letter case and digits, so the test can show the order of enumeration. The
// key "00000001" holds only a name, so it must appear in no list.
TEST(ListAccounts, KeepsEnumerationOrderAndAppends) {
  CoreFixture f;
  f.WriteHive(Account("00000010", "\"POP3 Server\"=\"a\"\n")
                  .Key(AccountKey("Zeta"), "\"NNTP Server\"=\"b\"\n")
                  .Key(AccountKey("00000002"), "\"IMAP Server\"=\"c\"\n")
                  .Key(AccountKey("alpha"), "\"NNTP Server\"=\"d\"\n")
                  .Key(AccountKey("00000005"), "\"LDAP Server\"=\"e\"\n")
                  .Key(AccountKey("00000001"), "\"Account Name\"=\"f\"\n"));
  // The mail list starts with "kept" to show that ListAccounts appends to the lists it is given
  // rather than clearing them.
  Lists lists{{"kept"}, {}, {}};
  ListAccounts(f.platform, lists.mail, lists.news, lists.directory);
  // Sub-keys enumerate by name, ignoring letter case; ids keep theirs.
  EXPECT_EQ(lists.mail, (Ids{"kept", "00000002", "00000010"}));
  // Under byte order "Zeta" would come first, because 'Z' sorts before 'a'; the case-insensitive
  // order puts "alpha" first.
  EXPECT_EQ(lists.news, (Ids{"alpha", "Zeta"}));
  EXPECT_EQ(lists.directory, Ids{"00000005"});
}

// Covers no hive file at all, an Accounts key with no sub-keys, and hives without an Accounts key.
TEST(ListAccounts, NoAccountsKeyGivesEmptyLists) {
  struct Case {
    const char* what;
    std::optional<HiveFileText> hive;  // nothing: no hive file yet
  } cases[] = {
      {"fresh system", std::nullopt},
      {"empty Accounts key", HiveFileText().Key(kAccountsKey)},
      {"account manager without Accounts", AccountManager("\"Default Mail Account\"=\"00000001\"\n")},
      {"no account manager", HiveFileText().Key("Software\\Microsoft")},
  };
  for (const auto& c : cases) {
    CoreFixture f;
    if (c.hive) f.WriteHive(*c.hive);
    const Lists lists = List(f);
    EXPECT_TRUE(lists.mail.empty() && lists.news.empty() && lists.directory.empty()) << c.what;
    // A listing must not create a hive file where none existed, and it must leave an existing file
    // in place.
    EXPECT_EQ(std::filesystem::exists(f.hive.path()), c.hive.has_value()) << c.what << ": listing wrote the hive";
  }
}

// The unterminated string makes the hive unparsable. Listing must throw an error whose message
// contains the hive path, instead of returning empty lists. A write must also fail, and the file
// must keep its text.
TEST(ListAccounts, AnUnreadableHiveIsAnErrorNotAnEmptyList) {
  CoreFixture f;
  f.WriteHive(Account("00000001", "\"POP3 Server\"=\"unterminated\n"));
  const std::string before = f.HiveText();
  Ids mail, news, directory;
  const auto error = ErrorOf([&] { ListAccounts(f.platform, mail, news, directory); });
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find(f.hive.path().string()), std::string::npos) << *error;
  EXPECT_TRUE(ErrorOf([&] { WriteAccountConnection(f.platform, "00000001", kConnectLan, ""); }).has_value());
  EXPECT_EQ(f.HiveText(), before);
}

// Used as a hex(2) "Account Name"; the case for 00000002 expects this to read back as the text
// "News".
constexpr const char* kNewsBytes = "4e,65,77,73";  // "News"

// A missing name or connectoid reads as an empty string, but a missing "Connection Type" is an
// error. Ids with a backslash or an empty id count as missing, even though a key
// "00000001\\Nested" with its own values exists.
TEST(ReadAccount, ReadsTheStoredValues) {
  struct Case {
    const char* id;
    const char* name;
    std::optional<AccountConnectionType> type;  // nothing: the read error for "Connection Type"
    const char* connectoid;
  } cases[] = {
      {"00000001", "Mail", 3, "My ISP"},
      {"00000002", "News", -1, ""},
      {"00000003", "", 0, ""},
      {"00000009", "", std::nullopt, ""},  // no such account
      {"", "", std::nullopt, ""},
      // Not single sub-key names: they would reach keys that are no account.
      {"00000001\\Nested", "", std::nullopt, ""},
      {"00000001\\", "", std::nullopt, ""},
  };
  // One hive serves every case, because the cases only read.
  CoreFixture f;
  f.WriteHive(Account("00000001",
                      "\"Account Name\"=\"Mail\"\n\"POP3 Server\"=\"pop\"\n\"Connection Type\"=dword:00000003\n"
                      "\"Connectoid\"=\"My ISP\"\n")
                  .Key(AccountKey("00000001\\Nested"),
                       "\"Account Name\"=\"Nested\"\n\"Connection Type\"=dword:00000002\n\"Connectoid\"=\"Nested ISP\"\n")
                  .Key(AccountKey("00000002"),
                       std::string("\"Account Name\"=hex(2):") + kNewsBytes + "\n\"Connection Type\"=dword:ffffffff\n")
                  .Key(AccountKey("00000003"), "\"Connection Type\"=dword:00000000\n\"Connectoid\"=\"\"\n"));
  for (const auto& c : cases) {
    EXPECT_EQ(ReadAccountName(f.platform, c.id), c.name) << c.id;
    EXPECT_EQ(ReadAccountConnectoid(f.platform, c.id), c.connectoid) << c.id;
    // dword ffffffff must come back as -1, so the connection type is read as a signed value.
    if (c.type) {
      EXPECT_EQ(ReadAccountConnectionType(f.platform, c.id), *c.type) << c.id;
    } else {
      EXPECT_EQ(ErrorOf([&] { ReadAccountConnectionType(f.platform, c.id); }), "'Connection Type' " + kGetFailed)
          << c.id;
    }
  }
}

// "Connection Type" is accepted only as a dword: both a string "1" and a four-byte binary value
// give the invalid-type error. "Account Name" and "Connectoid" reject a dword and a binary value
// in the same way.
TEST(ReadAccount, ValuesOfTheWrongTypeAreErrorsNamingThem) {
  using Read = std::function<void(const core::Platform&)>;
  const Read type = [](const core::Platform& p) { ReadAccountConnectionType(p, "00000001"); };
  const Read name = [](const core::Platform& p) { ReadAccountName(p, "00000001"); };
  const Read connectoid = [](const core::Platform& p) { ReadAccountConnectoid(p, "00000001"); };
  struct Case {
    const char* values;
    Read read;
    std::string error;
  } cases[] = {
      {"\"Account Name\"=\"Mail\"\n\"POP3 Server\"=\"pop\"\n", type, "'Connection Type' " + kGetFailed},
      {"\"Connection Type\"=\"1\"\n", type, "'Connection Type' " + kInvalidType},
      {"\"Connection Type\"=hex:01,00,00,00\n", type, "'Connection Type' " + kInvalidType},
      {"\"Account Name\"=dword:00000001\n", name, "'Account Name' " + kInvalidType},
      {"\"Connectoid\"=hex:41\n", connectoid, "'Connectoid' " + kInvalidType},
  };
  for (const auto& c : cases) {
    CoreFixture f;
    f.WriteHive(Account("00000001", c.values));
    // Each case gets a fresh hive, because each case puts different values into account 00000001.
    EXPECT_EQ(ErrorOf([&] { c.read(f.platform); }), c.error) << c.values;
  }
}

// Rewriting the hive between calls must change the answers, including moving the account from the
// mail list to the news list, so the store keeps no cache.
TEST(ReadAccount, EachCallSeesTheRegistryAsItIsNow) {
  CoreFixture f;
  f.WriteHive(Account("00000001", "\"Account Name\"=\"Mail\"\n\"POP3 Server\"=\"pop\"\n"));
  EXPECT_EQ(ReadAccountName(f.platform, "00000001"), "Mail");
  EXPECT_EQ(List(f).mail, Ids{"00000001"});
  f.WriteHive(Account("00000001", "\"Account Name\"=\"Renamed\"\n\"NNTP Server\"=\"news\"\n"));
  EXPECT_EQ(ReadAccountName(f.platform, "00000001"), "Renamed");
  EXPECT_EQ(List(f).news, Ids{"00000001"});
}

// The stored dword equals the type as given (LAN 00000000, autodial 00000001, per-account
// 00000002, with 3 and -1 passed through unchanged, -1 as ffffffff). The connection string is
// written as "Connectoid" only for type 2; any other type removes an existing "Connectoid".
TEST(WriteAccountConnection, StoresTheTypeAndKeepsConnectoidOnlyForType2) {
  struct Case {
    const char* values;  // of the account before the write
    AccountConnectionType type;
    const char* connection;
    const char* stored_type;                   // as it appears in the hive file
    std::optional<std::string> connectoid;     // nothing: "Connectoid" absent
  } cases[] = {
      {"\"Connection Type\"=dword:00000002\n\"Connectoid\"=\"Old ISP\"\n", kConnectLan, "New ISP", "00000000",
       std::nullopt},
      {"\"Connection Type\"=dword:00000002\n\"Connectoid\"=\"Old ISP\"\n", kConnectAutodial, "New ISP", "00000001",
       std::nullopt},
      {"\"Connection Type\"=dword:00000000\n", kConnectPerAccount, "New ISP", "00000002", "New ISP"},
      {"\"Connection Type\"=dword:00000002\n\"Connectoid\"=\"Old ISP\"\n", kConnectPerAccount, "", "00000002", ""},
      {"\"Connection Type\"=dword:00000002\n\"Connectoid\"=\"Old ISP\"\n", 3, "New ISP", "00000003", std::nullopt},
      {"\"Connection Type\"=dword:00000001\n", -1, "", "ffffffff", std::nullopt},
      // No "Connection Type" yet, and nothing to delete.
      {"", kConnectLan, "", "00000000", std::nullopt},
      // A value of another type is replaced.
      {"\"Connection Type\"=\"2\"\n\"Connectoid\"=dword:00000001\n", kConnectPerAccount, "ダイヤル", "00000002",
       "ダイヤル"},
  };
  for (const auto& c : cases) {
    CoreFixture f;
    f.WriteHive(Account("00000001", std::string("\"Account Name\"=\"Mail\"\n\"POP3 Server\"=\"pop\"\n") + c.values));
    WriteAccountConnection(f.platform, "00000001", c.type, c.connection);
    // Label for failure output: the account's values before the write, then the type that was
    // written.
    const std::string where = std::string(c.values) + " <- " + std::to_string(c.type);
    EXPECT_EQ(ReadAccountConnectionType(f.platform, "00000001"), c.type) << where;
    // Checks the raw hive text, because a read-back alone would not show that the value is stored
    // as a dword with these exact hex digits.
    EXPECT_NE(f.HiveText().find(std::string("\"Connection Type\"=dword:") + c.stored_type + "\n"), std::string::npos)
        << where << "\n" << f.HiveText();
    // nullopt here means "Connectoid" must be absent from the account's key, not merely empty.
    EXPECT_EQ(test::PeekString(f.hive, AccountKey("00000001"), "Connectoid"), c.connectoid) << where;
    // The account's other values stay as they were.
    EXPECT_EQ(ReadAccountName(f.platform, "00000001"), "Mail") << where;
    EXPECT_EQ(List(f).mail, Ids{"00000001"}) << where;
  }
}

// A missing account, an empty id and ids containing a backslash must all fail with the write error
// for both a LAN and a per-account write. The hive must stay as it was, so a write never creates
// the account key.
TEST(WriteAccountConnection, AMissingAccountFailsAndWritesNothing) {
  const char* ids[] = {"00000009", "", "00000001\\Nested", "00000001\\"};
  for (const char* id : ids) {
    CoreFixture f;
    f.WriteHive(Account("00000001", "\"Connection Type\"=dword:00000000\n")
                    .Key(AccountKey("00000001\\Nested"), "\"Connection Type\"=dword:00000000\n"));
    const std::string before = f.HiveText();
    for (AccountConnectionType type : {kConnectLan, kConnectPerAccount}) {
      EXPECT_EQ(ErrorOf([&] { WriteAccountConnection(f.platform, id, type, "Dial"); }),
                "'Connection Type' " + kSetFailed)
          << id;
    }
    // The text comparison also shows that the nested key's "Connection Type" was not touched.
    EXPECT_EQ(f.HiveText(), before) << id;
  }
}

// Mail default is set, news default is an empty string, and there is no LDAP default; the default
// tests rely on all three shapes.
constexpr const char* kDefaults = "\"Default Mail Account\"=\"00000002\"\n\"Default News Account\"=\"\"\n";

// An absent value or an absent manager key reads as an empty string, and so does an out-of-range
// kind such as 3; none of these throws.
TEST(DefaultAccount, ReadsTheKindsDefault) {
  struct Case {
    const char* what;
    std::optional<std::string> manager_values;  // nothing: no account manager key
    const char* mail;
    const char* news;
    const char* directory;
  } cases[] = {
      {"mail set, news empty, directory absent", kDefaults, "00000002", "", ""},
      {"letter case kept", "\"Default LDAP Account\"=\"Ldap-01\"\n", "", "", "Ldap-01"},
      {"no values", "", "", "", ""},
      {"no account manager key", std::nullopt, "", "", ""},
  };
  for (const auto& c : cases) {
    CoreFixture f;
    // kSoftwareOnly gives a hive file that exists but has no manager key.
    f.WriteHive(c.manager_values ? AccountManager(*c.manager_values) : kSoftwareOnly);
    EXPECT_EQ(ReadDefaultAccount(f.platform, AccountKind::kMail), c.mail) << c.what;
    EXPECT_EQ(ReadDefaultAccount(f.platform, AccountKind::kNews), c.news) << c.what;
    EXPECT_EQ(ReadDefaultAccount(f.platform, AccountKind::kDirectory), c.directory) << c.what;
    EXPECT_EQ(ReadDefaultAccount(f.platform, static_cast<AccountKind>(3)), "") << c.what;
  }
}

// Returns 0 and stores the text only where the kind's value already exists, even as an empty
// string or as a value of another type. It returns -1, with the file unchanged or still not
// created, when the value, the key, the kind or the hive is missing.
TEST(DefaultAccount, WritesOnlyAValueThatIsThere) {
  struct Case {
    const char* what;
    std::optional<HiveFileText> hive;  // nothing: no hive file yet
    AccountKind kind;
    int result;
    const char* value;  // the value now stored; null: the hive is unchanged
  } cases[] = {
      {"mail default replaced", AccountManager(kDefaults), AccountKind::kMail, 0, "0000000A"},
      {"empty news default counts as there", AccountManager(kDefaults), AccountKind::kNews, 0, "0000000A"},
      {"absent directory default", AccountManager(kDefaults), AccountKind::kDirectory, -1, nullptr},
      {"no account manager key", kSoftwareOnly, AccountKind::kMail, -1, nullptr},
      {"fresh system", std::nullopt, AccountKind::kMail, -1, nullptr},
      {"no such kind", AccountManager(kDefaults), static_cast<AccountKind>(3), -1, nullptr},
      {"value of another type replaced by text", AccountManager("\"Default LDAP Account\"=dword:00000001\n"),
       AccountKind::kDirectory, 0, "0000000A"},
  };
  for (const auto& c : cases) {
    CoreFixture f;
    if (c.hive) f.WriteHive(*c.hive);
    // The before-text is taken only when a hive exists, which chooses the later check: compare
    // with the stored value, compare with the old text, or check that no file was created.
    const std::optional<std::string> before =
        c.hive ? std::optional<std::string>(f.HiveText()) : std::nullopt;
    EXPECT_EQ(WriteDefaultAccount(f.platform, c.kind, "0000000A"), c.result) << c.what;
    if (c.value != nullptr) {
      EXPECT_EQ(ReadDefaultAccount(f.platform, c.kind), c.value) << c.what;
    } else if (before) {
      EXPECT_EQ(f.HiveText(), *before) << c.what;
    } else {
      EXPECT_FALSE(std::filesystem::exists(f.hive.path())) << c.what;
    }
  }
  // The other kinds' defaults are left alone.
  CoreFixture f;
  f.WriteHive(AccountManager(kDefaults));
  WriteDefaultAccount(f.platform, AccountKind::kNews, "00000003");
  EXPECT_EQ(ReadDefaultAccount(f.platform, AccountKind::kMail), "00000002");
  EXPECT_EQ(test::PeekString(f.hive, kAccountManagerKey, "Default LDAP Account"), std::nullopt);
}

TEST(DefaultAccount, AnUnreadableDefaultIsAnError) {
  CoreFixture f;
  f.WriteHive(AccountManager("\"Default News Account\"=hex:30,31\n"));
  EXPECT_EQ(ErrorOf([&] { ReadDefaultAccount(f.platform, AccountKind::kNews); }),
            "'Default News Account' " + kInvalidType);
}

// With the file-size cap applied, both writers must throw their write error instead of reporting
// success, and the hive file must keep its old text.
TEST(AccountStoreWrites, AFailedSaveIsReportedAndKeepsTheOldHive) {
  CoreFixture f;
  f.WriteHive(AccountManager(kDefaults).Key(AccountKey("00000001"),
                                             "\"POP3 Server\"=\"pop\"\n\"Connection Type\"=dword:00000000\n"));
  const std::string before = f.HiveText();
  ReadDefaultAccount(f.platform, AccountKind::kMail);  // makes the lock file before the cap applies
  std::optional<int> result;
  std::optional<std::string> default_error, connection_error;
  {
    const FileSizeCap cap(16);
    ASSERT_TRUE(cap.applied());
    // result stays nullopt only if WriteDefaultAccount throws before returning; any returned
    // value, even -1, would fail the check below.
    default_error = ErrorOf([&] { result = WriteDefaultAccount(f.platform, AccountKind::kMail, "00000001"); });
    connection_error = ErrorOf([&] { WriteAccountConnection(f.platform, "00000001", kConnectPerAccount, "Dial"); });
  }
  EXPECT_EQ(default_error, "'Default Mail Account' " + kSetFailed);
  EXPECT_EQ(result, std::nullopt) << "a lost write answered as written";
  EXPECT_EQ(connection_error, "'Connection Type' " + kSetFailed);
  EXPECT_EQ(f.HiveText(), before);
}

}  // namespace
}  // namespace kestrum::mail
