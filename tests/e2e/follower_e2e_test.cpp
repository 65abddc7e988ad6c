// The shipped follower, kestrum-follow, against a mock NetworkManager on a private
// system bus and a mock notification service on a private session bus; and, without
// NetworkManager, against the kernel of a network namespace of its own. Every outcome
// is read from the hive's raw text and from the notifications the service was asked
// to show.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/hive_file_text.h"
#include "tests/support/mock_network_manager.h"
#include "tests/support/mock_notifications.h"
#include "tests/support/process.h"
#include "tests/support/registry_peek.h"
#include "tests/support/sandbox.h"

namespace kestrum {
namespace {

using test::Store;

const std::string kDist = KESTRUM_DIST_DIR;

constexpr const char* kSettings = "[Kestrum]\nChangeSound=0\n[LAN_PROXY]\nProxyUse=0\n[MODEM_PROXY]\nProxyUse=0\n";
constexpr const char* kLanText = "\"EnableAutodial\"=hex:00,00,00,00";
constexpr const char* kModemText = "\"EnableAutodial\"=hex:01,00,00,00";
// Longer than the follower's merge delay of about 2 s, with room for a slow machine.
constexpr auto kSettled = std::chrono::milliseconds(3500);

std::string Hive(int mode) {
  return test::HiveFileText().Key(test::kInternetSettings,
                                  "\"EnableAutodial\"=hex:0" + std::to_string(mode) +
                                      ",00,00,00\n\"ProxyEnable\"=hex:00,00,00,00\n\"ProxyServer\"=\"\"\n"
                                      "\"ProxyOverride\"=\"\"\n");
}

class FollowerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_.Write(Store::kSettings, kSettings);
    // Both buses lead nowhere until a test starts one.
    sandbox_.UseSessionBus(sandbox_.NoBus());
  }
  void TearDown() override { StopFollower(); }

  std::string HiveText() const { return sandbox_.Text(Store::kHive); }
  bool IsLan() const { return HiveText().find(kLanText) != std::string::npos; }
  bool IsModem() const { return HiveText().find(kModemText) != std::string::npos; }

  void StartFollower() {
    const int log = open((sandbox_ / "follow.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    follower_ = test::StartProcess({kDist + "/kestrum-follow"}, sandbox_.Env(), sandbox_.work(), log, log);
    close(log);
  }
  void StopFollower() {
    if (follower_ <= 0) return;
    kill(follower_, SIGTERM);
    int status = 0;
    waitpid(follower_, &status, 0);
    follower_ = -1;
  }
  std::string Log() const { return test::ReadFile(sandbox_ / "follow.log"); }

  // Waits up to 15 s for the hive to hold the mode.
  ::testing::AssertionResult EventuallyLan(bool lan) {
    for (int i = 0; i < 300; ++i) {
      if (lan ? IsLan() : IsModem()) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ::testing::AssertionFailure() << "hive:\n" << HiveText() << "log:\n" << Log();
  }

  // Waits up to 5 s for the count of notifications shown to reach n.
  std::vector<test::Notification> ShownOnceThere(test::MockNotifications& notifications, std::size_t n) {
    auto shown = notifications.Shown();
    for (int i = 0; i < 100 && shown.size() < n; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      shown = notifications.Shown();
    }
    return shown;
  }

  test::Sandbox sandbox_;
  pid_t follower_ = -1;
};

TEST_F(FollowerRun, FollowsNetworkManagerOnceABurstSettlesAndLeavesAHandSwitchAlone) {
  test::MockNetworkManager nm;
  test::MockNotifications notifications;
  sandbox_.UseSystemBus(nm.address());
  sandbox_.UseSessionBus(notifications.address());
  const auto wired = nm.AddActiveConnection(nm.AddDevice("eth0", "eth0", 1),
                                            nm.AddConnection("Wired", "u-eth", "802-3-ethernet"), "1");
  const auto gsm = nm.AddActiveConnection(nm.AddDevice("ttyUSB0", "ttyUSB0", 8),
                                          nm.AddConnection("Carrier", "u-gsm", "gsm"), "2");
  nm.SetPrimary(wired, "802-3-ethernet");
  sandbox_.Write(Store::kHive, Hive(1));

  // At its start it decides at once.
  StartFollower();
  ASSERT_TRUE(EventuallyLan(true));
  auto shown = ShownOnceThere(notifications, 1);
  ASSERT_EQ(shown.size(), 1u) << Log();
  EXPECT_EQ(shown[0].summary, "接続ﾓｰﾄﾞ : LAN");
  EXPECT_EQ(shown[0].body, "Wired");

  // A change of the primary connection.
  nm.SetPrimary(gsm, "gsm");
  ASSERT_TRUE(EventuallyLan(false));
  shown = ShownOnceThere(notifications, 2);
  ASSERT_EQ(shown.size(), 2u) << Log();
  EXPECT_EQ(shown[1].summary, "接続ﾓｰﾄﾞ : MODEM");
  EXPECT_EQ(shown[1].body, "Carrier");

  // A burst: one decision about its end, one switch.
  nm.SetPrimary(wired, "802-3-ethernet");
  nm.SetPrimary(gsm, "gsm");
  nm.SetState(60);
  nm.SetPrimary(wired, "802-3-ethernet");
  nm.SetState(70);
  ASSERT_TRUE(EventuallyLan(true));
  std::this_thread::sleep_for(kSettled);
  EXPECT_TRUE(IsLan());
  EXPECT_EQ(notifications.Shown().size(), 3u) << Log();

  // A switch by hand stands while the network stays the same, news or no news.
  ASSERT_EQ(sandbox_.Run({kDist + "/Kestrum", "-modem"}).exit_code, 0);
  nm.SetState(70);
  nm.SetPrimary(wired, "802-3-ethernet");
  std::this_thread::sleep_for(kSettled);
  EXPECT_TRUE(IsModem()) << Log();
  EXPECT_EQ(notifications.Shown().size(), 3u);

  // NetworkManager restarts, now on the modem line; the hand switch back to LAN is
  // followed again once the network changed.
  ASSERT_EQ(sandbox_.Run({kDist + "/Kestrum", "-lan"}).exit_code, 0);
  nm.Restart();
  const auto modem = nm.AddActiveConnection(nm.AddDevice("ttyUSB0", "ttyUSB0", 8),
                                            nm.AddConnection("Carrier", "u-gsm", "gsm"), "2");
  nm.SetPrimary(modem, "gsm");
  ASSERT_TRUE(EventuallyLan(false));
  std::this_thread::sleep_for(kSettled);
  EXPECT_TRUE(IsModem());
  shown = notifications.Shown();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().summary, "接続ﾓｰﾄﾞ : MODEM");

  // A second follower ends at once: one per user.
  const auto second = sandbox_.Run({kDist + "/kestrum-follow"});
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_NE(second.err.find("already running"), std::string::npos) << second.err;
}

// The follower runs for the whole session: each decision reads bridge.ini as it is then,
// so a rule written meanwhile counts from the next news of the network on.
TEST_F(FollowerRun, ARuleWrittenMeanwhileCountsAtTheNextChange) {
  test::MockNetworkManager nm;
  sandbox_.UseSystemBus(nm.address());
  const auto wired = nm.AddActiveConnection(nm.AddDevice("eth0", "eth0", 1),
                                            nm.AddConnection("Wired", "u-eth", "802-3-ethernet"), "1");
  nm.SetPrimary(wired, "802-3-ethernet");
  sandbox_.Write(Store::kHive, Hive(1));
  StartFollower();
  ASSERT_TRUE(EventuallyLan(true));

  const std::string rules = "[Auto]\nRule1=MODEM Wired\n";
  sandbox_.Write(Store::kBridge, rules);
  nm.SetState(70);
  ASSERT_TRUE(EventuallyLan(false));
  EXPECT_EQ(sandbox_.Text(Store::kBridge), rules);
}

// Without NetworkManager and without a notification service: the kernel's link and
// route messages, in a network namespace of its own.
TEST_F(FollowerRun, WithoutNetworkManagerFollowsTheKernelSilently) {
  if (sandbox_.Run({"/usr/bin/unshare", "-rnm", "/bin/true"}).exit_code != 0) {
    GTEST_SKIP() << "no unprivileged network namespaces here";
  }
  sandbox_.Write(Store::kHive, Hive(0));
  const std::string script =
      "set -e\n"
      "mount -t sysfs sysfs /sys\n"
      "ip link set lo up\n"
      "wait_for() { for i in $(seq 300); do grep -qF \"$1\" \"$2\" && return 0; sleep 0.05; done; return 1; }\n"
      "\"$0\" & follower=$!\n"
      "wait_for '" + std::string(kModemText) + "' \"$1\"\n"
      "ip link add v0 type veth peer name v1\n"
      "ip addr add 10.9.0.1/24 dev v0\n"
      "ip link set v1 up\n"
      "ip link set v0 up\n"
      "ip route add default via 10.9.0.2 dev v0\n"
      "wait_for '" + kLanText + "' \"$1\"\n"
      "kill $follower; wait $follower || true\n";
  const auto r = sandbox_.Run(
      {"/usr/bin/unshare", "-rnm", "/bin/sh", "-c", script, kDist + "/kestrum-follow", sandbox_.Path(Store::kHive).string()});
  EXPECT_EQ(r.exit_code, 0) << r.err << "\nhive:\n" << HiveText();
  EXPECT_TRUE(IsLan());
  EXPECT_NE(r.err.find("kestrum-follow: LAN mode (v0)"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace kestrum
