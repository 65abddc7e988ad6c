#include "core/switch/mode_switch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/desktop/desktop_proxy.h"
#include "store/registry.h"
#include "tests/support/fakes.h"
#include "tests/support/registry_peek.h"

namespace kestrum::core {
namespace {

using test::HiveFileText;
using test::kInternetSettings;
using Strings = std::vector<std::string>;

// The three routes' parameters, as the command line, the main window and the dialog's OK
// pass them.
ModeSwitch CommandLine(SwitchTarget target) {
  ModeSwitch how;
  how.target = target;
  how.profile_before_mode = true;
  how.follow_dial_up = true;
  return how;
}

ModeSwitch MainWindow() {
  ModeSwitch how;
  how.target = SwitchTarget::kOtherMode;
  how.profile_before_mode = false;
  how.follow_dial_up = true;
  return how;
}

ModeSwitch DialogOk() {
  ModeSwitch how;
  how.target = SwitchTarget::kStoredMode;
  how.profile_before_mode = true;
  how.follow_dial_up = false;
  return how;
}

// A machine in the given mode with the proxy server given (the MODEM profile's values
// otherwise), whose default connection is
// one mirrored from NetworkManager, with dialling on a switch into MODEM asked for. Every
// step of a switch that the platform sees is written down in steps, with what the hive
// held at that moment.
struct Machine : test::CoreFixture {
  Machine(int start_mode, const std::string& server) {
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    test::WriteFile(dir / "config/kestrum/bridge.ini", "[NetworkManager]\nDialOnModem=1\n");
    WriteIni("[Kestrum]\nLanSound=lan.wav\nModemSound=modem.wav\n"
             "[LAN_PROXY]\nHTTP=lan:8080\nProxyUse=1\n"
             "[MODEM_PROXY]\nHTTP=modem:8080\nProxyUse=0\n");
    WriteHive(HiveFileText()
                  .Key(kInternetSettings, "\"EnableAutodial\"=hex:0" + std::to_string(start_mode) +
                                              ",00,00,00\n\"ProxyEnable\"=hex:00,00,00,00\n"
                                              "\"ProxyServer\"=\"" + server + "\"\n\"ProxyOverride\"=\"\"\n")
                  .Key("RemoteAccess", "\"Default\"=\"Mobile\"\n")
                  .Key("RemoteAccess\\Addresses", "\"Mobile\"=\"nm:u-gsm\"\n"));
    network_manager.Add("Mobile", "u-gsm", "gsm");
    sound.on_play = [this] { steps.push_back("sound, " + Saved()); };
    desktop.on_follow = [this] { steps.push_back("desktop, " + Saved()); };
    saved_as = Inode();
  }

  // Writes its hooks' steps down too.
  ModeSwitch Hooked(ModeSwitch how) {
    how.save_settings = [this] { steps.push_back("settings saved"); };
    how.choose_connection = [this] { steps.push_back("connection chosen"); };
    how.on_mode_written = [this](ConnectionMode mode) {
      // Read inside the switch's transaction: what it has written so far.
      steps.push_back("mode " + std::to_string(mode) + " written over " + ReadProxyValues(platform).server);
    };
    return how;
  }

  // What the file holds, and whether another writer could take the hive now.
  std::string Saved() {
    return "mode " + std::to_string(test::PeekMode(hive).value_or(-1)) + ", " +
           test::PeekString(hive, kInternetSettings, "ProxyServer").value_or("<missing>") +
           (test::HiveLockIsFree(hive) ? "" : ", locked");
  }

  ino_t Inode() const {
    struct stat st {};
    return ::stat(hive.path().c_str(), &st) == 0 ? st.st_ino : 0;
  }
  // Every save replaces the file.
  bool SavedSinceStart() const { return Inode() != saved_as; }

  Strings steps;
  ino_t saved_as = 0;
};

TEST(SwitchMode, EachRouteKeepsItsOrderOfWrites) {
  struct Case {
    const char* route;
    int start;
    std::string server;
    ModeSwitch how;
    Strings steps;
    bool saved;
    Strings dialled;
    SwitchOutcome outcome;
  } cases[] = {
      {"command line, to MODEM: its profile comes before the mode",
       0, "old;", CommandLine(SwitchTarget::kModem),
       {"settings saved", "connection chosen", "mode 1 written over http=modem:8080;",
        "sound, mode 1, http=modem:8080;", "desktop, mode 1, http=modem:8080;"},
       true, {"/Settings/u-gsm"}, {kModem, true}},
      {"command line, mode already set: the profile alone, no sound",
       1, "old;", CommandLine(SwitchTarget::kModem),
       {"settings saved", "connection chosen", "desktop, mode 1, http=modem:8080;"},
       true, {"/Settings/u-gsm"}, {kModem, false}},
      {"command line, nothing to change: no save",
       1, "http=modem:8080;", CommandLine(SwitchTarget::kModem),
       {"settings saved", "connection chosen", "desktop, mode 1, http=modem:8080;"},
       false, {"/Settings/u-gsm"}, {kModem, false}},
      {"command line, to LAN from a stored 5",
       5, "old;", CommandLine(SwitchTarget::kLan),
       {"settings saved", "connection chosen", "mode 0 written over http=lan:8080;",
        "sound, mode 0, http=lan:8080;", "desktop, mode 0, http=lan:8080;"},
       true, {}, {kLan, true}},
      {"main window: the mode comes before its profile",
       0, "old;", MainWindow(),
       {"settings saved", "connection chosen", "mode 1 written over old;", "sound, mode 1, http=modem:8080;",
        "desktop, mode 1, http=modem:8080;"},
       true, {"/Settings/u-gsm"}, {kModem, true}},
      {"main window, away from a stored 5",
       5, "old;", MainWindow(),
       {"settings saved", "connection chosen", "mode 0 written over old;", "sound, mode 0, http=lan:8080;",
        "desktop, mode 0, http=lan:8080;"},
       true, {}, {kLan, true}},
      {"dialog's OK: the stored mode's profile, no sound, no dial",
       1, "old;", DialogOk(),
       {"settings saved", "connection chosen", "desktop, mode 1, http=modem:8080;"},
       true, {}, {kModem, false}},
      {"dialog's OK, profile applied already: no save",
       1, "http=modem:8080;", DialogOk(),
       {"settings saved", "connection chosen", "desktop, mode 1, http=modem:8080;"},
       false, {}, {kModem, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    Machine m(c.start, c.server);
    const SwitchOutcome outcome = SwitchMode(m.platform, m.Hooked(c.how));
    EXPECT_EQ(m.steps, c.steps);
    EXPECT_EQ(m.SavedSinceStart(), c.saved);
    EXPECT_EQ(m.network_manager.activated, c.dialled);
    EXPECT_EQ(outcome.mode, c.outcome.mode);
    EXPECT_EQ(outcome.changed, c.outcome.changed);
    EXPECT_EQ(m.sound.played, c.outcome.changed ? Strings{c.outcome.mode == kLan ? "lan.wav" : "modem.wav"} : Strings{});
    EXPECT_TRUE(m.messages.shown.empty());
  }
}

// The route's settings are saved before the start mode is read, its connection chosen only
// after: a hive that cannot be read stops the switch before the route has written to it.
TEST(SwitchMode, AnUnreadableModeStopsTheSwitchBeforeItWrites) {
  for (const ModeSwitch& how : {CommandLine(SwitchTarget::kLan), MainWindow(), DialogOk()}) {
    Machine m(0, "old;");
    m.WriteHive(HiveFileText().Key(kInternetSettings, "\"EnableAutodial\"=dword:00000001\n"));
    const std::string before = m.HiveText();
    EXPECT_THROW(SwitchMode(m.platform, m.Hooked(how)), sys::RegistryError);
    EXPECT_EQ(m.steps, Strings{"settings saved"});
    EXPECT_EQ(m.HiveText(), before);
    EXPECT_TRUE(m.desktop.followed.empty());
    EXPECT_TRUE(m.sound.played.empty());
  }
}

// What the profile leaves out is shown after the desktop has followed, with the hive let go.
TEST(SwitchMode, TheProfilesWarningsComeOnceTheHiveIsLetGo) {
  for (const ModeSwitch& how : {CommandLine(SwitchTarget::kModem), MainWindow(), DialogOk()}) {
    Machine m(0, "old;");
    const std::string too_long = "HTTP=" + std::string(600, 'h') + "\n";
    m.WriteIni("[LAN_PROXY]\n" + too_long + "[MODEM_PROXY]\n" + too_long);
    m.desktop.failures = {{"KDE", "read-only"}};
    std::vector<bool> free;
    m.messages.on_show = [&] { free.push_back(test::HiveLockIsFree(m.hive) && m.desktop.followed.size() == 1); };
    SwitchMode(m.platform, how);
    ASSERT_EQ(m.messages.shown.size(), 2u);
    EXPECT_NE(m.messages.shown[0].text.find("] HTTP は長すぎる"), std::string::npos) << m.messages.shown[0].text;
    EXPECT_NE(m.messages.shown[1].text.find("(KDE)"), std::string::npos) << m.messages.shown[1].text;
    EXPECT_EQ(free, (std::vector<bool>{true, true}));
  }
}

}  // namespace
}  // namespace kestrum::core
