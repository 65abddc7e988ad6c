/*
 * Checks how a named proxy section of Kestrum.ini becomes the ProxyServer, ProxyOverride and
 * ProxyEnable values of the Internet Settings key in the fake registry hive, and how the
 * connection mode round-trips through EnableAutodial. Each test builds a fresh CoreFixture, may
 * write the settings file and the hive text, calls the core function, and reads values back with
 * the peek helpers. Failures surface as sys::RegistryError, whose text names the value that could
 * not be set or had the wrong type. A failing apply must leave the hive text unchanged.
 */
#include "core/internet_settings.h"

#include <gtest/gtest.h>

#include "store/registry.h"
#include "tests/support/fakes.h"
#include "tests/support/registry_peek.h"

namespace kestrum::core {
namespace {

using test::CoreFixture;
using test::HiveFileText;
using test::kInternetSettings;
using Bytes = std::vector<std::uint8_t>;

// A hive without the Internet Settings key.
const HiveFileText kSoftwareOnly = HiveFileText().KeyWithoutBlankLine("Software");

// Values read back after one apply, plus the messages ApplyProxyProfile returned for the keys it
// left out.
struct Applied {
  std::string server;
  std::string override_list;
  Bytes enable;
  std::vector<std::string> refused;
};

// An empty ini writes no settings file, so the apply runs against whatever file the fixture
// already has, or none. A missing string value becomes "<missing>" and a missing binary value an
// empty byte vector, so an absent value can be told apart from one written as empty.
Applied ApplyAndPeek(CoreFixture& f, const std::string& ini, const char* section) {
  if (!ini.empty()) f.WriteIni(ini);
  std::vector<std::string> refused = ApplyProxyProfile(f.platform, section);
  return {test::PeekString(f.hive, kInternetSettings, "ProxyServer").value_or("<missing>"),
          test::PeekString(f.hive, kInternetSettings, "ProxyOverride").value_or("<missing>"),
          test::PeekBinary(f.hive, kInternetSettings, "ProxyEnable").value_or(Bytes{}), std::move(refused)};
}

// The server list is each set protocol as lower-case name=host[:port] with a trailing semicolon,
// in the order http, https, ftp, gopher, socks. NotUseLocal=1 puts "<local>;" before the Exception
// text. ProxyEnable is ProxyUse as four little-endian bytes, so 258 = 0x0102 is stored as {2, 1,
// 0, 0}. A missing section still writes empty lists and a zero flag rather than leaving the values
// out.
TEST(ApplyProxyProfile, ComposesTheServerAndBypassLists) {
  struct Case {
    const char* name;
    std::string ini;
    const char* server;
    const char* override_list;
    Bytes enable;
  } cases[] = {
      {"every protocol",
       "[LAN_PROXY]\nHTTP=cache:8080\nHTTPS=cache:8080\nFTP=cache:8080\nGopher=cache:8080\nSocks=cache:1080\n"
       "ProxyUse=1\nNotUseLocal=1\nException=\n",
       "http=cache:8080;https=cache:8080;ftp=cache:8080;gopher=cache:8080;socks=cache:1080;", "<local>;",
       {1, 0, 0, 0}},
      {"exceptions without local", "[LAN_PROXY]\nHTTP=cache:8080\nProxyUse=1\nNotUseLocal=0\nException=10.*;intra\n",
       "http=cache:8080;", "10.*;intra", {1, 0, 0, 0}},
      {"host without port", "[LAN_PROXY]\nHTTP=cache\nFTP=gate:21\nProxyUse=1\nNotUseLocal=1\nException=intra\n",
       "http=cache;ftp=gate:21;", "<local>;intra", {1, 0, 0, 0}},
      {"proxy off still writes the lists", "[LAN_PROXY]\nHTTP=cache:8080\nProxyUse=0\nNotUseLocal=0\n",
       "http=cache:8080;", "", {0, 0, 0, 0}},
      {"section missing", "[MODEM_PROXY]\nHTTP=other:1\nProxyUse=1\n", "", "", {0, 0, 0, 0}},
      {"NotUseLocal other than 1", "[LAN_PROXY]\nNotUseLocal=2\nException=x\n", "", "x", {0, 0, 0, 0}},
      {"empty host kept as typed", "[LAN_PROXY]\nHTTP=:8080\n", "http=:8080;", "", {0, 0, 0, 0}},
      {"ProxyUse stored as is", "[LAN_PROXY]\nProxyUse=258\n", "", "", {2, 1, 0, 0}},
  };
  // A new fixture per case, so no value written by an earlier case is peeked.
  for (const auto& c : cases) {
    CoreFixture f;
    const Applied a = ApplyAndPeek(f, c.ini, "LAN_PROXY");
    EXPECT_EQ(a.server, c.server) << c.name;
    EXPECT_EQ(a.override_list, c.override_list) << c.name;
    EXPECT_EQ(a.enable, c.enable) << c.name;
  }
}

// With no settings file, the old server and enable flag in the hive are overwritten with empty
// text and zero, and the override is written empty.
TEST(ApplyProxyProfile, WithoutASettingsFileSwitchesTheProxyOff) {
  CoreFixture f;
  f.WriteHive(HiveFileText().KeyWithoutBlankLine(
      kInternetSettings, "\"ProxyServer\"=\"old:1;\"\n\"ProxyEnable\"=hex:01,00,00,00\n"));
  const Applied a = ApplyAndPeek(f, "", "MODEM_PROXY");
  EXPECT_EQ(a.server, "");
  EXPECT_EQ(a.override_list, "");
  EXPECT_EQ(a.enable, (Bytes{0, 0, 0, 0}));
}

// A long endpoint goes whole or not at all: a port cut from 8080 to 808, or a bypass entry
// cut from "x.example" to "x", would be another endpoint.
TEST(ApplyProxyProfile, LongTextsGoWholeOrAreLeftOutWithAMessage) {
  // 127 bytes is the longest host accepted here; with a port appended it still goes through whole.
  const std::string host(127, 'h');
  // 32760 bytes plus ";x.example" is longer than the override value may hold, so the whole
  // Exception is dropped and only "<local>;" remains.
  const std::string long_list = std::string(32760, 'e') + ";x.example";
  struct Case {
    const char* name;
    std::string ini;
    std::string server;
    std::string override_list;
    std::vector<std::string> refused_keys;
  } cases[] = {
      {"the dialog's longest host and a port", "[LAN_PROXY]\nHTTP=" + host + ":8080\nSocks=" + host + ":1080\n",
       "http=" + host + ":8080;socks=" + host + ":1080;", "", {}},
      {"a long bypass list", "[LAN_PROXY]\nNotUseLocal=1\nException=" + std::string(600, 'e') + ";x.example\n", "",
       "<local>;" + std::string(600, 'e') + ";x.example", {}},
      {"a server longer than its key", "[LAN_PROXY]\nHTTP=" + std::string(300, 'h') + ":8080\nFTP=gate:21\n",
       "ftp=gate:21;", "", {"HTTP"}},
      {"a bypass list longer than its key", "[LAN_PROXY]\nNotUseLocal=1\nException=" + long_list + "\n", "",
       "<local>;", {"Exception"}},
  };
  for (const auto& c : cases) {
    CoreFixture f;
    const Applied a = ApplyAndPeek(f, c.ini, "LAN_PROXY");
    EXPECT_EQ(a.server, c.server) << c.name;
    EXPECT_EQ(a.override_list, c.override_list) << c.name;
    // There is one message per refused key, in the order of the case. Each must contain
    // "[LAN_PROXY] ", then the key name, then a blank.
    ASSERT_EQ(a.refused.size(), c.refused_keys.size()) << c.name;
    for (std::size_t i = 0; i < a.refused.size(); ++i) {
      EXPECT_NE(a.refused[i].find("[LAN_PROXY] " + c.refused_keys[i] + " "), std::string::npos) << a.refused[i];
    }
  }
}

// The hive has Software but no Internet Settings key. The apply throws at ProxyServer, the first
// value it writes, and the hive text is equal before and after.
TEST(ApplyProxyProfile, MissingKeyFailsAtProxyServerAndWritesNothing) {
  CoreFixture f;
  f.WriteHive(kSoftwareOnly);
  f.WriteIni("[LAN_PROXY]\nHTTP=cache\n");
  const std::string before = f.HiveText();
  try {
    (void)ApplyProxyProfile(f.platform, "LAN_PROXY");
    FAIL() << "no error";
  } catch (const sys::RegistryError& e) {
    EXPECT_STREQ(e.what(), "'ProxyServer' の設定に失敗しました");
  }
  EXPECT_EQ(f.HiveText(), before);
}

// A fresh hive reads as kLan. Any integer, including 5 and -2, reads back as written, and kModem
// is stored as the four bytes {1, 0, 0, 0}.
TEST(ConnectionMode, ReadsWhatWasWritten) {
  CoreFixture f;
  EXPECT_EQ(ReadConnectionMode(f.platform), kLan) << "fresh hive";
  for (ConnectionMode mode : {kModem, kLan, 5, -2}) {
    WriteConnectionMode(f.platform, mode);
    EXPECT_EQ(ReadConnectionMode(f.platform), mode);
  }
  WriteConnectionMode(f.platform, kModem);
  EXPECT_EQ(test::PeekBinary(f.hive, kInternetSettings, "EnableAutodial"), (Bytes{1, 0, 0, 0}));
}

// EnableAutodial is read as a signed little-endian binary value: hex:02 gives 2, no bytes give 0,
// and four 0xff bytes give -1. A key without the value reads as kLan.
TEST(ConnectionMode, StoredValueShapes) {
  struct Case {
    const char* value;
    ConnectionMode expected;
  } cases[] = {
      {"hex:01,00,00,00", 1},
      {"hex:02", 2},             // fewer bytes fill the low-order end
      {"hex:", 0},
      {"hex:ff,ff,ff,ff", -1},
  };
  for (const auto& c : cases) {
    CoreFixture f;
    f.WriteHive(
        HiveFileText().KeyWithoutBlankLine(kInternetSettings, std::string("\"EnableAutodial\"=") + c.value + "\n"));
    EXPECT_EQ(ReadConnectionMode(f.platform), c.expected) << c.value;
  }
  CoreFixture missing;
  missing.WriteHive(HiveFileText().KeyWithoutBlankLine(kInternetSettings));
  EXPECT_EQ(ReadConnectionMode(missing.platform), kLan);
}

// A DWORD EnableAutodial makes the read throw an error naming a bad data type. The inner catch
// checks the text and rethrows, so EXPECT_THROW still sees the exception. A write then replaces
// the value with a binary one that reads back.
TEST(ConnectionMode, DwordValueIsRejectedOnReadAndReplacedOnWrite) {
  CoreFixture f;
  f.WriteHive(HiveFileText().KeyWithoutBlankLine(kInternetSettings, "\"EnableAutodial\"=dword:00000001\n"));
  EXPECT_THROW(
      {
        try {
          ReadConnectionMode(f.platform);
        } catch (const sys::RegistryError& e) {
          EXPECT_STREQ(e.what(), "'EnableAutodial' のﾃﾞｰﾀ型が不正です");
          throw;
        }
      },
      sys::RegistryError);
  WriteConnectionMode(f.platform, kModem);
  EXPECT_EQ(ReadConnectionMode(f.platform), kModem);
}

// Writing the mode needs the Internet Settings key to exist. With only Software present, the write
// throws and the error names EnableAutodial.
TEST(ConnectionMode, WriteToAMissingKeyFails) {
  CoreFixture f;
  f.WriteHive(kSoftwareOnly);
  try {
    WriteConnectionMode(f.platform, kModem);
    FAIL() << "no error";
  } catch (const sys::RegistryError& e) {
    EXPECT_STREQ(e.what(), "'EnableAutodial' の設定に失敗しました");
  }
}

}  // namespace
}  // namespace kestrum::core
