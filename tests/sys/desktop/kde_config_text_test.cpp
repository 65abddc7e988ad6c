/*
 * Checks that editing one group of a KDE-style configuration text changes only the listed keys of
 * that group, and that values survive a write and a read through KDE's escapes. EditKdeGroup sets
 * keys, or removes them when given nullopt, and appends the group when it is missing.
 */
#include "sys/desktop/kde_config_text.h"

#include <gtest/gtest.h>

namespace kestrum::sys {
namespace {

TEST(KdeGroup, EditKeepsEveryOtherGroupAndKey) {
  const std::string text =
      "# comment\n[General]\nProxyType=7\n\n[Proxy Settings]\nAuthMode=0\nProxyType=0\nhttpProxy=old 1\n"
      "[Proxy Settings][Sub]\nProxyType=9\n";
  EXPECT_EQ(KdeGroupEntries(text, "Proxy Settings"),
            (std::map<std::string, std::string>{{"AuthMode", "0"}, {"ProxyType", "0"}, {"httpProxy", "old 1"}}));
  // A kept key is rewritten in place, a removed one vanishes, and a new one follows the group's
  // last key, ahead of the next header.
  const std::string edited =
      EditKdeGroup(text, "Proxy Settings", {{"ProxyType", "1"}, {"httpProxy", std::nullopt}, {"NoProxyFor", "a,b"}});
  EXPECT_EQ(edited,
            "# comment\n[General]\nProxyType=7\n\n[Proxy Settings]\nAuthMode=0\nProxyType=1\nNoProxyFor=a,b\n"
            "[Proxy Settings][Sub]\nProxyType=9\n");
  EXPECT_EQ(EditKdeGroup("[Other]\nk=v", "Proxy Settings", {{"ProxyType", "1"}, {"gone", std::nullopt}}),
            "[Other]\nk=v\n\n[Proxy Settings]\nProxyType=1\n");
  EXPECT_EQ(EditKdeGroup("", "Proxy Settings", {{"ProxyType", "0"}}), "[Proxy Settings]\nProxyType=0\n");
}

TEST(KdeGroup, ValuesRoundTripWithKdesEscapes) {
  const std::string values[] = {
      "intranet\\share", " lead", "trail ", "  both  ", "tab\there", "line\nbreak\r", std::string("ctl\x01\x7f", 5),
      "\\s is not a space", "a;b,c=d[e]#f", "ｶﾀｶﾅ", "",
  };
  for (const std::string& value : values) {
    const std::string text = EditKdeGroup("[Proxy Settings]\n", "Proxy Settings", {{"NoProxyFor", value}});
    // The first newline must also be the one before the final newline, so an escaped value never
    // spreads onto a second line.
    EXPECT_EQ(text.find('\n'), text.rfind('\n', text.size() - 2)) << "one line per key: " << text;
    EXPECT_EQ(KdeGroupEntries(text, "Proxy Settings").at("NoProxyFor"), value) << text;
  }
  // As KDE's own tool writes them, and as KDE reads what it did not write.
  struct Read {
    const char* line;
    std::string value;
  };
  // Lines as others write them: spaces around '=' and trailing blanks are trimmed, \x escapes give
  // their byte, and the remaining rows show how a stray, unknown or cut-off backslash reads.
  const Read reads[] = {
      {"k=\\sintranet\\\\share,a\\tb\\s", " intranet\\share,a\tb "},
      {"k = x y \t", "x y"},
      {"k=\\x41\\x4a", "AJ"},
      {"k=\\;\\,", "\\;\\,"},
      {"k=x\\qy", "x\\y"},
      {"k=x\\", "x"},
      {"k=\\x4G", "x"},
  };
  for (const Read& read : reads) {
    EXPECT_EQ(KdeGroupEntries(std::string("[G]\n") + read.line + "\n", "G").at("k"), read.value) << read.line;
  }
  EXPECT_EQ(EditKdeGroup("[G]\n", "G", {{"k", " a\\b "}}), "[G]\nk=\\sa\\\\b\\s\n");
}

TEST(KdeGroup, ATwiceWrittenGroupIsReadAndEditedAsKdeReadsIt) {
  const std::string text =
      "[Proxy Settings]\nProxyType=0\nhttpProxy=first 1\nkeep=a\n\n[Other]\nz=1\n\n"
      "[Proxy Settings]\nProxyType=2\nProxyUrl=pac\n";
  EXPECT_EQ(KdeGroupEntries(text, "Proxy Settings"),
            (std::map<std::string, std::string>{
                {"ProxyType", "2"}, {"httpProxy", "first 1"}, {"keep", "a"}, {"ProxyUrl", "pac"}}));
  // Edits reach both parts of the group: a key present in both is set in each, a removed key goes
  // wherever it is, and a new key goes into the last part.
  EXPECT_EQ(EditKdeGroup(text, "Proxy Settings",
                         {{"ProxyType", "1"}, {"httpProxy", "http://h 8080"}, {"ProxyUrl", std::nullopt},
                          {"NoProxyFor", "x"}}),
            "[Proxy Settings]\nProxyType=1\nhttpProxy=http://h 8080\nkeep=a\n\n[Other]\nz=1\n\n"
            "[Proxy Settings]\nProxyType=1\nNoProxyFor=x\n");
}

}  // namespace
}  // namespace kestrum::sys
