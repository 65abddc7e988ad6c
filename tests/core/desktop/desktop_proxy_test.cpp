/*
 * Tests that each completed switch updates the desktop proxy settings exactly once, with the
 * values of the profile switched to. The update comes after the sound and never during the -auto
 * probe. Switches that do not complete update nothing. A failing desktop target or an unusable
 * server gives a warning box, but the mode and sound of the switch stand. FollowDesktopProxy is
 * also run directly against an empty hive and against a value of the wrong type.
 */
#include "core/desktop/desktop_proxy.h"

#include <gtest/gtest.h>

#include "core/command_line.h"
#include "tests/support/fakes.h"
#include "tests/support/registry_peek.h"

namespace kestrum::core {
namespace {

using test::HiveFileText;
using test::kInternetSettings;

// A machine in the given mode whose LAN profile has a proxy and whose MODEM profile has none.
struct Machine : test::CoreFixture {
  // The LAN profile sets HTTP, Socks, NotUseLocal and Exception, which give kLanValues. The MODEM
  // profile has its proxy off. The mode byte is written as "0" followed by the start mode.
  explicit Machine(int start_mode) {
    WriteIni(
        "[Kestrum]\nLanSound=lan.wav\nModemSound=modem.wav\nChangeSound=1\n"
        "[LAN_PROXY]\nHTTP=lan:8080\nSocks=sock\nProxyUse=1\nNotUseLocal=1\nException=*.intra\n"
        "[MODEM_PROXY]\nHTTP=modem:8080\nProxyUse=0\n");
    WriteHive(HiveFileText()
                  .Key(kInternetSettings, "\"EnableAutodial\"=hex:0" + std::to_string(start_mode) + ",00,00,00\n")
                  .KeyWithoutBlankLine("RemoteAccess\\Addresses", "\"ISP\"=hex:00\n"));
  }
  int Run(const std::string& argument) {
    return RunEntry(platform, argument, [] { return 0; });
  }
};

// ProxyUse=1 maps to true, the server text lists http then socks, and the bypass is <local> from
// NotUseLocal=1 followed by Exception.
const ProxyValues kLanValues{true, "http=lan:8080;socks=sock;", "<local>;*.intra"};
const ProxyValues kModemValues{false, "http=modem:8080;", ""};

TEST(DesktopProxy, EveryCompletedSwitchEndsWithOneUpdateOfTheFinalValues) {
  struct Case {
    int start;
    const char* argument;
    ProxyValues values;
  } cases[] = {
      {1, "-lan", kLanValues},   {0, "-lan", kLanValues},       {0, "-modem", kModemValues},
      {1, "-modem", kModemValues}, {0, "-modem 1", kModemValues}, {0, "ISP", kModemValues},
      {1, "-auto", kLanValues},  {0, "-auto", kLanValues},
  };
  for (const auto& c : cases) {
    Machine m(c.start);
    // 99 marks a hook that never ran. The hooks record the update count when the probe runs and
    // the sound count when the update runs.
    std::size_t updates_during_probe = 99;
    m.network.on_probe = [&] { updates_during_probe = m.desktop.followed.size(); };
    std::size_t sounds_before_update = 99;
    m.desktop.on_follow = [&] { sounds_before_update = m.sound.played.size(); };
    EXPECT_EQ(m.Run(c.argument), 0) << c.argument;
    // The sound count at the update equals the final count, so no sound follows the update.
    EXPECT_EQ(sounds_before_update, m.sound.played.size()) << c.argument << ": the update comes last";
    ASSERT_EQ(m.desktop.followed.size(), 1u) << c.argument;
    EXPECT_EQ(m.desktop.followed[0], PlanProxy(c.values).desktop) << c.argument;
    if (std::string(c.argument) == "-auto") {
      EXPECT_EQ(updates_during_probe, 0u) << "never around the probe";
    }
  }
}

TEST(DesktopProxy, NoUpdateWithoutACompletedSwitch) {
  // A windowed start, a number past the end, an unknown name and a bad switch complete no switch.
  // A failed -auto probe, with exit -1, completes none either.
  for (const char* argument : {"", "-modem 2", "No such", "-lanx"}) {
    Machine m(0);
    m.Run(argument);
    EXPECT_TRUE(m.desktop.followed.empty()) << argument;
  }
  Machine failed_probe(1);
  failed_probe.network.tcp = false;
  EXPECT_EQ(failed_probe.Run("-auto"), -1);
  EXPECT_TRUE(failed_probe.desktop.followed.empty());
}

TEST(DesktopProxy, FailedTargetsAreShownAndTheSwitchStands) {
  Machine m(1);
  // Each failed target gets its own warning box. The box names the target in parentheses, then
  // gives its failure text.
  m.desktop.failures = {{"GNOME", "設定 org.gnome.system.proxy mode はﾛｯｸされています"},
                        {"環境変数", "'/x' の書き込みに失敗しました"}};
  EXPECT_EQ(m.Run("-lan"), 0);
  EXPECT_EQ(test::PeekMode(m.hive), 0);
  EXPECT_EQ(m.sound.played, std::vector<std::string>{"lan.wav"});
  ASSERT_EQ(m.messages.shown.size(), 2u);
  EXPECT_EQ(m.messages.shown[0],
            (test::ShownMessage{"Kestrum",
                                "ﾃﾞｽｸﾄｯﾌﾟのﾌﾟﾛｷｼ設定 (GNOME) を変更できません。\n"
                                "設定 org.gnome.system.proxy mode はﾛｯｸされています",
                                sys::MessageIcon::kWarning}));
  EXPECT_NE(m.messages.shown[1].text.find("(環境変数)"), std::string::npos);
}

TEST(DesktopProxy, EachUnusableServerIsNamedAndTheSwitchStands) {
  Machine m(1);
  // A server with credentials is named with its password replaced by ***. The https entry with a
  // scheme and a slash is usable, so only two boxes appear.
  m.WriteIni("[Kestrum]\nChangeSound=0\n[LAN_PROXY]\nHTTP=alice:s3cret@corp:3128\nHTTPS=http://ok:8443/\n"
             "FTP=bad host\nProxyUse=1\n[MODEM_PROXY]\nHTTP=alice:s3cret@corp:3128\nProxyUse=0\n");
  EXPECT_EQ(m.Run("-lan"), 0);
  EXPECT_EQ(test::PeekMode(m.hive), 0);
  ASSERT_EQ(m.messages.shown.size(), 2u);
  EXPECT_EQ(m.messages.shown[0],
            (test::ShownMessage{"Kestrum",
                                "ﾌﾟﾛｷｼ ｻｰﾊﾞｰ 'alice:***@corp:3128' はﾃﾞｽｸﾄｯﾌﾟのﾌﾟﾛｷｼ設定に使えません。\n"
                                "'ﾎｽﾄ名:ﾎﾟｰﾄ番号' の形で指定してください (ﾕｰｻﾞｰ名とﾊﾟｽﾜｰﾄﾞは使えません)。",
                                sys::MessageIcon::kWarning}));
  EXPECT_NE(m.messages.shown[1].text.find("'bad host'"), std::string::npos) << m.messages.shown[1].text;

  m.messages.shown.clear();
  // The MODEM profile has its proxy off, so its server with credentials is never named.
  EXPECT_EQ(m.Run("-modem"), 0);
  EXPECT_TRUE(m.messages.shown.empty()) << "a profile without a proxy in use names nothing";
}

TEST(DesktopProxy, MissingValuesMeanNoProxy) {
  Machine m(0);
  // An empty hive makes FollowDesktopProxy read the same as ProxyValues{}, so the update it makes
  // is not manual.
  m.WriteHive(HiveFileText());
  ShowSwitchWarnings(m.platform, {}, FollowDesktopProxy(m.platform));
  ASSERT_EQ(m.desktop.followed.size(), 1u);
  EXPECT_EQ(m.desktop.followed[0], PlanProxy(ProxyValues{}).desktop);
  EXPECT_FALSE(m.desktop.followed[0].manual);
}

TEST(DesktopProxy, AnUnreadableValueIsShownAndNothingIsThrown) {
  Machine m(0);
  // A ProxyEnable stored as a dword cannot be read. The error is shown in one box that names the
  // value, and nothing is thrown.
  m.WriteHive(HiveFileText().KeyWithoutBlankLine(kInternetSettings, "\"ProxyEnable\"=dword:00000001\n"));
  EXPECT_NO_THROW(ShowSwitchWarnings(m.platform, {}, FollowDesktopProxy(m.platform)));
  ASSERT_EQ(m.messages.shown.size(), 1u);
  EXPECT_EQ(m.messages.shown[0].caption, "Kestrum");
  EXPECT_NE(m.messages.shown[0].text.find("'ProxyEnable'"), std::string::npos) << m.messages.shown[0].text;
}

}  // namespace
}  // namespace kestrum::core
