/*
 * Checks both directions of the hive text form. FormatHiveText writes a HiveTree as a header
 * followed by bracketed HKEY_CURRENT_USER sections. ParseHiveText reads such text back into a
 * tree, or throws a RegistryError whose message starts with the given file name and line number.
 * Most tests either format a tree and compare the exact text, or parse a body and inspect it
 * through FindKey and FindValue; many do both for a full round trip. The cases cover quoting, each
 * value spelling, exported-file quirks, case-insensitive merging, malformed lines and very large
 * inputs.
 */
#include "store/hive_text.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "store/registry.h"
#include "tests/support/hive_file_text.h"
#include "tests/support/registry_peek.h"

namespace kestrum::sys {
namespace {

using test::SubKeyNames;
using test::ValueNames;

using test::kHiveHeader;

// Prepends the shared two-line header so each test supplies only sections and value lines. The
// name "test.reg" is what an error message from these parses would start with.
HiveTree ParseBody(const std::string& body) { return ParseHiveText(kHiveHeader + body, "test.reg"); }

// Each string is stored as kRegSz, formatted, and compared with the exact expected line, then
// parsed back. Quotes and backslashes are escaped, while tab and UTF-8 text stay quoted. Newline,
// CR, NUL, ESC and bytes that are not valid UTF-8 switch the value to the hex(1) spelling.
TEST(HiveText, StringsRoundTripQuotedOrAsHex) {
  struct Case {
    std::string data;
    std::string line;  // as written
  } cases[] = {
      {"plain", R"("v"="plain")"},
      {"", R"("v"="")"},
      {R"(say "hi")", R"("v"="say \"hi\"")"},
      {R"(C:\dir\)", R"("v"="C:\\dir\\")"},
      {R"(\")", R"("v"="\\\"")"},
      {"接続ﾓｰﾄﾞ", "\"v\"=\"接続ﾓｰﾄﾞ\""},
      {"a\tb", "\"v\"=\"a\tb\""},
      {"a\nb", R"("v"=hex(1):61,0a,62)"},
      {"a\r", R"("v"=hex(1):61,0d)"},
      {std::string("a\0b", 3), R"("v"=hex(1):61,00,62)"},
      {"\x1b[0m", R"("v"=hex(1):1b,5b,30,6d)"},
      {"\x82\xa0", R"("v"=hex(1):82,a0)"},  // CP932, not UTF-8
  };
  // A fresh tree per case, so each formatted text holds exactly one key and one value.
  for (const Case& c : cases) {
    HiveTree tree;
    tree.CreateKey("K")->SetValue("v", kRegSz, c.data);
    const std::string text = FormatHiveText(tree);
    // The whole output is compared: the header, the section line of K, the single value line and
    // the blank line that ends the section.
    EXPECT_EQ(text, kHiveHeader + std::string("[HKEY_CURRENT_USER\\K]\n") + c.line + "\n\n") << c.line;
    const HiveTree parsed = ParseHiveText(text, "t");
    const HiveValue* back = parsed.FindKey("K")->FindValue("v");
    ASSERT_NE(back, nullptr) << c.line;
    // hex(1) lines must come back as kRegSz, so the hex form is only another spelling of the same
    // type, not a change of type.
    EXPECT_EQ(back->type, kRegSz) << c.line;
    EXPECT_EQ(back->data, c.data) << c.line;
  }
}

// Parses one section holding every spelling the reader knows, checks the type and raw bytes stored
// for each, then formats the tree and expects the body unchanged. That last check shows the writer
// picks, for each value, the same spelling the reader was given.
TEST(HiveText, ReadsEveryKindOfValueAndWritesItBack) {
  const std::string body =
      "[HKEY_CURRENT_USER\\K]\n"
      "\"s\"=\"text\"\n"
      "\"d\"=dword:0000000a\n"
      "\"big\"=dword:fffffffe\n"
      "\"b\"=hex:01,00,ff\n"
      "\"none\"=hex:\n"
      "\"e\"=hex(2):25,50,00\n"
      "\"z\"=hex(0):\n"
      "\"m\"=hex(7):61,00,00\n"
      "\"q\"=hex(b):01,00,00,00,00,00,00,00\n"
      "@=\"default\"\n"
      "\"short\"=hex(4):01,02\n"
      "\n";
  const HiveTree tree = ParseBody(body);
  const HiveKey& key = *tree.FindKey("K");
  // dword:0000000a is stored as 0a 00 00 00, least significant byte first. hex(b) gives type 11,
  // the type number read in hexadecimal. @ stores the default value under an empty name. hex(4)
  // with only two bytes keeps kRegDword but only those two bytes, so it cannot be written back as
  // dword:.
  struct Expect {
    const char* name;
    std::uint32_t type;
    std::string data;
  } expected[] = {
      {"s", kRegSz, "text"},
      {"d", kRegDword, std::string("\x0a\0\0\0", 4)},
      {"big", kRegDword, "\xfe\xff\xff\xff"},
      {"b", kRegBinary, std::string("\x01\x00\xff", 3)},
      {"none", kRegBinary, ""},
      {"e", kRegExpandSz, std::string("%P\0", 3)},
      {"z", kRegNone, ""},
      {"m", kRegMultiSz, std::string("a\0\0", 3)},
      {"q", 11, std::string("\x01\0\0\0\0\0\0\0", 8)},
      {"", kRegSz, "default"},
      {"short", kRegDword, "\x01\x02"},
  };
  // Values are kept in file order, so entry i of the key matches entry i of expected.
  ASSERT_EQ(key.values().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(key.values()[i].name, expected[i].name);
    EXPECT_EQ(key.values()[i].type, expected[i].type) << expected[i].name;
    EXPECT_EQ(key.values()[i].data, expected[i].data) << expected[i].name;
  }
  // Exact equality shows that the four-byte dwords are written as dword:, the two-byte one as
  // hex(4), empty binary as hex: and the default as @.
  EXPECT_EQ(FormatHiveText(tree), kHiveHeader + body);
}

// Text as a Windows export writes it. It has a UTF-8 byte order mark before the header, CRLF line
// ends, a comment line starting with ';', hex data continued over lines ending in a backslash, and
// a value line padded with spaces around the name, '=' and data.
TEST(HiveText, AcceptsWhatRegistryToolsWrite) {
  const std::string text =
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
      "\r\n"
      "; exported by hand\r\n"
      "[HKEY_CURRENT_USER\\K]\r\n"
      "\"v\"=\"x\"\r\n"
      "\"long\"=hex:00,01,02,\\\r\n"
      "  03,04,\\\r\n"
      "  05\r\n"
      "  \"after\" = dword:1  \r\n";
  const HiveTree tree = ParseHiveText(text, "t");
  const HiveKey& key = *tree.FindKey("K");
  EXPECT_EQ(key.FindValue("v")->data, "x");
  // The three physical lines join into one list of six bytes; the indentation of the continuation
  // lines is skipped.
  EXPECT_EQ(key.FindValue("long")->data, std::string("\0\1\2\3\4\5", 6));
  // dword:1 has a single digit and trailing spaces, yet reads as the four bytes of 1.
  EXPECT_EQ(key.FindValue("after")->data, std::string("\1\0\0\0", 4));
  EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"v", "long", "after"}));
}

// Two sections spell the same path in different case and merge into one key, which keeps the case
// seen first.
TEST(HiveText, NamesMatchIgnoringCaseAndKeepTheirFirstCase) {
  const HiveTree tree = ParseBody(
      "[HKEY_CURRENT_USER\\Software\\MyKey]\n"
      "\"Name\"=\"1\"\n"
      "\"Other\"=\"2\"\n"
      "[hkey_current_user\\SOFTWARE\\mykey]\n"
      "\"NAME\"=\"3\"\n");
  // A single child of the root shows that the root prefix matched without regard to case and that
  // both Software spellings became one key.
  ASSERT_EQ(SubKeyNames(tree.root()), std::vector<std::string>{"Software"});
  const HiveKey* key = tree.FindKey("software\\MYKEY");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->name(), "MyKey");
  // The duplicate keeps the first position and case, and takes the last data.
  EXPECT_EQ(ValueNames(*key), (std::vector<std::string>{"Name", "Other"}));
  EXPECT_EQ(key->FindValue("nAmE")->data, "3");
  // A leading backslash is accepted in lookups, but an empty part between two backslashes finds
  // nothing instead of being skipped.
  EXPECT_EQ(tree.FindKey("\\Software\\MyKey"), key);
  EXPECT_EQ(tree.FindKey("Software\\\\MyKey"), nullptr);
  EXPECT_EQ(tree.FindKey("Software\\Missing"), nullptr);
}

// Keys are created out of order, and some parents are never named alone. A section is written for
// A (it has a value), deep and leaf (they have no subkeys) and two (it has a value), but not for
// one or b. Sections come in sorted depth-first order, A before b.
TEST(HiveText, WritesKeysDepthFirstWithParentsImplied) {
  HiveTree tree;
  tree.CreateKey("b\\leaf");
  tree.CreateKey("A\\two")->SetValue("v", kRegDword, std::string("\1\0\0\0", 4));
  tree.CreateKey("A")->SetValue("w", kRegBinary, "\x7f");
  tree.CreateKey("A\\one\\deep");
  EXPECT_EQ(FormatHiveText(tree), std::string(kHiveHeader) +
                                  "[HKEY_CURRENT_USER\\A]\n\"w\"=hex:7f\n\n"
                                  "[HKEY_CURRENT_USER\\A\\one\\deep]\n\n"
                                  "[HKEY_CURRENT_USER\\A\\two]\n\"v\"=dword:00000001\n\n"
                                  "[HKEY_CURRENT_USER\\b\\leaf]\n\n");
  // An empty root has no values and no subkeys, so it is written as the bare root section.
  EXPECT_EQ(FormatHiveText(HiveTree()), std::string(kHiveHeader) + "[HKEY_CURRENT_USER]\n\n");
}

TEST(HiveText, MalformedInputNamesTheLine) {
  struct Case {
    const char* what;
    std::string text;
    int line;
  } cases[] = {
      {"empty file", "", 1},
      {"older format", "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n", 1},
      {"value before any key", std::string(kHiveHeader) + "\"v\"=\"x\"\n", 3},
      {"other root", std::string(kHiveHeader) + "[HKEY_LOCAL_MACHINE\\K]\n", 3},
      {"root prefix only", std::string(kHiveHeader) + "[HKEY_CURRENT_USERS\\K]\n", 3},
      {"key line unclosed", std::string(kHiveHeader) + "[HKEY_CURRENT_USER\\K\n", 3},
      {"empty key name", std::string(kHiveHeader) + "[HKEY_CURRENT_USER\\A\\\\B]\n", 3},
      {"trailing backslash", std::string(kHiveHeader) + "[HKEY_CURRENT_USER\\A\\]\n", 3},
      {"key deletion", std::string(kHiveHeader) + "[-HKEY_CURRENT_USER\\K]\n", 3},
      {"control byte in key", std::string(kHiveHeader) + "[HKEY_CURRENT_USER\\A" + std::string(1, '\0') + "]\n", 3},
      {"invalid escape", std::string(kHiveHeader) + "[HKEY_CURRENT_USER\\K]\n\"v\"=\"a\\n\"\n", 4},
      {"unterminated data", std::string(kHiveHeader) + "[HKEY_CURRENT_USER\\K]\n\"v\"=\"abc\n", 4},
      {"escaped closing quote", std::string(kHiveHeader) + "[HKEY_CURRENT_USER\\K]\n\"v\"=\"abc\\\"\n", 4},
      {"unterminated name", std::string(kHiveHeader) + "[HKEY_CURRENT_USER\\K]\n\"v=\"x\"\n", 4},
      {"missing '='", std::string(kHiveHeader) + "[HKEY_CURRENT_USER\\K]\n\"v\" \"x\"\n", 4},
      {"missing data", std::string(kHiveHeader) + "[HKEY_CURRENT_USER\\K]\n\"v\"=\n", 4},
      {"text after string", std::string(kHiveHeader) + "[HKEY_CURRENT_USER\\K]\n\"v\"=\"x\" y\n", 4},
      {"NUL in string", std::string(kHiveHeader) + "[HKEY_CURRENT_USER\\K]\n\"v\"=\"a" + std::string(1, '\0') + "\"\n", 4},
      {"bad dword", std::string(kHiveHeader) + "[HKEY_CURRENT_USER\\K]\n\"v\"=dword:xyz\n", 4},
      {"dword too long", std::string(kHiveHeader) + "[HKEY_CURRENT_USER\\K]\n\"v\"=dword:123456789\n", 4},
      {"bad hex digit", std::string(kHiveHeader) + "[HKEY_CURRENT_USER\\K]\n\"v\"=hex:0g\n", 4},
      {"one-digit byte", std::string(kHiveHeader) + "[HKEY_CURRENT_USER\\K]\n\"v\"=hex:1,02\n", 4},
      {"empty byte", std::string(kHiveHeader) + "[HKEY_CURRENT_USER\\K]\n\"v\"=hex:01,,02\n", 4},
      {"trailing comma", std::string(kHiveHeader) + "[HKEY_CURRENT_USER\\K]\n\"v\"=hex:01,\n", 4},
      {"bad hex type", std::string(kHiveHeader) + "[HKEY_CURRENT_USER\\K]\n\"v\"=hex(zz):00\n", 4},
      {"hex type unclosed", std::string(kHiveHeader) + "[HKEY_CURRENT_USER\\K]\n\"v\"=hex(2:00\n", 4},
      {"hex without colon", std::string(kHiveHeader) + "[HKEY_CURRENT_USER\\K]\n\"v\"=hex(2)00\n", 4},
      {"value deletion", std::string(kHiveHeader) + "[HKEY_CURRENT_USER\\K]\n\"v\"=-\n", 4},
      {"unquoted data", std::string(kHiveHeader) + "[HKEY_CURRENT_USER\\K]\n\"v\"=text\n", 4},
      {"garbage line", std::string(kHiveHeader) + "[HKEY_CURRENT_USER\\K]\n\n\ngarbage\n", 6},
      {"bad byte on a continuation line",
       std::string(kHiveHeader) + "[HKEY_CURRENT_USER\\K]\n\"v\"=hex:01,\\\n  02,\\\n  zz\n", 6},
      {"continuation at the end", std::string(kHiveHeader) + "[HKEY_CURRENT_USER\\K]\n\"v\"=hex:01,\\\n", 4},
      {"CRLF lines counted", "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n\"v\"=x\r\n", 4},
  };
  // ADD_FAILURE is not fatal, so an accepted case does not stop the loop from checking the rest.
  for (const Case& c : cases) {
    try {
      ParseHiveText(c.text, "/cfg/HKEY_CURRENT_USER.reg");
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const RegistryError& error) {
      const std::string prefix = "/cfg/HKEY_CURRENT_USER.reg:" + std::to_string(c.line) + ": ";
      EXPECT_EQ(std::string(error.what()).substr(0, prefix.size()), prefix) << c.what << ": " << error.what();
      // The message must go on past the prefix, so a bare location with no reason fails.
      EXPECT_GT(std::string(error.what()).size(), prefix.size()) << c.what;
    }
  }
}

TEST(HiveText, SurvivesHostileSizes) {
  // 10,000 nested keys: neither parsing, writing nor freeing may recurse.
  std::string path;
  // Each step adds two characters, giving a 20,000-character path that is 10,000 levels deep.
  for (int i = 0; i < 10000; ++i) path += "\\k";
  HiveTree deep = ParseBody("[HKEY_CURRENT_USER" + path + "]\n\"v\"=\"bottom\"\n");
  const std::string written = FormatHiveText(deep);
  // If each level wrote its own section, those section lines would together run to about 10,000 ×
  // 10,000 characters. The bound, linear in the path, allows only the one leaf section.
  EXPECT_LT(written.size(), 2 * path.size() + 200);  // intermediate keys are implied, not repeated
  const HiveTree back = ParseHiveText(written, "t");
  ASSERT_NE(back.FindKey(path), nullptr);
  EXPECT_EQ(back.FindKey(path)->FindValue("v")->data, "bottom");

  // A 10 MB value with every byte value, NUL included.
  std::string big(10 << 20, '\0');
  // 7 and 256 share no factor, so every run of 256 indices produces all 256 byte values, NUL
  // included.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  HiveTree tree;
  // The control and non-UTF-8 bytes force this 10 MiB (10,485,760-byte) value into the hex(1)
  // spelling. The all-quote value below stays quoted, with each quote escaped.
  tree.CreateKey("K")->SetValue("big", kRegSz, big);
  tree.CreateKey("K")->SetValue("text", kRegSz, std::string(10 << 20, '"'));
  const HiveTree loaded = ParseHiveText(FormatHiveText(tree), "t");
  EXPECT_EQ(loaded.FindKey("K")->FindValue("big")->data, big);
  EXPECT_EQ(loaded.FindKey("K")->FindValue("text")->data, std::string(10 << 20, '"'));
}

TEST(HiveText, ManyValuesInOneKeyKeepOrderAndLookup) {
  // Big enough for the bulk indexing of a loaded key, with duplicates inside one
  // section and across two sections of the same key.
  std::string body = "[HKEY_CURRENT_USER\\K]\n";
  // Names Value0 through Value19999, each holding its own index as text.
  for (int i = 0; i < 20000; ++i) body += "\"Value" + std::to_string(i) + "\"=\"" + std::to_string(i) + "\"\n";
  // Both later spellings of Value7 update the existing entry: it keeps index 7 and its first case,
  // and ends with the last data.
  body += "\"VALUE7\"=\"seven\"\n\"value7\"=\"last\"\n";
  // A lower-case second section reaches the same key. A dword replaces the string of Value19999 in
  // place, and Extra is appended at index 20000.
  body += "[HKEY_CURRENT_USER\\k]\n\"vALUE19999\"=dword:00000001\n\"Extra\"=\"x\"\n";
  const HiveTree tree = ParseBody(body);
  const HiveKey& key = *tree.FindKey("K");
  // 20,000 originals plus Extra; none of the three duplicates added an entry.
  ASSERT_EQ(key.values().size(), 20001u);
  EXPECT_EQ(key.values()[7].name, "Value7");
  EXPECT_EQ(key.values()[7].data, "last");
  EXPECT_EQ(key.values()[8].name, "Value8");
  EXPECT_EQ(key.values()[19999].name, "Value19999");
  EXPECT_EQ(key.values()[19999].type, kRegDword);
  EXPECT_EQ(key.values()[20000].name, "Extra");
  EXPECT_EQ(key.FindValue("value12345")->data, "12345");
  EXPECT_EQ(key.FindValue("VALUE8")->data, "8");
  // value20000 was never written; index 20000 is Extra, not a Value name.
  EXPECT_EQ(key.FindValue("value20000"), nullptr);

  // What is written is read back the same.
  EXPECT_EQ(FormatHiveText(ParseHiveText(FormatHiveText(tree), "t")), FormatHiveText(tree));
}

TEST(HiveText, RepeatedSectionsMergeAndOnlyLettersIgnoreCase) {
  // One key named in many sections, each setting again some values of the ones before and
  // adding new ones in between, as concatenated exports do.
  std::string body;
  // Each of the 300 sections adds New<n>, sets Again0 to Again4 again and adds After<n>. The Again
  // names keep the slots they got in section 0, and each later New and After lands after all of
  // them.
  for (int section = 0; section < 300; ++section) {
    body += "[HKEY_CURRENT_USER\\K]\n";
    body += "\"New" + std::to_string(section) + "\"=\"n\"\n";
    for (int i = 0; i < 5; ++i) body += "\"Again" + std::to_string(i) + "\"=\"" + std::to_string(section) + "\"\n";
    body += "\"After" + std::to_string(section) + "\"=\"a\"\n";
  }
  // Names that differ in bit 0x20 of a byte that is not a letter are different names.
  body += "[HKEY_CURRENT_USER\\K]\n\"@@\"=\"at\"\n\"``\"=\"grave\"\n\"[\"=\"bracket\"\n\"{\"=\"brace\"\n\"@`\"=\"mixed\"\n";
  const HiveTree tree = ParseBody(body);
  const HiveKey& key = *tree.FindKey("K");
  // 300 New names, 300 After names, five Again names and five punctuation names: 610.
  ASSERT_EQ(key.values().size(), 300u * 2 + 5 + 5);
  EXPECT_EQ(key.values()[0].name, "New0");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(key.values()[1 + i].name, "Again" + std::to_string(i));
    // Section 299 wrote the Again values last, so its data wins.
    EXPECT_EQ(key.FindValue("again" + std::to_string(i))->data, "299");
  }
  // Order runs New0, Again0..Again4, After0, then New1 and After1 side by side, because section
  // 1's Again names were already present.
  EXPECT_EQ(key.values()[6].name, "After0");
  EXPECT_EQ(key.values()[7].name, "New1");
  EXPECT_EQ(key.values()[8].name, "After1");
  for (int section = 0; section < 300; ++section) {
    ASSERT_NE(key.FindValue("after" + std::to_string(section)), nullptr) << section;
    ASSERT_NE(key.FindValue("NEW" + std::to_string(section)), nullptr) << section;
  }
  // '@' and '`', like '[' and '{', differ only in bit 0x20. Each of these names must find its own
  // data, not its bit-flipped twin's.
  EXPECT_EQ(key.FindValue("@@")->data, "at");
  EXPECT_EQ(key.FindValue("``")->data, "grave");
  EXPECT_EQ(key.FindValue("[")->data, "bracket");
  EXPECT_EQ(key.FindValue("{")->data, "brace");
  EXPECT_EQ(key.FindValue("@`")->data, "mixed");
  // Each byte of '`@' differs from the matching byte of '@`' only in bit 0x20. A fold applied to
  // every byte would wrongly find 'mixed' here.
  EXPECT_EQ(key.FindValue("`@"), nullptr);
}

}  // namespace
}  // namespace kestrum::sys
