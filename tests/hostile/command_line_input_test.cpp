// Hostile command lines given to the shipped program: huge, not UTF-8, full of control
// characters. Each either switches as its trimmed form says or ends with code 1 and the
// no-such-connection message; nothing crashes, and no file is harmed.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/hive_file.h"
#include "tests/support/hive_file_text.h"
#include "tests/support/registry_peek.h"
#include "tests/support/sandbox.h"

namespace kestrum {
namespace {

using test::kInternetSettings;
using test::Store;

// Path of the shipped program that each case runs with its hostile arguments.
const std::string kProgram = std::string(KESTRUM_DIST_DIR) + "/Kestrum";
// Every failing case must end with exactly this text on standard error and exit code 1.
const std::string kNoSuchConnection = "Kestrum: 接続先指定ｴﾗｰ: 指定のﾀﾞｲｱﾙｱｯﾌﾟ接続先はありません。\n";
constexpr const char* kSettings = "[LAN_PROXY]\nHTTP=lan:8080\n[MODEM_PROXY]\nHTTP=modem:8080\n";
// Starts in neither mode, so that every switch writes.
const std::string kHive = test::HiveFileText()
                              .Key(kInternetSettings, "\"EnableAutodial\"=hex:07,00,00,00\n")
                              .Key("RemoteAccess", "\"Default\"=\"My ISP\"\n")
                              .Key("RemoteAccess\\Addresses", "\"Dial A\"=hex:00\n\"My ISP\"=hex:00\n");

// Builds padding for the huge arguments: Repeat(" \t\x01\x1f", 102400 / 8) gives 12800 copies of 4
// bytes, 51200 bytes in all; zero times gives an empty string.
std::string Repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out.append(piece);
  return out;
}

TEST(HostileCommandLine, SwitchesAsTheTrimmedFormSaysOrEndsWithCode1) {
  constexpr std::size_t k100K = 100 * 1024;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // 7 is also the hive's starting mode, so the loop's test on it picks the failure checks.
    int mode;                  // after the run; 7 (unchanged) for the failures
    const char* connection;    // the default connection after the run
  } cases[] = {
      {"100 KB of letters", {std::string(k100K, 'A')}, 7, "My ISP"},
      {"100 KB after -lan", {"-lan" + std::string(k100K, 'x')}, 7, "My ISP"},
      {"100 KB of blanks and controls around -lan", {Repeat(" \t\x01\x1f", k100K / 8) + "-LAN" + Repeat("\r\n\x7", k100K / 6)}, 0,
       "My ISP"},
      {"-modem and 100 KB of digits", {"-modem" + std::string(k100K, '9')}, 7, "My ISP"},
      {"-modem and 100 KB of digits, first ones fit", {"-modem 1" + std::string(k100K, '0')}, 7, "My ISP"},
      {"-modem and a number in 100 KB", {"-modem", "1", std::string(k100K, '#')}, 1, "Dial A"},
      {"ten thousand words", std::vector<std::string>(10000, "ab"), 7, "My ISP"},
      {"invalid UTF-8", {"\xff\xfe-lan"}, 7, "My ISP"},
      {"invalid UTF-8 after -lan", {"-lan\xc3"}, 7, "My ISP"},
      {"invalid UTF-8 after -modem", {"-modem\xff\x80"}, 1, "Dial A"},
      {"escape sequence", {"\x1b[2J-lan"}, 7, "My ISP"},
      {"control characters inside a name", {"My\x01ISP"}, 7, "My ISP"},
      {"DEL is not trimmed", {"-lan\x7f"}, 7, "My ISP"},
      {"bell after -lan", {"-lan\a\a"}, 0, "My ISP"},
      {"empty words around -lan", {"", "-lan", ""}, 0, "My ISP"},
      {"a name given with trailing controls", {"Dial A\t"}, 7, "My ISP"},
      {"a negative number", {"-modem -2"}, 1, "Dial A"},
      {"a huge number", {"-modem", "99999999999999999999999999"}, 7, "My ISP"},
  };
  // Each case writes its arguments after the program path and checks the hive, the settings file
  // and both output streams.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh sandbox per case, so no run sees what an earlier one wrote.
    test::Sandbox sandbox;
    sandbox.Write(Store::kSettings, kSettings);
    sandbox.Write(Store::kHive, kHive);
    std::vector<std::string> argv{kProgram};
    argv.insert(argv.end(), c.args.begin(), c.args.end());

    const auto r = sandbox.Run(argv);
    // Built after the run, over the hive file the run left behind.
    sys::HiveFile hive(sandbox.Path(Store::kHive));
    // Failure branch: code 1, the fixed message, and the hive text unchanged byte for byte.
    if (c.mode == 7) {
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.err, kNoSuchConnection);
      EXPECT_EQ(sandbox.Text(Store::kHive), kHive) << "a failed run writes nothing";
    } else {
      // Success branch: the mode was written, and ProxyServer matches that mode's HTTP entry in
      // kSettings, e.g. mode 0 gives "http=lan:8080;".
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(test::PeekMode(hive), c.mode);
      EXPECT_EQ(test::PeekString(hive, kInternetSettings, "ProxyServer"),
                c.mode == 0 ? "http=lan:8080;" : "http=modem:8080;");
    }
    // Checked in both branches: failures keep "My ISP", and each case gives the default it
    // expects.
    EXPECT_EQ(test::PeekString(hive, "RemoteAccess", "Default"), c.connection);
    // No case may print anything on standard output.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(sandbox.Text(Store::kSettings), kSettings);
  }
}

}  // namespace
}  // namespace kestrum
