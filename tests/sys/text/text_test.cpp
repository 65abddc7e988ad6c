/*
 * Tests the text helpers. CutUtf8 shortens a string to a byte limit without cutting inside a
 * complete multibyte character. IsValidUtf8 accepts only well-formed text. The trim and case
 * helpers change only ASCII characters.
 */
#include "sys/text/text.h"

#include <gtest/gtest.h>

namespace kestrum::sys {
namespace {

TEST(CutUtf8, NeverSplitsACharacter) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string expected;
  } cases[] = {
      {"abc", 5, "abc"},
      {"abc", 2, "ab"},
      {"abc", 0, ""},
      {"aあ", 3, "a"},          // あ is three bytes
      {"aあ", 4, "aあ"},
      {"ｱｲ", 5, "ｱ"},           // half-width katakana: three bytes each
      {"a\xff\xfe" "b", 3, "a\xff\xfe"},  // stray bytes count one each
      {"a\xe3\x81", 2, "a\xe3"},          // a truncated sequence is cut bytewise
  };
  // The text and limit streamed after the check name the failing case in the test output.
  for (const auto& c : cases) EXPECT_EQ(CutUtf8(c.text, c.max), c.expected) << c.text << " " << c.max;
}

TEST(IsValidUtf8, AcceptsWellFormedTextOnly) {
  EXPECT_TRUE(IsValidUtf8(""));
  EXPECT_TRUE(IsValidUtf8("接続ﾓｰﾄﾞ : LAN"));
  EXPECT_TRUE(IsValidUtf8("\xf0\x9f\x98\x80"));
  for (const char* bad : {"\x89\xb9", "\xc0\xaf", "\xed\xa0\x80", "\xe3\x81", "\xf5\x80\x80\x80"}) {
    EXPECT_FALSE(IsValidUtf8(bad)) << bad;
  }
}

TEST(TrimAndCase, FoldAndTrimAsDocumented) {
  EXPECT_EQ(TrimControl("\x01 \tx y\r\n"), "x y");
  // TrimBlanks removes only spaces and tabs, so the carriage return stays, unlike with
  // TrimControl.
  EXPECT_EQ(TrimBlanks(" \tx\r "), "x\r");
  EXPECT_EQ(AsciiLower("-MODEM Ä"), "-modem Ä");
  EXPECT_EQ(AsciiUpper("a_b-modem ä"), "A_B-MODEM ä");
  EXPECT_TRUE(EqualsIgnoreAsciiCase("EnableAutodial", "enableautodial"));
  // Letters outside ASCII are not folded, so these two differ.
  EXPECT_FALSE(EqualsIgnoreAsciiCase("Ä", "ä"));
  EXPECT_FALSE(EqualsIgnoreAsciiCase("ab", "abc"));
}

}  // namespace
}  // namespace kestrum::sys
