/*
 * Exercises HiveTree and HiveKey directly, without text. It covers value order and replacement by
 * case-insensitive name, sorted subkey enumeration, the keys FreshSystem seeds, and how CreateKey
 * and FindKey treat leading, doubled and trailing backslashes.
 */
#include "store/hive_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/hive_text.h"
#include "store/registry.h"
#include "tests/support/registry_peek.h"

namespace kestrum::sys {
namespace {

using test::SubKeyNames;
using test::ValueNames;

// Setting ALPHA replaces Alpha's data in place and keeps its name. Deleting MID removes mid, a
// second delete reports false, and setting mid again appends it after b.
TEST(HiveTree, EnumeratesValuesInCreationOrderAndSubKeysSorted) {
  HiveTree tree;
  HiveKey* key = tree.CreateKey("K");
  for (const char* name : {"zeta", "Alpha", "mid", "b"}) key->SetValue(name, kRegSz, name);
  key->SetValue("ALPHA", kRegSz, "again");
  EXPECT_TRUE(key->DeleteValue("MID"));
  EXPECT_FALSE(key->DeleteValue("mid"));
  key->SetValue("mid", kRegSz, "new");
  EXPECT_EQ(ValueNames(*key), (std::vector<std::string>{"zeta", "Alpha", "b", "mid"}));
  EXPECT_EQ(key->FindValue("b")->data, "b");  // the index follows the shift after a deletion

  // Alpha and ALPHA name the same subkey, so five subkeys result and the case first given is kept.
  for (const char* name : {"beta", "Alpha", "gamma", "_under", "Zeta", "ALPHA"}) {
    tree.CreateKey(std::string("K\\") + name);
  }
  // Letters compare upper-cased, so '_' sorts after them as in the Windows registry.
  EXPECT_EQ(SubKeyNames(*key), (std::vector<std::string>{"Alpha", "beta", "gamma", "Zeta", "_under"}));
}

TEST(HiveTree, FreshSystemHoldsTheKeysTheProgramNeeds) {
  const HiveTree tree = HiveTree::FreshSystem();
  const HiveKey* internet = tree.FindKey(kInternetSettingsKey);
  ASSERT_NE(internet, nullptr);
  EXPECT_EQ(ValueNames(*internet),
            (std::vector<std::string>{"EnableAutodial", "ProxyEnable", "ProxyServer", "ProxyOverride"}));
  EXPECT_EQ(internet->FindValue("EnableAutodial")->type, kRegBinary);
  EXPECT_EQ(internet->FindValue("EnableAutodial")->data, std::string(4, '\0'));
  EXPECT_EQ(internet->FindValue("ProxyEnable")->data, std::string(4, '\0'));
  EXPECT_EQ(internet->FindValue("ProxyServer")->type, kRegSz);
  EXPECT_EQ(internet->FindValue("ProxyOverride")->data, "");
  EXPECT_TRUE(tree.FindKey("RemoteAccess\\Addresses")->values().empty());
  EXPECT_TRUE(tree.FindKey("Software\\Microsoft\\Internet Account Manager\\Accounts")->SubKeys().empty());
  // What is written is what is read.
  const HiveTree back = ParseHiveText(FormatHiveText(tree), "t");
  // Format, parse and format again gives identical text, so nothing FreshSystem seeds is lost in
  // the text form.
  EXPECT_EQ(FormatHiveText(back), FormatHiveText(tree));
}

TEST(HiveTree, PathsIgnoreCaseAndRefuseEmptyParts) {
  HiveTree tree;
  HiveKey* key = tree.CreateKey("\\Software\\MyKey");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(tree.CreateKey("software\\MYKEY"), key);
  EXPECT_EQ(tree.FindKey("SOFTWARE\\mykey"), key);
  // An empty path and a lone backslash both mean the root.
  EXPECT_EQ(tree.FindKey(""), &tree.root());
  EXPECT_EQ(tree.CreateKey("\\"), &tree.root());
  // Any empty part, whether doubled, trailing or after a leading backslash, makes both lookup and
  // creation return null.
  for (const char* bad : {"Software\\\\MyKey", "Software\\", "\\\\Software"}) {
    EXPECT_EQ(tree.FindKey(bad), nullptr) << bad;
    EXPECT_EQ(tree.CreateKey(bad), nullptr) << bad;
  }
  EXPECT_EQ(tree.FindKey("Software\\Missing"), nullptr);
  // The refused CreateKey calls left nothing behind beyond the one Software key.
  EXPECT_EQ(SubKeyNames(tree.root()), std::vector<std::string>{"Software"});
}

}  // namespace
}  // namespace kestrum::sys
