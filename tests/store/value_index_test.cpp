#include "store/value_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "store/registry.h"

namespace kestrum::sys {
namespace {

std::vector<std::string> Names(const ValueIndex& index) {
  std::vector<std::string> names;
  for (const HiveValue& value : index.values()) names.push_back(value.name);
  return names;
}

// Every value is found by its own name, at its own place.
void ExpectAllFound(const ValueIndex& index) {
  for (const HiveValue& value : index.values()) {
    EXPECT_EQ(index.Find(value.name), &value) << value.name;
  }
}

TEST(ValueIndex, OnlyAsciiLettersIgnoreCase) {
  struct Case {
    const char* stored;
    const char* asked;
    bool found;
  } cases[] = {
      {"ProxyEnable", "proxyenable", true},
      {"ProxyEnable", "PROXYENABLE", true},
      {"a longer name past eight bytes", "A LONGER NAME PAST EIGHT BYTES", true},
      {"", "", true},
      {"@", "`", false},  // differ in bit 0x20 only, and are no letters
      {"[", "{", false},
      {"\xc3\xa9", "\xc3\x89", false},  // é and É: not ASCII
      {"Name", "Name ", false},
  };
  for (const Case& c : cases) {
    ValueIndex index;
    index.Set(c.stored, kRegSz, "x");
    EXPECT_EQ(index.Find(c.asked) != nullptr, c.found) << c.stored << " / " << c.asked;
  }
}

TEST(ValueIndex, SetReplacesInPlaceAndDeleteShiftsTheRest) {
  ValueIndex index;
  for (int i = 0; i < 1000; ++i) index.Set("Value" + std::to_string(i), kRegSz, std::to_string(i));
  index.Set("VALUE5", kRegDword, "five");
  EXPECT_EQ(index.values()[5].name, "Value5");  // the first case stays
  EXPECT_EQ(index.values()[5].type, kRegDword);
  EXPECT_EQ(index.values()[5].data, "five");

  for (int i = 0; i < 1000; i += 3) EXPECT_TRUE(index.Delete("value" + std::to_string(i))) << i;
  EXPECT_FALSE(index.Delete("Value0"));
  ASSERT_EQ(index.values().size(), 666u);
  EXPECT_EQ(index.values().front().name, "Value1");
  EXPECT_EQ(index.values().back().name, "Value998");
  EXPECT_EQ(index.Find("Value3"), nullptr);
  ExpectAllFound(index);

  index.Set("Value0", kRegSz, "back");  // a deleted name comes back at the end
  EXPECT_EQ(index.values().back().name, "Value0");
  ExpectAllFound(index);
}

TEST(ValueIndex, BatchesKeepTheFirstPlaceAndTheLastData) {
  // Large enough that a batch is sorted before it is indexed.
  for (const int size : {10, 5000}) {
    ValueIndex index;
    index.Set("Kept", kRegSz, "before");
    std::vector<std::uint64_t> batch;
    index.Reserve(static_cast<std::size_t>(size) + 2);
    for (int i = 0; i < size; ++i) index.AppendUnindexed({"v" + std::to_string(i), kRegSz, "first"}, batch);
    index.AppendUnindexed({"KEPT", kRegBinary, "batch"}, batch);
    index.AppendUnindexed({"V1", kRegDword, "later"}, batch);
    index.IndexBatch(batch);
    EXPECT_TRUE(batch.empty());

    ASSERT_EQ(index.values().size(), static_cast<std::size_t>(size) + 1) << size;
    EXPECT_EQ(index.values()[0].name, "Kept");
    EXPECT_EQ(index.values()[0].data, "batch");
    EXPECT_EQ(index.values()[0].type, kRegBinary);
    EXPECT_EQ(index.values()[2].name, "v1");
    EXPECT_EQ(index.values()[2].data, "later");
    EXPECT_EQ(Names(index).back(), "v" + std::to_string(size - 1));
    ExpectAllFound(index);

    // The index stays usable for edits after a batch.
    EXPECT_TRUE(index.Delete("v0"));
    index.Set("new", kRegSz, "n");
    ExpectAllFound(index);
  }
}

}  // namespace
}  // namespace kestrum::sys
