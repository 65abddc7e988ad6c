/*
 * Checks the command-line side: which exact arguments are program options, when a dial-up
 * connection of the same name takes precedence, how the message language is chosen from the locale
 * variables, and that the usage and version texts carry what they must.
 */
#include "core/program_options.h"

#include <gtest/gtest.h>

#include "core/version.h"
#include "tests/support/fakes.h"

namespace kestrum::core {
namespace {

using test::CoreFixture;
using test::HiveFileText;

// Matching is exact, so a change of case, leading blanks, extra words or a single dash before a
// long name all make the argument no option. "-lan" is not an option here.
TEST(ProgramOptionOf, OnlyTheExactWordsAreOptions) {
  struct Case {
    const char* argument;
    std::optional<ProgramOption> expected;
  } cases[] = {
      {"--help", ProgramOption::kHelp},   {"-h", ProgramOption::kHelp},
      {"--version", ProgramOption::kVersion}, {"--uninstall", ProgramOption::kUninstall},
      {"--HELP", std::nullopt},           {" --help", std::nullopt},
      {"--help me", std::nullopt},        {"-help", std::nullopt},
      {"-lan", std::nullopt},             {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgramOptionOf(c.argument), c.expected) << c.argument;
}

// A connection of exactly the option's name, in the hive or at NetworkManager, is
// chosen as before; a hive that cannot be read does not hold the option back.
TEST(OptionToRun, AConnectionOfThatNameWins) {
  CoreFixture f;
  // Without a hive the option stands, and asking leaves no hive file behind.
  EXPECT_EQ(OptionToRun(f.platform, "--help"), ProgramOption::kHelp) << "no hive at all";
  EXPECT_FALSE(std::filesystem::exists(f.hive.path())) << "asking creates nothing";

  f.WriteHive(HiveFileText().Key("RemoteAccess\\Addresses", "\"--help\"=hex:00\n\"Office\"=hex:00\n"));
  const std::string hive = f.HiveText();
  // A value named "--help" under RemoteAccess\Addresses is a connection, so "--help" is not run as
  // an option. Other options still are, and the hive text does not change.
  EXPECT_EQ(OptionToRun(f.platform, "--help"), std::nullopt);
  EXPECT_EQ(OptionToRun(f.platform, "-h"), ProgramOption::kHelp);
  EXPECT_EQ(OptionToRun(f.platform, "--version"), ProgramOption::kVersion);
  EXPECT_EQ(f.HiveText(), hive);

  f.network_manager.unreachable.reset();
  f.network_manager.Add("--version", "6f1c7a4e-0000-4000-8000-000000000001", "gsm");
  f.network_manager.Add("--uninstall", "6f1c7a4e-0000-4000-8000-000000000002", "802-3-ethernet");
  // A NetworkManager connection of a dial-up type such as gsm shadows the option even before it is
  // mirrored into the hive; an Ethernet one does not.
  EXPECT_EQ(OptionToRun(f.platform, "--version"), std::nullopt) << "a dial-up connection not mirrored yet";
  EXPECT_EQ(OptionToRun(f.platform, "--uninstall"), ProgramOption::kUninstall) << "not a dial-up type";
  EXPECT_EQ(f.HiveText(), hive) << "NetworkManager is asked, the directory is not written";

  // A hive that cannot be parsed is treated as having no connections, so the option runs.
  f.WriteHive(HiveFileText().Lines("not a hive\n"));
  EXPECT_EQ(OptionToRun(f.platform, "--help"), ProgramOption::kHelp);
}

// The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty decides. It means Japanese
// when its language is "ja", so "ja" and "ja_JP.eucJP" count while "jv_ID" and "C" do not.
TEST(JapaneseMessages, TheFirstSetVariableDecides) {
  struct Case {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    bool japanese;
  } cases[] = {
      {nullptr, nullptr, nullptr, false},
      {nullptr, nullptr, "ja_JP.UTF-8", true},
      {nullptr, nullptr, "ja", true},
      {nullptr, nullptr, "en_US.UTF-8", false},
      {nullptr, "ja_JP.UTF-8", "C", true},
      {"C", "ja_JP.UTF-8", "ja_JP.UTF-8", false},
      {"", "", "ja_JP.eucJP", true},
      {"ja_JP.UTF-8", nullptr, "C.UTF-8", true},
      {nullptr, nullptr, "jv_ID", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JapaneseMessages(c.lc_all, c.lc_messages, c.lang), c.japanese)
        << (c.lc_all ? c.lc_all : "-") << "|" << (c.lc_messages ? c.lc_messages : "-") << "|" << (c.lang ? c.lang : "-");
  }
}

TEST(UsageText, BothLanguagesListTheFormsExitCodesAndFiles) {
  for (const bool japanese : {false, true}) {
    const std::string text = UsageText(japanese);
    for (const char* word : {"-lan", "-modem", "-auto", "--uninstall", "--help", "--version", "255",
                             "Kestrum.ini", "kestrum/installation", "HKEY_CURRENT_USER.reg", "bridge.ini",
                             "60-kestrum-proxy.conf"}) {
      EXPECT_NE(text.find(word), std::string::npos) << word << (japanese ? " (Japanese)" : "");
    }
    // Each exit code from 0 to 5 must appear with two blanks on each side, as in a table row.
    for (int code = 0; code <= 5; ++code) {
      EXPECT_NE(text.find("  " + std::to_string(code) + "  "), std::string::npos) << code;
    }
  }
  EXPECT_NE(UsageText(true), UsageText(false));
  EXPECT_EQ(VersionText(), std::string("Kestrum ") + kVersion + "\n");
}

}  // namespace
}  // namespace kestrum::core
