#include "sys/shell/desktop_entry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <utility>
#include <string>
#include <vector>

#include "sys/shell/shortcut.h"
#include "tests/support/exec_value.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace kestrum::sys {
namespace {

using Argv = std::vector<std::string>;

// An entry with the keys every shortcut has; the menu keys stay empty.
DesktopEntry Entry(std::string name, Argv exec, std::string path = "", std::string icon = "") {
  DesktopEntry entry;
  entry.name = std::move(name);
  entry.exec = std::move(exec);
  entry.path = std::move(path);
  entry.icon = std::move(icon);
  return entry;
}

// Arguments no shell or launcher may reinterpret: every reserved character, the
// escape characters in every position, percent signs that look like field codes.
const std::vector<Argv> kHostileArgvs = {
    {"/opt/Kestrumset/Kestrum"},
    {"/opt/Kestrumset/Kestrum", "-MODEM"},
    {"/home/u/My Programs/Kestrum", "-LAN"},
    {"/tmp/a\"b/Kestrum", "it's"},
    {"/tmp/$HOME/`id`/Kestrum", "$(id)", "${x}"},
    {"/tmp/back\\slash/Kestrum", "\\", "\\\\", "a\\\"b", "end\\"},
    {"/tmp/100%/Kestrum", "%f", "%%", "%", "50%u%"},
    {"/tmp/ｲﾝｽﾄｰﾙ 先/Kestrum", "自動切替", "naïve"},
    {"/tmp/x/Kestrum", "", " ", " lead", "trail "},
    {"/tmp/x/Kestrum", "~", "a|b", "a&b", "a;b", "<in", ">out", "*", "?", "#c", "(x)", "a=b"},
    {"/tmp/all \" ' $ ` % \\ é/Kestrum", "\" ' $ ` % \\ é"},
};

TEST(FormatExec, RoundTripsHostileArguments) {
  for (const Argv& argv : kHostileArgvs) {
    const auto exec = FormatExec(argv);
    ASSERT_TRUE(exec) << argv.front();
    EXPECT_EQ(test::ParseExec(*exec), argv) << *exec;
  }
}

TEST(FormatExec, WritesTheEscapesOfQuotingAndOfStringValues) {
  struct Case {
    Argv argv;
    std::string exec;
  } cases[] = {
      {{"/opt/k/Kestrum", "-LAN"}, "/opt/k/Kestrum -LAN"},
      {{"/a b/K"}, "\"/a b/K\""},
      {{"/k/K", "a\\b"}, "/k/K \"a\\\\\\\\b\""},  // one backslash becomes four
      {{"/k/K", "$x"}, "/k/K \"\\\\$x\""},
      {{"/k/K", "`"}, "/k/K \"\\\\`\""},
      {{"/k/K", "\""}, "/k/K \"\\\\\"\""},
      {{"/k/K", "'"}, "/k/K \"'\""},
      {{"/k/K", "50%"}, "/k/K 50%%"},
      {{"/k/K", "a b%"}, "/k/K \"a b%%\""},
      {{"/k/K", ""}, "/k/K \"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatExec(c.argv), c.exec) << c.exec;
}

TEST(FormatExec, RefusesWhatNoLauncherCouldPassOn) {
  const std::vector<Argv> refused = {
      {},
      {""},
      {"/k/K", "line\nbreak"},
      {"/k/K", "tab\there"},
      {"/k/K", "cr\r"},
      {"/k/K", "del\x7f"},
      {"/k/K", "bad\xff utf8"},
      {"/a=b/K"},  // the program's name may not hold "="
  };
  for (const Argv& argv : refused) EXPECT_FALSE(FormatExec(argv)) << (argv.empty() ? "(empty)" : argv.back());
}

TEST(ParseExec, RefusesMalformedValues) {
  for (const char* value : {
           "",
           "   ",
           "\"/a b/K",         // quote never closed
           "\"/a\"b",          // text after the closing quote
           "/a b/K' x",        // reserved character outside quotes
           "/k/K %f",          // a field code
           "/k/K 50%",         // a lone percent sign
           "/k/K \"\\\\x\"",   // backslash before an ordinary character inside quotes
           "/k/K \\q",         // not a string escape
           "/k/K \\",          // escape at the end
       }) {
    EXPECT_FALSE(test::ParseExec(value)) << value;
  }
  EXPECT_EQ(test::ParseExec("/k/K  -LAN "), (Argv{"/k/K", "-LAN"}));
  EXPECT_EQ(test::ParseExec("\"\\s/k\" x"), (Argv{" /k", "x"}));
}

class DesktopEntryFile : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  // Runs the freedesktop validator; its output is empty for a clean file.
  static test::ProcessResult Validate(const std::string& file) {
    return test::RunProcess({"/usr/bin/desktop-file-validate", file}, {{"PATH", "/usr/bin:/bin"}}, "/");
  }

  test::TempDir dir_;
};

TEST_F(DesktopEntryFile, HostileEntriesPassTheValidator) {
  int n = 0;
  for (const Argv& argv : kHostileArgvs) {
    DesktopEntry entry;
    entry.name = "MODEMﾓｰﾄﾞ 切替 \\ $ \" ' %";
    entry.exec = argv;
    entry.path = TargetFolder(argv.front());
    entry.icon = argv.front() + ".svg";
    entry.try_exec = argv.front();
    entry.categories = "Network;";
    entry.startup_wm_class = "Kestrum";
    const std::string file = PathOf("entry" + std::to_string(n++) + ".desktop");
    ASSERT_TRUE(WriteDesktopEntry(file, entry)) << argv.front();
    const auto result = Validate(file);
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_EQ(result.out + result.err, "") << test::ReadFile(file);
  }
}

TEST_F(DesktopEntryFile, WritesTheKeysExecutable) {
  const std::string file = PathOf("Kestrumset.desktop");
  ASSERT_TRUE(WriteDesktopEntry(file, Entry("Kestrumset", {"/a b/Kestrum", "-LAN"}, "/a\\b", "/a b/icons/kestrum-2.svg")));
  EXPECT_EQ(test::ReadFile(file),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Kestrumset\n"
            "Exec=\"/a b/Kestrum\" -LAN\n"
            "Path=/a\\\\b\n"
            "Icon=/a b/icons/kestrum-2.svg\n");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(Validate(file).exit_code, 0);
  // The keys that place an entry in a menu and tie it to its program and window.
  DesktopEntry placed = {"Kestrumset", {"/a b/Kestrum"}, "/a b", "", "/a b/Kestrum", "Network;", "Kestrum"};
  ASSERT_TRUE(WriteDesktopEntry(file, placed));
  EXPECT_EQ(test::ReadFile(file),
            "[Desktop Entry]\nType=Application\nName=Kestrumset\nExec=\"/a b/Kestrum\"\nTryExec=/a b/Kestrum\n"
            "Path=/a b\nCategories=Network;\nStartupWMClass=Kestrum\n");
  EXPECT_EQ(Validate(file).out, "");
  // Blanks at the ends of a value survive readers that trim.
  ASSERT_TRUE(WriteDesktopEntry(file, Entry(" x ", {"/k/K"})));
  EXPECT_EQ(test::ReadFile(file), "[Desktop Entry]\nType=Application\nName=\\sx\\s\nExec=/k/K\n");
}

TEST_F(DesktopEntryFile, AFailedWriteLeavesTheOldFile) {
  const std::string file = PathOf("Kestrumset.desktop");
  test::WriteFile(file, "old");
  EXPECT_FALSE(WriteDesktopEntry(file, Entry("Kestrumset", {"/k/K", "line\nbreak"})));
  EXPECT_FALSE(WriteDesktopEntry(file, Entry("", {"/k/K"})));
  EXPECT_FALSE(WriteDesktopEntry(file, Entry("Kestrumset", {"/k/K"}, "/tmp/\n")));
  EXPECT_EQ(test::ReadFile(file), "old");
  EXPECT_FALSE(WriteDesktopEntry(PathOf("missing/x.desktop"), Entry("x", {"/k/K"})));
  // No temporary file stays behind.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace kestrum::sys
