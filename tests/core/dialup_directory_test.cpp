/*
 * Checks the dial-up directory listing and the default connection value against hives written as
 * raw registry text. The listing keeps enumeration order and empties its output first. The default
 * is read and written through both RemoteAccess values, and its type and key errors name
 * 'Default'.
 */
#include "core/dialup_directory.h"

#include <gtest/gtest.h>

#include "sys/registry.h"
#include "tests/support/fakes.h"
#include "tests/support/registry_peek.h"

namespace kestrum::core {
namespace {

using test::CoreFixture;
using Names = std::vector<std::string>;

// The entries are deliberately unsorted and their data varies, so neither order nor data filters
// the listing.
constexpr const char* kThreeConnections =
    "[HKEY_CURRENT_USER\\RemoteAccess]\n\"Default\"=\"Office\"\n\n"
    "[HKEY_CURRENT_USER\\RemoteAccess\\Addresses]\n\"Zeta ISP\"=hex:00\n\"alpha\"=hex:00\n\"My ISP\"=\"\"\n";

// Listing twice must replace, not append: the stale name goes and the second result matches the
// first.
TEST(ListDialUpConnections, KeepsEnumerationOrderAndEmptiesTheListFirst) {
  CoreFixture f;
  f.WriteHive(kThreeConnections);
  Names names{"stale"};
  ListDialUpConnections(f.platform, names);
  EXPECT_EQ(names, (Names{"Zeta ISP", "alpha", "My ISP"}));
  ListDialUpConnections(f.platform, names);
  EXPECT_EQ(names, (Names{"Zeta ISP", "alpha", "My ISP"}));
}

// A hive with no RemoteAccess key lists nothing and clears the list without raising an error.
TEST(ListDialUpConnections, MissingKeyGivesAnEmptyList) {
  CoreFixture f;
  f.WriteHive("[HKEY_CURRENT_USER\\Software]\n");
  Names names{"stale", "names"};
  ListDialUpConnections(f.platform, names);
  EXPECT_TRUE(names.empty());
}

// The name set need not be a listed entry, and it lands in InternetProfile too. An empty name is
// stored as "".
TEST(DefaultConnection, ReadsAndWritesBothValues) {
  CoreFixture f;
  f.WriteHive(kThreeConnections);
  EXPECT_EQ(GetDefaultConnection(f.platform), "Office");
  SetDefaultConnection(f.platform, "Not Listed");
  EXPECT_EQ(GetDefaultConnection(f.platform), "Not Listed");
  EXPECT_EQ(test::PeekString(f.hive, "RemoteAccess", "InternetProfile"), "Not Listed");
  SetDefaultConnection(f.platform, "");
  EXPECT_EQ(test::PeekString(f.hive, "RemoteAccess", "Default"), "");
}

// An absent value or key reads as "". The hex(2) case expects "O", and an empty hex(1) reads as
// "".
TEST(DefaultConnection, ShapesOfTheStoredValue) {
  struct Case {
    const char* hive;
    const char* expected;
  } cases[] = {
      {"[HKEY_CURRENT_USER\\RemoteAccess]\n", ""},
      {"[HKEY_CURRENT_USER\\Software]\n", ""},
      {"[HKEY_CURRENT_USER\\RemoteAccess]\n\"Default\"=hex(2):4f,00,66,00\n", "O"},
      {"[HKEY_CURRENT_USER\\RemoteAccess]\n\"Default\"=hex(1):\n", ""},
  };
  for (const auto& c : cases) {
    CoreFixture f;
    f.WriteHive(c.hive);
    EXPECT_EQ(GetDefaultConnection(f.platform), c.expected) << c.hive;
  }
}

// Reading a dword and writing without the key both throw RegistryError, with 'Default' in the
// message.
TEST(DefaultConnection, ErrorsNameTheValue) {
  CoreFixture wrong_type;
  wrong_type.WriteHive("[HKEY_CURRENT_USER\\RemoteAccess]\n\"Default\"=dword:00000001\n");
  try {
    GetDefaultConnection(wrong_type.platform);
    ADD_FAILURE() << "no error";
  } catch (const sys::RegistryError& e) {
    EXPECT_STREQ(e.what(), "'Default' のﾃﾞｰﾀ型が不正です");
  }

  CoreFixture no_key;
  no_key.WriteHive("[HKEY_CURRENT_USER\\Software]\n");
  try {
    SetDefaultConnection(no_key.platform, "x");
    ADD_FAILURE() << "no error";
  } catch (const sys::RegistryError& e) {
    EXPECT_STREQ(e.what(), "'Default' の設定に失敗しました");
  }
}

}  // namespace
}  // namespace kestrum::core
