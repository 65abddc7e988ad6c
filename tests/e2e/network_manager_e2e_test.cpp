// The shipped program over a private system bus on which a mock NetworkManager
// runs: the dial-up directory it offers, and dialling on MODEM.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "store/hive_file.h"
#include "store/registry.h"
#include "tests/support/mock_network_manager.h"
#include "tests/support/hive_file_text.h"
#include "tests/support/process.h"
#include "tests/support/registry_peek.h"
#include "tests/support/sandbox.h"

namespace kestrum {
namespace {

using Names = std::vector<std::string>;
using test::kInternetSettings;
using test::Store;

// Every test drives the built program from the dist directory as a separate process, so results
// are read only from its exit code, its standard error and the files it leaves in the sandbox.
const std::string kProgram = std::string(KESTRUM_DIST_DIR) + "/Kestrum";

// Written by SetUp before every test, so each run starts from the same settings; ChangeSound=0
// keeps a mode switch from trying to play the change sound.
constexpr const char* kSettings = "[Kestrum]\nChangeSound=0\n[LAN_PROXY]\nProxyUse=0\n[MODEM_PROXY]\nProxyUse=0\n";

// A hive in the given mode whose directory holds entries (hive text lines) and
// whose default connection is default_name.
std::string Hive(int mode, const std::string& default_name, const std::string& entries) {
  // The mode is pasted in as a single hex digit, so mode 0 gives hex:00,00,00,00 and mode 1 gives
  // hex:01,00,00,00; Default and InternetProfile under RemoteAccess both receive default_name.
  return test::HiveFileText()
      .Key(kInternetSettings, "\"EnableAutodial\"=hex:0" + std::to_string(mode) +
                                  ",00,00,00\n\"ProxyEnable\"=hex:00,00,00,00\n\"ProxyServer\"=\"\"\n\"ProxyOverride\"=\"\"\n")
      .Key("RemoteAccess", "\"Default\"=\"" + default_name + "\"\n\"InternetProfile\"=\"" + default_name + "\"\n")
      .Key("RemoteAccess\\Addresses", entries);
}

// Each test gets a fresh sandbox and starts at most one mock NetworkManager at a time; hive
// contents are read back through the product's own HiveFile and Registry classes.
class NetworkManagerRun : public ::testing::Test {
 protected:
  // Only the settings file is shared; each test writes its own hive and, where it needs one,
  // bridge.ini.
  void SetUp() override { sandbox_.Write(Store::kSettings, kSettings); }

  // args is taken by value so the program path can be put in front without touching the caller's
  // vector.
  test::ProcessResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), kProgram);
    return sandbox_.Run(args);
  }

  // The directory's names, in enumeration order.
  Names Directory() {
    // A Registry is opened on every call, so it reflects whatever the last run wrote; when the
    // Addresses key is missing the result is an empty list rather than a failure.
    sys::Registry reg(hive_);
    Names names;
    if (reg.OpenKey("RemoteAccess\\Addresses")) reg.GetValueNames(names);
    return names;
  }
  // Gives nullopt when the value is absent; entries mirrored from NetworkManager read as "nm:"
  // followed by the connection's UUID, as the Phone check below expects.
  std::optional<std::string> Entry(const std::string& name) {
    return test::PeekString(hive_, "RemoteAccess\\Addresses", name);
  }
  std::optional<std::string> Default() { return test::PeekString(hive_, "RemoteAccess", "Default"); }

  // The mock lives in mock_, so the returned reference stays valid until the next call, which
  // replaces it; the refused/failed loop relies on this to start each pass with no recorded calls.
  test::MockNetworkManager& StartMock(bool with_network_manager = true) {
    mock_ = std::make_unique<test::MockNetworkManager>(with_network_manager);
    sandbox_.UseSystemBus(mock_->address());
    return *mock_;
  }

  test::Sandbox sandbox_;
  // Built from sandbox_'s hive path, so sandbox_ must stay declared above this member.
  sys::HiveFile hive_{sandbox_.Path(Store::kHive)};
  std::unique_ptr<test::MockNetworkManager> mock_;
};

// Of the eight connections, only gsm, cdma, pppoe, adsl and bluetooth of type dun are expected in
// the directory; ethernet, bluetooth panu and vpn are left out.
TEST_F(NetworkManagerRun, DialUpTypesAreOfferedByNumberAndByName) {
  auto& nm = StartMock();
  nm.AddConnection("Mobile", "u-gsm", "gsm");
  nm.AddConnection("Home LAN", "u-eth", "802-3-ethernet");
  nm.AddConnection("CDMA", "u-cdma", "cdma");
  nm.AddConnection("Flets", "u-pppoe", "pppoe");
  nm.AddConnection("DSL", "u-adsl", "adsl");
  nm.AddConnection("Phone", "u-dun", "bluetooth", "'bluetooth': {'type': <'dun'>}");
  nm.AddConnection("Tether", "u-panu", "bluetooth", "'bluetooth': {'type': <'panu'>}");
  nm.AddConnection("Office", "u-vpn", "vpn");
  sandbox_.Write(Store::kHive, Hive(0, "Hand", "\"Hand\"=hex:00\n"));

  // The hand-written entry keeps first place, so -modemN selects expected[N-1]; for example
  // -modem3 makes CDMA the default.
  const Names expected = {"Hand", "Mobile", "CDMA", "Flets", "DSL", "Phone"};
  for (std::size_t n = 1; n <= expected.size(); ++n) {
    const auto r = Run({"-modem" + std::to_string(n)});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Default(), expected[n - 1]);
  }
  EXPECT_EQ(Directory(), expected) << "order stable across runs";
  EXPECT_EQ(Entry("Phone"), "nm:u-dun");
  EXPECT_NE(sandbox_.Text(Store::kHive).find("\"Hand\"=hex:00\n"), std::string::npos) << "kept as written";

  // Six entries exist, so seven is one past the end: exit code 1 and the message, with no default
  // chosen.
  const auto beyond = Run({"-modem7"});
  EXPECT_EQ(beyond.exit_code, 1);
  EXPECT_NE(beyond.err.find("指定のﾀﾞｲｱﾙｱｯﾌﾟ接続先はありません。"), std::string::npos);

  const auto by_name = Run({"Flets"});
  EXPECT_EQ(by_name.exit_code, 0) << by_name.err;
  EXPECT_EQ(Default(), "Flets");

  // VPN=1 adds the vpn connection as a seventh entry, so the same -modem7 that failed above now
  // selects Office.
  sandbox_.Write(Store::kBridge, "[NetworkManager]\nVPN=1\n");
  EXPECT_EQ(Run({"-modem7"}).exit_code, 0);
  EXPECT_EQ(Default(), "Office");
}

TEST_F(NetworkManagerRun, RemovedConnectionLeavesDuplicateGetsSuffixNothingWrittenWhenUnchanged) {
  auto& nm = StartMock();
  // The two names differ only in letter case; the test expects the second to be listed as "my isp
  // (2)".
  const std::string first = nm.AddConnection("My ISP", "u1", "gsm");
  nm.AddConnection("my isp", "u2", "pppoe");
  sandbox_.Write(Store::kHive, Hive(0, "", "\"Hand\"=\"written by hand\"\n"));

  EXPECT_EQ(Run({"-modem1"}).exit_code, 0);
  EXPECT_EQ(Directory(), (Names{"Hand", "My ISP", "my isp (2)"}));
  EXPECT_EQ(Entry("Hand"), "written by hand");

  // The inode shows the file was not replaced by another, and the nanosecond mtime shows it was
  // not rewritten in place, when the directory is unchanged.
  struct stat before {};
  ASSERT_EQ(stat(sandbox_.Path(Store::kHive).c_str(), &before), 0);
  const std::string text = sandbox_.Text(Store::kHive);
  EXPECT_EQ(Run({"-modem1"}).exit_code, 0);
  struct stat after {};
  ASSERT_EQ(stat(sandbox_.Path(Store::kHive).c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the hive was replaced";
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(sandbox_.Text(Store::kHive), text);

  // After the removal the mirrored "My ISP" entry is dropped, while "my isp (2)" keeps its suffix.
  nm.RemoveConnection(first);
  EXPECT_EQ(Run({"-modem1"}).exit_code, 0);
  EXPECT_EQ(Directory(), (Names{"Hand", "my isp (2)"}));
}

TEST_F(NetworkManagerRun, WithoutBusOrNetworkManagerTheHiveIsTheDirectory) {
  // The first pass starts no mock at all; the second gives a system bus on which NetworkManager is
  // absent.
  for (const bool with_bus : {false, true}) {
    if (with_bus) StartMock(false);
    sandbox_.Write(Store::kHive, Hive(0, "", "\"Hand\"=hex:00\n\"Earlier\"=\"nm:u9\"\n"));
    const std::string text = sandbox_.Text(Store::kHive);
    const auto r = Run({"-modem2"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "") << "no message";
    // -modem2 still picks the entry mirrored earlier, because nothing is there to replace the
    // directory.
    EXPECT_EQ(Default(), "Earlier") << "entries mirrored earlier stay";
    EXPECT_EQ(Directory(), (Names{"Hand", "Earlier"}));
  }
}

// A hung system bus, or a NetworkManager that stalls on every connection, costs a bounded
// wait and leaves the directory as the hive has it; the switch stands.
TEST_F(NetworkManagerRun, AHungBusOrServiceLeavesTheDirectoryAndTheSwitchStands) {
  auto& nm = StartMock();
  for (int i = 0; i < 5; ++i) {
    const std::string path = nm.AddConnection("Slow " + std::to_string(i), "u-slow" + std::to_string(i), "gsm");
    // Each of the five connections answers its settings request only after 8 s.
    nm.ReplaceGetSettings(path, "import time; time.sleep(8)");
  }
  sandbox_.Write(Store::kHive, Hive(1, "Hand", "\"Hand\"=hex:00\n\"Earlier\"=\"nm:u9\"\n"));
  for (const bool stopped_bus : {false, true}) {
    SCOPED_TRACE(stopped_bus ? "stopped bus" : "stalled service");
    // SIGSTOP freezes the whole bus process, and SIGCONT after the run lets it be torn down
    // normally.
    if (stopped_bus) nm.SignalBus(SIGSTOP);
    const auto r = Run({"-modem2"});
    if (stopped_bus) nm.SignalBus(SIGCONT);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Default(), "Earlier");
    EXPECT_EQ(Directory(), (Names{"Hand", "Earlier"}));
  }
}

TEST_F(NetworkManagerRun, ModemDialsOnlyWithTheOptInAndLanTakesDownOnlyWhatItStarted) {
  auto& nm = StartMock();
  const std::string mobile = nm.AddConnection("Mobile", "u1", "gsm");
  sandbox_.Write(Store::kHive, Hive(0, "", "\"Hand\"=hex:00\n"));

  EXPECT_EQ(Run({"-modem2"}).exit_code, 0);
  EXPECT_EQ(Default(), "Mobile");
  // Without DialOnModem=1 the switch only sets the default and writes no dial-up record.
  EXPECT_TRUE(nm.Calls("ActivateConnection").empty()) << "no dialling without the opt-in";
  EXPECT_FALSE(sandbox_.Exists(Store::kDialup));

  sandbox_.Write(Store::kBridge, "[NetworkManager]\nDialOnModem=1\n");
  // Switching to LAN first makes each following form a change from LAN to MODEM.
  EXPECT_EQ(Run({"-lan"}).exit_code, 0);
  for (const char* form : {"-modem", "-modem2", "Mobile"}) {
    const auto r = Run({form});
    EXPECT_EQ(r.exit_code, 0) << form << r.err;
    EXPECT_EQ(r.err, "") << form;
  }
  const std::vector<std::string> activated = nm.Calls("ActivateConnection");
  EXPECT_EQ(activated, (Names{mobile})) << "exactly once: afterwards the line is up";
  EXPECT_TRUE(nm.Calls("DeactivateConnection").empty());

  EXPECT_EQ(Run({"-lan"}).exit_code, 0);
  // The program takes down the active connection that its own activation produced, which the mock
  // lists as ActiveConnection/0.
  EXPECT_EQ(nm.Calls("DeactivateConnection"), (Names{"/org/freedesktop/NetworkManager/ActiveConnection/0"}));

  // Brought up by someone else: a switch to LAN leaves it up.
  nm.AddActiveConnection(nm.AddEthernetDevice("wwan", "wwan0"), mobile, "40");
  EXPECT_EQ(Run({"-modem"}).exit_code, 0);
  EXPECT_EQ(Run({"-lan"}).exit_code, 0);
  // Each count stays at one: no new dialling, and no deactivating of a line the program did not
  // bring up.
  EXPECT_EQ(nm.Calls("ActivateConnection").size(), 1u);
  EXPECT_EQ(nm.Calls("DeactivateConnection").size(), 1u);
}

TEST_F(NetworkManagerRun, RefusedOrFailedActivationIsShownAndTheSwitchStands) {
  // The prefix appears twice because the message itself starts with the program name.
  const std::string kStart = "Kestrum: Kestrum: ﾀﾞｲｱﾙｱｯﾌﾟ接続 'Mobile' を開始できません。 ";
  for (const bool refused : {true, false}) {
    auto& nm = StartMock();
    nm.AddConnection("Mobile", "u1", "gsm");
    if (refused) {
      nm.FailActivation("org.freedesktop.NetworkManager.PermissionDenied", "Not authorized to control networking.");
    } else {
      // Here activation is accepted but then ends as failed, so the program reports the failure
      // reason rather than a D-Bus error.
      nm.EndActivationsWith(9);
    }
    sandbox_.Write(Store::kHive, Hive(0, "Mobile", "\"Mobile\"=\"nm:u1\"\n"));
    sandbox_.Write(Store::kBridge, "[NetworkManager]\nDialOnModem=1\n");

    const auto r = Run({"-modem"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, kStart + (refused ? "Not authorized to control networking. "
                                         "(org.freedesktop.NetworkManager.PermissionDenied)\n"
                                       : "secrets were required, but not provided "
                                         "(org.freedesktop.NetworkManager.ActivationFailed)\n"));
    // The hive still reads mode 1, so a failed dial does not undo the switch.
    EXPECT_EQ(test::PeekMode(hive_), 1);
    EXPECT_EQ(nm.Calls("ActivateConnection").size(), 1u);
    EXPECT_FALSE(sandbox_.Exists(Store::kDialup));
  }
}

TEST_F(NetworkManagerRun, TheModuleIsLoadedOnlyToListOrDial) {
  StartMock();
  sandbox_.Write(Store::kHive, Hive(0, "Hand", "\"Hand\"=hex:00\n"));
  auto loads_module = [&](const std::string& form) {
    std::vector<std::string> argv = {kProgram, form};
    auto env = sandbox_.Env();
    // LD_DEBUG=files makes the dynamic loader write every library it loads to standard error, so
    // the module's name there shows it was loaded.
    env["LD_DEBUG"] = "files";
    const test::ProcessResult r = test::RunProcess(argv, env, sandbox_.work());
    EXPECT_EQ(r.exit_code, 0) << form;
    return r.err.find("libkestrum-nm.so") != std::string::npos;
  };
  EXPECT_FALSE(loads_module("-lan"));
  EXPECT_FALSE(loads_module("-modem")) << "no listing, no dialling asked for";
  EXPECT_TRUE(loads_module("-modem1"));
  EXPECT_TRUE(loads_module("Hand"));
}

TEST_F(NetworkManagerRun, PppoeIsNotStartedOnADeviceCarryingAnotherConnection) {
  auto& nm = StartMock();
  const std::string wired = nm.AddConnection("Wired", "u-eth", "802-3-ethernet");
  // The pppoe connection's parent is eth0, which already carries the active Wired connection, so
  // the program refuses without calling ActivateConnection.
  nm.AddConnection("Flets", "u-pppoe", "pppoe", "'pppoe': {'parent': <'eth0'>}");
  nm.AddActiveConnection(nm.AddEthernetDevice("eth0", "eth0"), wired, "5");
  sandbox_.Write(Store::kHive, Hive(0, "Flets", "\"Flets\"=\"nm:u-pppoe\"\n"));
  sandbox_.Write(Store::kBridge, "[NetworkManager]\nDialOnModem=1\n");

  const auto r = Run({"-modem"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "Kestrum: Kestrum: ﾀﾞｲｱﾙｱｯﾌﾟ接続 'Flets' を開始できません。 機器 eth0 で別の接続が動作中です。\n");
  EXPECT_EQ(nm.Calls("ActivateConnection").size(), 0u);
}

}  // namespace
}  // namespace kestrum
