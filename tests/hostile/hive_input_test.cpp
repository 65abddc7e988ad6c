// Hostile hive files given to the shipped program: each one either loads and keeps all of
// its data through the next write, or fails with a registry error naming the file and the
// line, and the file stays exactly as it was.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/hive_file.h"
#include "store/hive_text.h"
#include "store/registry.h"
#include "tests/stress/process_pool.h"
#include "tests/support/hive_file_text.h"
#include "tests/support/registry_peek.h"
#include "tests/support/sandbox.h"

namespace kestrum {
namespace {

using namespace std::string_literals;
using test::kInternetSettings;
using test::Store;

// Path of the shipped program, run as a separate process, so each case tests the build as it is
// distributed.
const std::string kProgram = std::string(KESTRUM_DIST_DIR) + "/Kestrum";
const std::string kHeader = test::kHiveHeader;
// What the program needs to switch, after the header; the hostile part follows it.
const std::string kSwitchable = test::SectionLine(kInternetSettings) + "\"EnableAutodial\"=hex:00,00,00,00\n\n";

// Reserving up front makes one allocation; Repeat("0123456789", 1 << 20) gives 10,485,760 bytes,
// the "10 MB string".
std::string Repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out.append(piece);
  return out;
}

// Hex bytes in regedit's own layout: 25 bytes a line, continued with "\".
std::string WrappedHex(std::size_t bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes; ++i) {
    const char* digits = "0123456789abcdef";
    // Byte i holds the low eight bits of i * 7, written as two lowercase digits; for i = 3 that is
    // 21, so "15".
    out += digits[(i * 7 >> 4) & 15];
    out += digits[i * 7 & 15];
    // The last byte gets no trailing comma and no continuation, so the value ends cleanly before
    // the next line.
    if (i + 1 == bytes) break;
    out += ',';
    // After every 25th byte (i = 24, 49, …) the line is continued with a backslash, a newline and
    // a two-space indent.
    if (i % 25 == 24) out += "\\\n  ";
  }
  return out;
}

// Every key and value of before is in after with the same type and data; the keys the
// switch itself rewrites are left out.
void ExpectKept(const sys::HiveTree& before, const sys::HiveTree& after) {
  // The walk uses an explicit stack of matching key pairs instead of recursion, so the 10,000-deep
  // case cannot overflow the call stack.
  std::vector<std::pair<const sys::HiveKey*, const sys::HiveKey*>> pending{{&before.root(), &after.root()}};
  // Only the values of this key are skipped; its subkeys are still pushed and compared.
  const sys::HiveKey* switched = before.FindKey(kInternetSettings);
  int reported = 0;
  // No new key is taken once five failures are reported, so a case that loses everything prints a
  // short report.
  while (!pending.empty() && reported < 5) {
    const auto [old_key, new_key] = pending.back();
    pending.pop_back();
    if (old_key != switched) {
      for (const auto& value : old_key->values()) {
        const sys::HiveValue* kept = new_key->FindValue(value.name);
        if (kept == nullptr || kept->type != value.type || kept->data != value.data) {
          ADD_FAILURE() << "value '" << value.name << "' of key '" << old_key->name() << "' lost or changed";
          ++reported;
        }
      }
    }
    for (const sys::HiveKey* sub : old_key->SubKeys()) {
      const sys::HiveKey* kept = new_key->FindSubKey(sub->name());
      if (kept == nullptr) {
        ADD_FAILURE() << "key '" << sub->name() << "' lost";
        ++reported;
      } else {
        // Only subkeys found in after are descended into; a lost key is reported once, not once
        // for each of its values.
        pending.emplace_back(sub, kept);
      }
    }
  }
}

class HostileHive : public ::testing::Test {
 protected:
  // The MODEM_PROXY section is what makes -modem produce the ProxyServer string "http=modem:8080;"
  // checked in the cases.
  void SetUp() override {
    sandbox_.HideSharedData();
    sandbox_.Write(Store::kSettings, "[MODEM_PROXY]\nHTTP=modem:8080\nProxyUse=1\n");
  }

  test::ProcessResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{kProgram};
    argv.insert(argv.end(), args.begin(), args.end());
    return sandbox_.Run(argv);
  }

  std::filesystem::path HivePath() const { return sandbox_.Path(Store::kHive); }

  test::Sandbox sandbox_;
  // This must stay declared after sandbox_, because HivePath() reads sandbox_ while hive_ is being
  // built.
  sys::HiveFile hive_{HivePath()};
};

TEST_F(HostileHive, LoadsAndKeepsEveryValueThroughTheNextWrite) {
  struct Case {
    const char* name;
    std::string text;
    // One value to look at after the write: key, name, its text.
    std::string key;
    std::string value;
    std::string expected;
  } cases[] = {
      {"10 MB string", kHeader + kSwitchable + "[HKEY_CURRENT_USER\\H]\n\"Big\"=\"" + Repeat("0123456789", 1 << 20) +
                           "\"\n\"After\"=\"still here\"\n",
       "H", "After", "still here"},
      {"1 MB of wrapped hex", kHeader + kSwitchable + "[HKEY_CURRENT_USER\\H]\n\"Bin\"=hex(2):" +
                                  WrappedHex(1 << 20) + "\n\"After\"=\"still here\"\n",
       "H", "After", "still here"},
      {"10,000 nested keys",
       kHeader + kSwitchable + "[HKEY_CURRENT_USER\\H" + Repeat("\\k", 10000) + "]\n\"Deep\"=\"bottom\"\n",
       "H" + Repeat("\\k", 10000), "Deep", "bottom"},
      {"CRLF line ends",
       "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\" + std::string(kInternetSettings) +
           "]\r\n\"EnableAutodial\"=hex:00,00,00,00\r\n\r\n[HKEY_CURRENT_USER\\H]\r\n\"A\"=\"x\"\r\n\"B\"=hex:01,\\\r\n"
           "  02\r\n",
       "H", "A", "x"},
      {"byte-order mark", "\xEF\xBB\xBF" + kHeader + kSwitchable + "[HKEY_CURRENT_USER\\H]\n\"A\"=\"x\"\n", "H", "A",
       "x"},
      {"NUL in a comment", kHeader + kSwitchable + "; a\0b\n[HKEY_CURRENT_USER\\H]\n\"A\"=\"x\"\n"s, "H", "A", "x"},
      {"string that is not UTF-8", kHeader + kSwitchable + "[HKEY_CURRENT_USER\\H]\n\"A\"=\"\xff\xfe\x80\"\n", "H", "A",
       "\xff\xfe\x80"},
      {"escaped quotes and backslashes", kHeader + kSwitchable + "[HKEY_CURRENT_USER\\H]\n\"A\\\"\\\\\"=\"\\\\\\\"\"\n",
       "H", "A\"\\", "\\\""},
  };
  // Each case clears the config folder first, so nothing the previous case wrote survives into
  // this one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(sandbox_.config());
    test::WriteFile(HivePath(), c.text);
    // The expected tree comes from the input text parsed in this process, not from anything the
    // program wrote.
    const sys::HiveTree before = sys::ParseHiveText(c.text, "before");

    const auto r = Run({"-modem"});
    EXPECT_EQ(r.exit_code, 0) << r.err.substr(0, 300);
    // A PeekMode of 1 is what every -modem run in this file expects.
    EXPECT_EQ(test::PeekMode(hive_), 1);
    EXPECT_EQ(test::PeekString(hive_, kInternetSettings, "ProxyServer"), "http=modem:8080;");
    EXPECT_EQ(test::PeekString(hive_, c.key, c.value), c.expected);
    const std::string after = test::ReadFile(HivePath());
    // Even the CRLF input must come back with LF only.
    EXPECT_EQ(after.find('\r'), std::string::npos) << "written with LF line ends";
    ExpectKept(before, sys::ParseHiveText(after, "after"));
  }
}

TEST_F(HostileHive, UnparsableFilesAreReportedWithTheirLineAndNeverWritten) {
  struct Case {
    const char* name;
    std::string text;
    // Lines are 1-based. The expected numbers put the [H] key line at 6 and its first value at 7.
    // A hex value cut off after a continuation is reported at 8, the line after it starts.
    int line;
  } cases[] = {
      {"escape \\n", kHeader + kSwitchable + "[HKEY_CURRENT_USER\\H]\n\"A\"=\"x\\ny\"\n", 7},
      {"escape \\x41", kHeader + kSwitchable + "[HKEY_CURRENT_USER\\H]\n\"A\"=\"\\x41\"\n", 7},
      {"escape at the end of the line", kHeader + kSwitchable + "[HKEY_CURRENT_USER\\H]\n\"A\"=\"x\\\"\n", 7},
      {"escape in a value name", kHeader + kSwitchable + "[HKEY_CURRENT_USER\\H]\n\"\\t\"=\"x\"\n", 7},
      {"NUL in a string", kHeader + kSwitchable + "[HKEY_CURRENT_USER\\H]\n\"A\"=\"x\0y\"\n"s, 7},
      {"NUL in a key name", kHeader + kSwitchable + "[HKEY_CURRENT_USER\\H\0]\n"s, 6},
      {"NUL in the first line", "Windows Registry\0Editor Version 5.00\n"s + kSwitchable, 1},
      {"NUL bytes only", std::string(4096, '\0'), 1},
      {"CR-only line ends", "Windows Registry Editor Version 5.00\r\r[HKEY_CURRENT_USER\\H]\r", 1},
      {"lone CR inside a line", kHeader + kSwitchable + "[HKEY_CURRENT_USER\\H]\n\"A\"=\"x\ry\"\n", 7},
      {"BOM twice", "\xEF\xBB\xBF\xEF\xBB\xBF" + kHeader + kSwitchable, 1},
      {"UTF-16", "\xFF\xFEW\0i\0n\0"s, 1},
      {"hex cut off at the end", kHeader + kSwitchable + "[HKEY_CURRENT_USER\\H]\n\"A\"=hex:01,\\\n  02,\\\n", 8},
      {"bad hex after 10 MB", kHeader + kSwitchable + "[HKEY_CURRENT_USER\\H]\n\"Big\"=\"" +
                                  Repeat("0123456789", 1 << 20) + "\"\n\"B\"=hex:0g\n",
       8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(HivePath(), c.text);
    const auto r = Run({"-modem"});
    EXPECT_EQ(r.exit_code, 2);
    // The prefix checks the exit message: program name twice, the hive path, the line, then the
    // reason.
    EXPECT_TRUE(r.err.starts_with("Kestrum: Kestrum: " + HivePath().string() + ":" + std::to_string(c.line) + ": "))
        << r.err;
    // This uses == inside EXPECT_TRUE instead of EXPECT_EQ, so a failure does not print the 10 MB
    // file.
    EXPECT_TRUE(test::ReadFile(HivePath()) == c.text) << "the file was changed";
    // Only the hive may remain in its folder; a temporary file left from a refused write would
    // fail here.
    EXPECT_EQ(test::FileNames(HivePath().parent_path()),
              (std::vector<std::string>{"HKEY_CURRENT_USER.reg"}));
  }
}

TEST_F(HostileHive, SomethingOtherThanAFileIsReportedNotRead) {
  // A pipe would block the reader for ever, a device would feed it for ever.
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
  } cases[] = {
      {"named pipe", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"link to /dev/zero", [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); }},
      {"folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing and recreating the folder lets each case put its special node exactly where the
    // hive is expected.
    std::filesystem::remove_all(sandbox_.config());
    std::filesystem::create_directories(HivePath().parent_path());
    c.make(HivePath());
    // -lan is enough here, since the run must fail at the hive before any switching.
    const auto r = Run({"-lan"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(r.err.starts_with("Kestrum: Kestrum: " + HivePath().string() + ": ")) << r.err;
    // symlink_status checks the node itself; status would follow the link to /dev/zero, a
    // character device.
    const auto status = std::filesystem::symlink_status(HivePath());
    // Any type but a regular file passes, so the check only catches the node being swapped for a
    // newly written file.
    EXPECT_NE(status.type(), std::filesystem::file_type::regular) << "replaced by a file";
  }
}

TEST_F(HostileHive, AHiveKeptElsewhereBehindALinkStaysLinked) {
  // As a user who keeps the file in a folder of configuration files would have it.
  const std::filesystem::path real = sandbox_ / "dotfiles/kestrum.reg";
  test::WriteFile(real, kHeader + kSwitchable);
  std::filesystem::create_directories(HivePath().parent_path());
  // The program reaches the real file only through this link at the hive path.
  std::filesystem::create_symlink(real, HivePath());

  const auto r = Run({"-modem"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The save must write through the link, not replace the link with a file.
  EXPECT_TRUE(std::filesystem::is_symlink(HivePath()));
  // Nothing extra may appear beside the real file, so no temporary file is left where the data
  // actually lives.
  EXPECT_EQ(test::FileNames(real.parent_path()), std::vector<std::string>{"kestrum.reg"});
  // The result is read by the real path, so it proves the write reached the linked file.
  sys::HiveFile real_hive(real);
  EXPECT_EQ(test::PeekMode(real_hive), 1);
}

}  // namespace
}  // namespace kestrum
