/*
 * Checks the settings-file layer: where Kestrum.ini is looked for, how host:port texts are split,
 * limited and joined, and how proxy profiles and bypass lists are written to and read from their
 * sections. Writes report success as a bool and leave the file unchanged on failure. Reads of a
 * missing file or key give empty values without creating the file.
 */
#include "core/settings/settings_file.h"

#include <gtest/gtest.h>

#include "core/settings/settings_files.h"
#include "tests/support/fakes.h"

namespace kestrum::core {
namespace {

using test::CoreFixture;

TEST(SettingsFilePath, IsKestrumIniInTheCurrentDirectory) {
  EXPECT_EQ(SettingsFilePath(test::FixedWorkingDirectory("/home/u/Kestrumset")), "/home/u/Kestrumset/Kestrum.ini");
  // The folder and the name are joined with a slash even at the root, giving "//Kestrum.ini".
  EXPECT_EQ(SettingsFilePath(test::FixedWorkingDirectory("/")), "//Kestrum.ini");
}

// The current folder's file first, then the recorded installation's folder, then the
// current folder again, where a missing file gives the defaults.
TEST(ChooseSettingsFolder, CurrentFolderThenTheRecordedInstallation) {
  CoreFixture f;
  const std::string record = (f.dir / "config/kestrum/installation").string();
  const std::string installed = (f.dir / "home/Kestrumset").string();
  const std::string work = f.cwd.Get();
  // A record is used only when it holds one absolute path, with or without a final line end,
  // naming a folder that exists, and there is no Kestrum.ini in the current folder.
  struct Case {
    const char* what;
    bool ini_here;
    const char* record_text;  // nullptr: no record
    bool folder_there;
    std::string expected;
  } cases[] = {
      {"nothing at all", false, nullptr, true, work},
      {"a record", false, "@\n", true, installed},
      {"a record without its line end", false, "@", true, installed},
      {"the current folder's own file wins", true, "@\n", true, work},
      {"a recorded folder that is gone", false, "@\n", false, work},
      {"a relative record", false, "Kestrumset\n", true, work},
      {"an empty record", false, "", true, work},
      {"two lines", false, "@\n/tmp\n", true, work},
  };
  // Each case starts with no record, no installed folder and no Kestrum.ini in the current folder.
  for (const Case& c : cases) {
    std::filesystem::remove_all(f.dir / "config");
    std::filesystem::remove_all(f.dir / "home");
    std::filesystem::remove(f.IniPath());
    if (c.ini_here) f.WriteIni("");
    if (c.record_text != nullptr) {
      std::string text = c.record_text;
      // The first @ in the record text is replaced with the installed folder's absolute path.
      if (const auto at = text.find('@'); at != std::string::npos) text.replace(at, 1, installed);
      test::WriteFile(record, text);
    }
    if (c.folder_there) std::filesystem::create_directories(installed);
    EXPECT_EQ(ChooseSettingsFolder(f.cwd, record), c.expected) << c.what;
  }
}

// Splits at the first colon only, so "a:b:c" has port "b:c"; no colon gives an empty port.
TEST(ReadHostPort, SplitsAtTheFirstColon) {
  struct Case {
    const char* stored;
    HostPort expected;
  } cases[] = {
      {"proxy:8080", {"proxy", "8080"}},
      {"proxy", {"proxy", ""}},
      {":8080", {"", "8080"}},
      {"a:b:c", {"a", "b:c"}},
      {"", {"", ""}},
      {"10.0.0.1:3128", {"10.0.0.1", "3128"}},
  };
  CoreFixture f;
  for (const auto& c : cases) {
    f.WriteIni(std::string("[LAN_PROXY]\nHTTP=") + c.stored + "\n");
    // Settings files are cached per SettingsFiles, so a new one is made for each rewritten file.
    SettingsFiles files(f.cwd);  // each case a run of its own
    EXPECT_EQ(ReadHostPort(files, "LAN_PROXY", "HTTP"), c.expected) << c.stored;
    EXPECT_EQ(ReadHostPort(files, "LAN_PROXY", "Socks"), (HostPort{"", ""})) << "missing key";
  }
}

TEST(ReadHostPort, KeepsHostAndPortWithinTheirLimits) {
  CoreFixture f;
  f.WriteIni("[LAN_PROXY]\nHTTP=" + std::string(200, 'h') + ":" + std::string(100, '9') + "\n");
  const HostPort hp = ReadHostPort(f.settings, "LAN_PROXY", "HTTP");
  EXPECT_EQ(hp.host, std::string(127, 'h'));
  // Only 255 bytes of the 301-byte value are read: 200 h, the colon and 54 nines. The host is then
  // cut to 127 bytes.
  EXPECT_EQ(hp.port, std::string(54, '9'));  // what remains of the 255 bytes read
}

// Both parts are trimmed of blanks and tabs. An empty port leaves just the host, and an empty host
// gives empty text even with a port.
TEST(JoinHostPort, TrimsAndDropsAPortWithoutHost) {
  struct Case {
    const char* host;
    const char* port;
    const char* expected;
  } cases[] = {
      {"proxy", "8080", "proxy:8080"},
      {" proxy ", " 8080 ", "proxy:8080"},
      {"proxy", "", "proxy"},
      {"proxy", "  ", "proxy"},
      {"", "8080", ""},
      {"\t", "8080", ""},
      {"a", "b:c", "a:b:c"},
  };
  for (const auto& c : cases) EXPECT_EQ(JoinHostPort(c.host, c.port), c.expected) << c.host << "|" << c.port;
}

TEST(ProxyProfile, WritesAndReadsBackTheRecord) {
  CoreFixture f;
  // Five host and port pairs, for HTTP, HTTPS, FTP, Gopher and Socks. The Gopher port 70 has no
  // host, so only "Gopher=" is stored, and it reads back empty.
  ProxyProfile written{"cache", "8080", " secure ", " 443 ", "gate", "", "", "70", "socks", "1080"};
  // The "_PROXY" suffix is added to the name given, and the off flag 0 is stored as ProxyUse=1;
  // the read returns that ProxyUse.
  EXPECT_TRUE(WriteProxyProfile(f.settings, "MODEM", written, 0));

  EXPECT_EQ(test::ReadFile(f.IniPath()),
            "[MODEM_PROXY]\nHTTP=cache:8080\nHTTPS=secure:443\nFTP=gate\nGopher=\nSocks=socks:1080\nProxyUse=1\n");
  ProxyProfile read;
  EXPECT_EQ(ReadProxyProfile(f.settings, "MODEM_PROXY", read), 1);
  EXPECT_EQ(read, (ProxyProfile{"cache", "8080", "secure", "443", "gate", "", "", "", "socks", "1080"}));
}

TEST(ProxyProfile, StoredTextsSurviveAReadWriteCycle) {
  CoreFixture f;
  f.WriteIni("[LAN_PROXY]\nHTTP=proxy:8080\nHTTPS=proxy\nFTP=:8080\nGopher=a:b:c\n");
  ProxyProfile profile;
  // FTP=:8080 reads as an empty host with port 8080, and JoinHostPort drops that port on the way
  // back, so FTP is rewritten empty. The missing Socks key is written as "Socks=", and the off
  // flag 1 gives ProxyUse=0.
  EXPECT_EQ(ReadProxyProfile(f.settings, "LAN_PROXY", profile), 0) << "no ProxyUse reads as 0";
  WriteProxyProfile(f.settings, "LAN", profile, 1);
  EXPECT_EQ(test::ReadFile(f.IniPath()),
            "[LAN_PROXY]\nHTTP=proxy:8080\nHTTPS=proxy\nFTP=\nGopher=a:b:c\nSocks=\nProxyUse=0\n");
}

TEST(ProxyProfile, ProxyUseIsOnUnlessTheOffFlagIsOne) {
  // Only an off flag of exactly 1 writes ProxyUse=0; 0, 2 and -1 all write 1.
  for (const auto& [flag, expected] : {std::pair{1, "0"}, {0, "1"}, {2, "1"}, {-1, "1"}}) {
    CoreFixture f;
    WriteProxyProfile(f.settings, "LAN", ProxyProfile{}, flag);
    EXPECT_NE(test::ReadFile(f.IniPath()).find(std::string("ProxyUse=") + expected + "\n"), std::string::npos)
        << flag;
  }
}

// The record passed in is reset to all empty fields, the result is 0, and no file is made.
TEST(ProxyProfile, MissingFileGivesAnEmptyRecord) {
  CoreFixture f;
  ProxyProfile profile{"x", "y", "x", "y", "x", "y", "x", "y", "x", "y"};
  EXPECT_EQ(ReadProxyProfile(f.settings, "LAN_PROXY", profile), 0);
  EXPECT_EQ(profile, ProxyProfile{});
  EXPECT_FALSE(std::filesystem::exists(f.IniPath()));
}

TEST(ProxyBypass, WritesExceptionThenNotUseLocalAndReadsThemBack) {
  // Exception is written before NotUseLocal, and any nonzero flag is stored as 1, so it reads back
  // as 0 or 1. The other section stays at its defaults.
  for (const auto& [flag, stored] : {std::pair{1, "1"}, {0, "0"}, {2, "1"}, {-1, "1"}}) {
    CoreFixture f;
    EXPECT_TRUE(WriteProxyBypass(f.settings, "MODEM_PROXY", ProxyBypass{flag, "*.lan;10.*"}));
    EXPECT_EQ(test::ReadFile(f.IniPath()),
              std::string("[MODEM_PROXY]\nException=*.lan;10.*\nNotUseLocal=") + stored + "\n")
        << flag;
    EXPECT_EQ(ReadProxyBypass(f.settings, "MODEM_PROXY"), (ProxyBypass{flag == 0 ? 0 : 1, "*.lan;10.*"}));
    EXPECT_EQ(ReadProxyBypass(f.settings, "LAN_PROXY"), ProxyBypass{}) << "the other profile";
  }
}

TEST(ProxyBypass, ReadsStoredNumbersAsTheyAre) {
  CoreFixture f;
  // A read keeps the stored number 5 as it is, and removes the quotes around the Exception while
  // keeping the blanks inside them.
  f.WriteIni("[LAN_PROXY]\nNotUseLocal=5\nException=\" intra \"\n");
  EXPECT_EQ(ReadProxyBypass(f.settings, "LAN_PROXY"), (ProxyBypass{5, " intra "}));
}

TEST(ProfileWrites, AFailedWriteIsReportedAndTheFileStaysWhole) {
  CoreFixture f;
  const std::string before = "[LAN_PROXY]\nHTTP=proxy:8080\n";
  f.WriteIni(before);
  // The file is made read-only for its owner, so both writes fail, return false, and leave the
  // text as it was.
  std::filesystem::permissions(f.IniPath(), std::filesystem::perms::owner_read);
  EXPECT_FALSE(WriteProxyProfile(f.settings, "LAN", ProxyProfile{}, 0));
  EXPECT_FALSE(WriteProxyBypass(f.settings, "LAN_PROXY", ProxyBypass{1, "x"}));
  EXPECT_EQ(test::ReadFile(f.IniPath()), before);
}

}  // namespace
}  // namespace kestrum::core
