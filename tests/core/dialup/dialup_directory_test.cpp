/*
 * Checks how the dial-up directory is listed and how the default connection is read and written in
 * a hive built with HiveFileText. Listing gives the entry names in enumeration order and empties
 * the output first. Reading and writing the default handle both the Default and InternetProfile
 * values, along with the stored value types and the errors that name the value.
 */
#include "core/dialup/dialup_directory.h"

#include <gtest/gtest.h>

#include "store/registry.h"
#include "tests/support/fakes.h"
#include "tests/support/registry_peek.h"

namespace kestrum::core {
namespace {

using test::CoreFixture;
using test::HiveFileText;
using Names = std::vector<std::string>;

// The three entries are out of alphabetical order and carry different data, one of them an empty
// string. This proves the listing neither sorts them nor filters them by their data.
const HiveFileText kThreeConnections =
    HiveFileText()
        .Key("RemoteAccess", "\"Default\"=\"Office\"\n")
        .KeyWithoutBlankLine("RemoteAccess\\Addresses", "\"Zeta ISP\"=hex:00\n\"alpha\"=hex:00\n\"My ISP\"=\"\"\n");
// A hive without the dial-up directory.
const HiveFileText kSoftwareOnly = HiveFileText().KeyWithoutBlankLine("Software");

// "stale" must vanish, and the second call must give the same three names rather than six.
TEST(ListDialUpConnections, KeepsEnumerationOrderAndEmptiesTheListFirst) {
  CoreFixture f;
  f.WriteHive(kThreeConnections);
  Names names{"stale"};
  ListDialUpConnections(f.platform, names);
  EXPECT_EQ(names, (Names{"Zeta ISP", "alpha", "My ISP"}));
  ListDialUpConnections(f.platform, names);
  EXPECT_EQ(names, (Names{"Zeta ISP", "alpha", "My ISP"}));
}

// A missing Addresses key is not an error: the list is emptied and no names are added.
TEST(ListDialUpConnections, MissingKeyGivesAnEmptyList) {
  CoreFixture f;
  f.WriteHive(kSoftwareOnly);
  Names names{"stale", "names"};
  ListDialUpConnections(f.platform, names);
  EXPECT_TRUE(names.empty());
}

// One set writes both Default and InternetProfile, and the name need not be in the directory.
// Setting "" stores an empty string rather than removing the value.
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

// A missing value and a missing key both read as "". The hex(2) value is read as text, with "O" as
// its expected result, and an empty hex(1) value reads as "".
TEST(DefaultConnection, ShapesOfTheStoredValue) {
  struct Case {
    HiveFileText hive;
    const char* expected;
  } cases[] = {
      {HiveFileText().KeyWithoutBlankLine("RemoteAccess"), ""},
      {kSoftwareOnly, ""},
      {HiveFileText().KeyWithoutBlankLine("RemoteAccess", "\"Default\"=hex(2):4f,00,66,00\n"), "O"},
      {HiveFileText().KeyWithoutBlankLine("RemoteAccess", "\"Default\"=hex(1):\n"), ""},
  };
  for (const auto& c : cases) {
    CoreFixture f;
    f.WriteHive(c.hive);
    EXPECT_EQ(GetDefaultConnection(f.platform), c.expected) << c.hive.str();
  }
}

// A dword Default cannot be read as a name, and setting it fails when RemoteAccess is absent. Both
// errors quote 'Default'.
TEST(DefaultConnection, ErrorsNameTheValue) {
  CoreFixture wrong_type;
  wrong_type.WriteHive(HiveFileText().KeyWithoutBlankLine("RemoteAccess", "\"Default\"=dword:00000001\n"));
  try {
    GetDefaultConnection(wrong_type.platform);
    ADD_FAILURE() << "no error";
  } catch (const sys::RegistryError& e) {
    EXPECT_STREQ(e.what(), "'Default' のﾃﾞｰﾀ型が不正です");
  }

  CoreFixture no_key;
  no_key.WriteHive(kSoftwareOnly);
  try {
    SetDefaultConnection(no_key.platform, "x");
    ADD_FAILURE() << "no error";
  } catch (const sys::RegistryError& e) {
    EXPECT_STREQ(e.what(), "'Default' の設定に失敗しました");
  }
}

}  // namespace
}  // namespace kestrum::core
