// The shipped program and its desktop module against the real desktop components:
// a private session bus with the real dconf service, GIO's own proxy resolver,
// KDE's configuration tools, systemd's environment.d reader and curl. Each test
// runs in a sandbox of its own.

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

#include "store/hive_file.h"
#include "tests/support/process.h"
#include "tests/support/registry_peek.h"
#include "tests/support/sandbox.h"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using test::Store;

const std::string kProgram = std::string(KESTRUM_DIST_DIR) + "/Kestrum";
const std::string kProxySchema = "org.gnome.system.proxy";
const char* const kEnvironmentGenerator = "/usr/lib/systemd/user-environment-generators/30-systemd-environment-d-generator";

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

bool Installed(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// A session bus of our own, with the test's environment, so that the dconf service
// it starts writes under the test's folders. Stopped with the test, and the services
// it started with it: this process adopts them (as a subreaper) and waits for them.
class PrivateBus {
 public:
  PrivateBus(const std::map<std::string, std::string>& env, const fs::path& dir) {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const fs::path address_file = dir / "bus.address";
    const int out = open(address_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = open((dir / "bus.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = test::StartProcess({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"}, env, dir,
                              out, err);
    close(out);
    close(err);
    for (int i = 0; i < 500 && address_.empty(); ++i) {
      const std::string text = test::ReadFile(address_file);
      if (text.find('\n') != std::string::npos) address_ = Trimmed(text);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~PrivateBus() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    // The services leave when their bus is gone.
    for (int i = 0; i < 500; ++i) {
      while (waitpid(-1, nullptr, WNOHANG) > 0) {
      }
      if (waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  const std::string& address() const { return address_; }
  // Stops or continues the daemon, as a hung bus would.
  void Signal(int signal) const { kill(pid_, signal); }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

constexpr const char* kSettings =
    "[Kestrum]\nChangeSound=0\n"
    "[LAN_PROXY]\nHTTP=cache.example:8080\nHTTPS=[2001:db8::1]:8443\nSocks=sock.example\nProxyUse=1\n"
    "NotUseLocal=1\nException=*.intra.example;10.*\n"
    "[MODEM_PROXY]\nHTTP=dial.example:3128\nProxyUse=1\n";

class DesktopRun : public ::testing::Test {
 protected:
  void SetUp() override { sandbox_.Write(Store::kSettings, kSettings); }

  // The sandbox's, with the session bus once one is started.
  std::map<std::string, std::string> Env() const {
    std::map<std::string, std::string> env = sandbox_.Env();
    if (bus_) env["DBUS_SESSION_BUS_ADDRESS"] = bus_->address();
    return env;
  }

  void StartBus() {
    bus_ = std::make_unique<PrivateBus>(Env(), sandbox_.root());
    ASSERT_FALSE(bus_->address().empty()) << test::ReadFile(sandbox_ / "bus.log");
  }

  test::ProcessResult Run(const std::string& argument) {
    return test::RunProcess({kProgram, argument}, Env(), sandbox_.work());
  }

  // Runs the switch and expects it to end normally without a word.
  void Switch(const std::string& argument) {
    const test::ProcessResult run = Run(argument);
    EXPECT_EQ(run.exit_code, 0) << argument << "\n" << run.err;
    EXPECT_EQ(run.err, "") << argument;
  }

  std::string Tool(const std::vector<std::string>& argv) {
    const test::ProcessResult run = test::RunProcess(argv, Env(), sandbox_.work());
    EXPECT_EQ(run.exit_code, 0) << argv[0] << ": " << run.err;
    return Trimmed(run.out);
  }

  std::string Get(const std::string& schema, const std::string& key) {
    return Tool({"/usr/bin/gsettings", "get", schema, key});
  }

  // What GIO's GNOME proxy resolver answers for the URI.
  std::string Lookup(const std::string& uri) {
    std::map<std::string, std::string> env = Env();
    env["GIO_USE_PROXY_RESOLVER"] = "gnome";
    env["XDG_CURRENT_DESKTOP"] = "GNOME";
    const test::ProcessResult run = test::RunProcess({KESTRUM_PROXY_LOOKUP, uri}, env, sandbox_.work());
    EXPECT_EQ(run.err, "resolver: GProxyResolverGnome\n");
    EXPECT_EQ(run.exit_code, 0);
    return Trimmed(run.out);
  }

  // Watches the bus with dbus-monitor while action runs, until expected shows (or
  // 10 s pass); returns what it saw.
  std::string Monitor(const std::string& rule, const std::function<void()>& action, const std::string& expected) {
    const fs::path log = sandbox_ / "monitor.log";
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t monitor =
        test::StartProcess({"/usr/bin/dbus-monitor", "--address", bus_->address(), rule}, Env(), sandbox_.root(), out, out);
    close(out);
    const auto wait_for = [&log](const std::string& text) {
      for (int i = 0; i < 1000 && test::ReadFile(log).find(text) == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    };
    wait_for("member=NameLost");  // it has become a monitor
    action();
    wait_for(expected);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // anything that follows
    kill(monitor, SIGTERM);
    waitpid(monitor, nullptr, 0);
    return test::ReadFile(log);
  }

  fs::path EnvironmentFile() const { return sandbox_.Path(Store::kEnvironment); }

  test::Sandbox sandbox_;
  std::unique_ptr<PrivateBus> bus_;
};

TEST_F(DesktopRun, GnomeProgramsSeeEachProfilesProxy) {
  StartBus();
  Switch("-lan");
  EXPECT_EQ(Get(kProxySchema, "mode"), "'manual'");
  EXPECT_EQ(Get(kProxySchema + ".http", "host"), "'cache.example'");
  EXPECT_EQ(Get(kProxySchema + ".http", "port"), "8080");
  EXPECT_EQ(Get(kProxySchema + ".https", "host"), "'[2001:db8::1]'");
  EXPECT_EQ(Get(kProxySchema + ".socks", "port"), "1080");
  EXPECT_EQ(Get(kProxySchema, "ignore-hosts"),
            "['localhost', '127.0.0.0/8', '::1', '*.intra.example', '10.0.0.0/8']");
  EXPECT_EQ(Lookup("http://example.com/"), "http://cache.example:8080");
  EXPECT_EQ(Lookup("https://example.com/"), "http://[2001:db8::1]:8443");
  EXPECT_EQ(Lookup("http://www.intra.example/"), "direct://");
  EXPECT_EQ(Lookup("http://10.1.2.3/"), "direct://");
  EXPECT_EQ(Lookup("http://localhost:631/"), "direct://");
  EXPECT_EQ(Lookup("http://127.0.0.5/"), "direct://");

  Switch("-modem");
  EXPECT_EQ(Lookup("http://example.com/"), "http://dial.example:3128");
  EXPECT_EQ(Get(kProxySchema + ".https", "host"), "''") << "a server the profile lacks is cleared";

  test::WriteFile(sandbox_.Path(Store::kSettings),
                  std::regex_replace(std::string(kSettings), std::regex("HTTP=dial.example:3128\nProxyUse=1"),
                                     "HTTP=dial.example:3128\nProxyUse=0"));
  Switch("-modem");  // already MODEM: the profile's change still reaches GNOME
  EXPECT_EQ(Get(kProxySchema, "mode"), "'none'");
  EXPECT_EQ(Lookup("http://example.com/"), "direct://");
}

TEST_F(DesktopRun, WithoutABusOrASettingsDatabaseGioIsNeverLoaded) {
  sandbox_.Set("LD_DEBUG", "libs");
  const test::ProcessResult run = Run("-lan");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err.find("libgio"), std::string::npos);
  EXPECT_EQ(run.err.find("libkestrum-desktop"), std::string::npos);
  EXPECT_TRUE(fs::exists(EnvironmentFile())) << "the file targets need no GIO";
}

TEST_F(DesktopRun, EveryKeyIsStoredAsOneChange) {
  StartBus();
  Switch("-modem");
  test::WriteFile(sandbox_.Path(Store::kSettings),
                  "[Kestrum]\nChangeSound=0\n[LAN_PROXY]\nHTTP=a.example:1\nHTTPS=b.example:2\nFTP=c.example:3\n"
                  "Socks=d.example:4\nProxyUse=1\nException=*.e.example\n");
  const std::string seen =
      Monitor("type='method_call',interface='ca.desrt.dconf.Writer'", [&] { Switch("-lan"); }, "member=Change");
  std::size_t changes = 0;
  for (std::size_t at = seen.find("member=Change"); at != std::string::npos; at = seen.find("member=Change", at + 1)) {
    ++changes;
  }
  EXPECT_EQ(changes, 1u) << seen;
  EXPECT_EQ(Lookup("ftp://example.com/"), "ftp://c.example:3");
  EXPECT_EQ(Get(kProxySchema + ".socks", "host"), "'d.example'");
}

TEST_F(DesktopRun, MatchingSettingsAreNotWrittenAgain) {
  StartBus();
  Switch("-lan");
  const fs::path database = sandbox_.Path(Store::kGnome);
  ASSERT_TRUE(fs::exists(database));
  struct stat before {};
  ASSERT_EQ(stat(database.c_str(), &before), 0);
  const std::string kioslaverc = test::ReadFile(sandbox_.Path(Store::kKde));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Switch("-lan");
  struct stat after {};
  ASSERT_EQ(stat(database.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino) << "the settings database was rewritten";
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_EQ(test::ReadFile(sandbox_.Path(Store::kKde)), kioslaverc);
}

TEST_F(DesktopRun, SwitchingTargetsOffGivesBackTheSettingsFromBefore) {
  StartBus();
  Tool({"/usr/bin/gsettings", "set", kProxySchema, "mode", "'auto'"});
  Tool({"/usr/bin/gsettings", "set", kProxySchema + ".http", "host", "'before.example'"});
  const std::string kioslaverc = "[General]\nkeep=me\n\n[Proxy Settings]\nProxyType=2\nProxyUrl=http://pac/\n";
  test::WriteFile(sandbox_.Path(Store::kKde), kioslaverc);
  test::WriteFile(EnvironmentFile(), "# the user's own\nhttp_proxy=\"http://mine:1/\"\n");
  const std::string environment = test::ReadFile(EnvironmentFile());

  for (const char* argument : {"-lan", "-modem", "-lan", "-lan"}) Switch(argument);
  EXPECT_EQ(Get(kProxySchema + ".http", "host"), "'cache.example'");

  sandbox_.Write(Store::kBridge, "[Desktop]\nGNOME=0\nKDE=0\nEnvironment=0\n");
  Switch("-modem");
  EXPECT_EQ(Get(kProxySchema, "mode"), "'auto'");
  EXPECT_EQ(Get(kProxySchema + ".http", "host"), "'before.example'");
  EXPECT_EQ(Tool({"/usr/bin/gsettings", "list-recursively", kProxySchema + ".socks"}),
            Tool({"/usr/bin/env", "GSETTINGS_BACKEND=memory", "/usr/bin/gsettings", "list-recursively",
                  kProxySchema + ".socks"}))
      << "keys that were not set before are back at their defaults";
  if (Installed("/usr/bin/kreadconfig5")) {
    EXPECT_EQ(Tool({"/usr/bin/kreadconfig5", "--file", (sandbox_.Path(Store::kKde)).string(), "--group",
                    "Proxy Settings", "--key", "ProxyType"}),
              "2");
  }
  const std::string kde_after = test::ReadFile(sandbox_.Path(Store::kKde));
  EXPECT_NE(kde_after.find("keep=me"), std::string::npos) << kde_after;
  EXPECT_NE(kde_after.find("ProxyUrl=http://pac/"), std::string::npos) << kde_after;
  EXPECT_EQ(kde_after.find("httpProxy"), std::string::npos) << "keys that were not set before are gone again";
  EXPECT_EQ(test::ReadFile(EnvironmentFile()), environment);
  EXPECT_FALSE(fs::exists(sandbox_.config() / "kestrum/desktop-before/gnome.ini"));

  // Switched off, the targets are left alone.
  Switch("-lan");
  EXPECT_EQ(Get(kProxySchema, "mode"), "'auto'");
  EXPECT_EQ(test::ReadFile(EnvironmentFile()), environment);
}

// A proxy password belongs to the server it was stored with: another server never gets it.
TEST_F(DesktopRun, StoredCredentialsStayWithTheirOwnServer) {
  StartBus();
  const std::string http = kProxySchema + ".http";
  Tool({"/usr/bin/gsettings", "set", kProxySchema, "mode", "'manual'"});
  Tool({"/usr/bin/gsettings", "set", http, "host", "'corp-proxy.internal'"});
  Tool({"/usr/bin/gsettings", "set", http, "port", "3128"});
  Tool({"/usr/bin/gsettings", "set", http, "use-authentication", "true"});
  Tool({"/usr/bin/gsettings", "set", http, "authentication-user", "'alice'"});
  Tool({"/usr/bin/gsettings", "set", http, "authentication-password", "'s3cret'"});
  ASSERT_EQ(Lookup("http://example.com/"), "http://alice:s3cret@corp-proxy.internal:3128");

  Switch("-lan");
  EXPECT_EQ(Lookup("http://example.com/"), "http://cache.example:8080");
  EXPECT_EQ(Get(http, "use-authentication"), "false");
  EXPECT_EQ(Get(http, "authentication-user"), "''");
  EXPECT_EQ(Get(http, "authentication-password"), "''");
  const fs::path kept = sandbox_.config() / "kestrum/desktop-before/gnome.ini";
  struct stat info {};
  ASSERT_EQ(stat(kept.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "the kept settings hold the password";

  // The profile that names the credentials' own server gets them back.
  test::WriteFile(sandbox_.Path(Store::kSettings), std::regex_replace(std::string(kSettings), std::regex("dial.example"),
                                                                "corp-proxy.internal"));
  Switch("-modem");
  EXPECT_EQ(Lookup("http://example.com/"), "http://alice:s3cret@corp-proxy.internal:3128");

  Switch("-lan");
  sandbox_.Write(Store::kBridge, "[Desktop]\nGNOME=0\nKDE=0\nEnvironment=0\n");
  Switch("-lan");
  EXPECT_EQ(Lookup("http://example.com/"), "http://alice:s3cret@corp-proxy.internal:3128") << "given back";
}

// A session bus whose daemon is stopped fails GNOME and KDE's reload signal after a bounded
// wait; the switch stands, and the next switch is not held up by it.
TEST_F(DesktopRun, AStoppedSessionBusFailsItsTargetsAndTheSwitchStands) {
  StartBus();
  Switch("-modem");
  bus_->Signal(SIGSTOP);
  const test::ProcessResult run = Run("-lan");
  bus_->Signal(SIGCONT);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.err.find("ﾃﾞｽｸﾄｯﾌﾟのﾌﾟﾛｷｼ設定 (GNOME) を変更できません。"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("ｾｯｼｮﾝ ﾊﾞｽが応答しません"), std::string::npos) << run.err;
  sys::HiveFile hive(sandbox_.Path(Store::kHive));
  EXPECT_EQ(test::PeekMode(hive), 0);
  EXPECT_TRUE(fs::exists(EnvironmentFile())) << "the file targets follow all the same";
  Switch("-lan");  // answered again: GNOME catches up
  EXPECT_EQ(Get(kProxySchema + ".http", "host"), "'cache.example'");
}

// The way out: every target gets the user's own settings back, a key the user changed
// since Kestrum last wrote it stays, and no file of Kestrum's is left.
TEST_F(DesktopRun, UninstallGivesBackTheUsersSettingsAndLeavesNoKestrumFile) {
  sandbox_.Set("PATH", (sandbox_ / "no-tools").string());  // KDE's file edited in place, so its raw text is known
  StartBus();
  Tool({"/usr/bin/gsettings", "set", kProxySchema, "mode", "'auto'"});
  Tool({"/usr/bin/gsettings", "set", kProxySchema + ".http", "host", "'before.example'"});
  const std::string kioslaverc = "[General]\nkeep=me\n\n[Proxy Settings]\nProxyType=2\nProxyUrl=http://pac/\n";
  test::WriteFile(sandbox_.Path(Store::kKde), kioslaverc);
  const fs::path installed = sandbox_.home() / "Kestrumset";
  for (const char* name : {"Kestrum", "libkestrum-core.so", "readme.txt", "icons/kestrum-0.svg"}) {
    test::WriteFile(installed / name, name);
  }
  sandbox_.Write(Store::kInstallation, installed.string() + "\n");
  test::WriteFile(sandbox_.data() / "applications/Kestrumset/Kestrumset.desktop", "[Desktop Entry]\n");

  for (const char* argument : {"-lan", "-modem"}) Switch(argument);
  EXPECT_EQ(Get(kProxySchema + ".http", "host"), "'dial.example'");
  EXPECT_TRUE(fs::exists(EnvironmentFile()));
  Tool({"/usr/bin/gsettings", "set", kProxySchema + ".http", "port", "3129"});  // the user's own change

  const test::ProcessResult run = Run("--uninstall");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Get(kProxySchema, "mode"), "'auto'");
  EXPECT_EQ(Get(kProxySchema + ".http", "host"), "'before.example'");
  EXPECT_EQ(Get(kProxySchema + ".http", "port"), "3129") << "changed by the user since";
  EXPECT_EQ(test::ReadFile(sandbox_.Path(Store::kKde)), kioslaverc);
  EXPECT_FALSE(fs::exists(EnvironmentFile()));
  EXPECT_FALSE(fs::exists(sandbox_.config() / "kestrum"));
  EXPECT_FALSE(fs::exists(installed));
  EXPECT_FALSE(fs::exists(sandbox_.data() / "applications/Kestrumset"));
  EXPECT_EQ(test::ReadFile(sandbox_.Path(Store::kSettings)), kSettings) << "a settings file of the user's own folder stays";
}

// Switching a target off gives back the settings from before, except what the user
// changed after Kestrum's last write.
TEST_F(DesktopRun, RestoringKeepsWhatTheUserChangedSince) {
  sandbox_.Set("PATH", (sandbox_ / "no-tools").string());
  test::WriteFile(sandbox_.Path(Store::kKde), "[Proxy Settings]\nProxyType=0\n");
  Switch("-lan");
  std::string kde = test::ReadFile(sandbox_.Path(Store::kKde));
  const std::string written = "httpProxy=http://cache.example 8080";
  ASSERT_NE(kde.find(written), std::string::npos) << kde;
  test::WriteFile(sandbox_.Path(Store::kKde), kde.replace(kde.find(written), written.size(), "httpProxy=http://mine 1"));
  const std::string users_environment = "http_proxy=\"http://mine:1/\"\n";
  test::WriteFile(EnvironmentFile(), users_environment);

  sandbox_.Write(Store::kBridge, "[Desktop]\nKDE=0\nEnvironment=0\n");
  Switch("-modem");
  kde = test::ReadFile(sandbox_.Path(Store::kKde));
  EXPECT_NE(kde.find("ProxyType=0"), std::string::npos) << kde;
  EXPECT_NE(kde.find("httpProxy=http://mine 1"), std::string::npos) << kde;
  EXPECT_EQ(kde.find("socksProxy"), std::string::npos) << kde;
  EXPECT_EQ(test::ReadFile(EnvironmentFile()), users_environment);
  EXPECT_FALSE(fs::exists(sandbox_.config() / "kestrum/desktop-before/kde.ini"));
  EXPECT_FALSE(fs::exists(sandbox_.config() / "kestrum/desktop-before/kde-written.ini"));
  EXPECT_FALSE(fs::exists(sandbox_.config() / "kestrum/desktop-before/environment-written.ini"));
}

TEST_F(DesktopRun, WithoutASessionBusGnomeFailsAloneAndTheSwitchStands) {
  StartBus();
  Switch("-modem");  // creates the user's settings database
  bus_.reset();
  const test::ProcessResult run = Run("-lan");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.err.find("ﾃﾞｽｸﾄｯﾌﾟのﾌﾟﾛｷｼ設定 (GNOME) を変更できません。"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("ｾｯｼｮﾝ ﾊﾞｽ"), std::string::npos) << run.err;
  sys::HiveFile hive(sandbox_.Path(Store::kHive));
  EXPECT_EQ(test::PeekMode(hive), 0);
  EXPECT_NE(test::ReadFile(EnvironmentFile()).find("http_proxy=\"http://cache.example:8080/\""), std::string::npos);
}

TEST_F(DesktopRun, ALockedKeyIsReportedAndTheOtherTargetsFollow) {
  if (!Installed("/usr/bin/dconf")) GTEST_SKIP() << "dconf compile is needed to lock a key";
  fs::create_directories(sandbox_ / "locked.d/locks");
  test::WriteFile(sandbox_ / "locked.d/proxy", "[system/proxy]\nmode='none'\n");
  test::WriteFile(sandbox_ / "locked.d/locks/proxy", "/system/proxy/mode\n");
  Tool({"/usr/bin/dconf", "compile", (sandbox_ / "locked.db").string(), (sandbox_ / "locked.d").string()});
  test::WriteFile(sandbox_ / "profile", "user-db:user\nfile-db:" + (sandbox_ / "locked.db").string() + "\n");
  sandbox_.Set("DCONF_PROFILE", (sandbox_ / "profile").string());
  StartBus();
  const test::ProcessResult run = Run("-lan");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.err.find("(GNOME) を変更できません。 設定 org.gnome.system.proxy mode はﾛｯｸされています"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Get(kProxySchema, "mode"), "'none'");
  EXPECT_TRUE(fs::exists(EnvironmentFile()));
}

TEST_F(DesktopRun, KdeGetsItsGroupThroughItsToolAndIsToldToReload) {
  if (!Installed("/usr/bin/kwriteconfig5")) GTEST_SKIP() << "kwriteconfig5 is not installed";
  StartBus();
  test::WriteFile(sandbox_.Path(Store::kKde), "[General]\nkeep=me\n");
  const std::string seen = Monitor("type='signal',interface='org.kde.KIO.Scheduler'", [&] { Switch("-lan"); },
                                   "member=reparseSlaveConfiguration");

  const std::string file = (sandbox_.Path(Store::kKde)).string();
  const auto read = [&](const char* group, const char* key) {
    return Tool({"/usr/bin/kreadconfig5", "--file", file, "--group", group, "--key", key});
  };
  EXPECT_EQ(read("Proxy Settings", "ProxyType"), "1");
  EXPECT_EQ(read("Proxy Settings", "httpProxy"), "http://cache.example 8080");
  EXPECT_EQ(read("Proxy Settings", "socksProxy"), "socks://sock.example 1080");
  EXPECT_EQ(read("Proxy Settings", "NoProxyFor"), "localhost,127.0.0.0/8,::1,<local>,.intra.example,10.0.0.0/8");
  EXPECT_EQ(read("General", "keep"), "me");
  EXPECT_NE(seen.find("member=reparseSlaveConfiguration"), std::string::npos) << seen;
}

TEST_F(DesktopRun, WithoutKdesToolTheFileIsEditedInPlace) {
  sandbox_.Set("PATH", (sandbox_ / "no-tools").string());
  test::WriteFile(sandbox_.Path(Store::kKde), "[General]\nkeep=me\n\n[Proxy Settings]\nAuthMode=0\nProxyType=0\n");
  Switch("-lan");
  EXPECT_EQ(test::ReadFile(sandbox_.Path(Store::kKde)),
            "[General]\nkeep=me\n\n[Proxy Settings]\nAuthMode=0\nProxyType=1\n"
            "NoProxyFor=localhost,127.0.0.0/8,::1,<local>,.intra.example,10.0.0.0/8\n"
            "ftpProxy=\nhttpProxy=http://cache.example 8080\nhttpsProxy=http://[2001:db8::1] 8443\n"
            "socksProxy=socks://sock.example 1080\n");
}

TEST_F(DesktopRun, AnUnwritableKioslavercIsReportedAndTheOtherTargetsFollow) {
  StartBus();
  fs::create_directories(sandbox_.Path(Store::kKde));  // not a file: no one can write it as one
  const test::ProcessResult run = Run("-lan");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.err.find("ﾃﾞｽｸﾄｯﾌﾟのﾌﾟﾛｷｼ設定 (KDE) を変更できません。"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("(GNOME)"), std::string::npos) << run.err;
  EXPECT_EQ(Get(kProxySchema, "mode"), "'manual'");
  EXPECT_TRUE(fs::exists(EnvironmentFile()));
}

TEST_F(DesktopRun, AReadOnlyKioslavercIsLeftAsItIs) {
  const fs::path file = sandbox_.Path(Store::kKde);
  for (const char* path : {"/usr/bin:/bin", "/nonexistent"}) {  // with KDE's tool, and without
    sandbox_.Set("PATH", path);
    test::WriteFile(file, "[Proxy Settings]\nProxyType=0\n");
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
    const test::ProcessResult run = Run("-lan");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.err.find("(KDE) を変更できません。 '" + file.string() + "' は書き込み禁止です"), std::string::npos)
        << path << ": " << run.err;
    EXPECT_EQ(test::ReadFile(file), "[Proxy Settings]\nProxyType=0\n") << path;
    fs::remove(file);
    Run("-modem");
  }
}

TEST_F(DesktopRun, KdeValuesComeBackAsTheyWereWithAndWithoutKdesTool) {
  if (!Installed("/usr/bin/kwriteconfig5")) GTEST_SKIP() << "kwriteconfig5 is not installed";
  const std::string file = (sandbox_.Path(Store::kKde)).string();
  const std::string value = " intranet\\share,a\tb ";
  for (const char* path : {"/usr/bin:/bin", "/nonexistent"}) {  // with KDE's tool, and without
    SCOPED_TRACE(path);
    fs::remove(file);
    sandbox_.Write(Store::kBridge, "[Desktop]\nGNOME=0\nKDE=1\nEnvironment=0\n");
    Tool({"/usr/bin/kwriteconfig5", "--file", file, "--group", "Proxy Settings", "--key", "NoProxyFor", value});
    const std::string before = test::ReadFile(file);
    sandbox_.Set("PATH", path);
    Switch("-lan");
    sandbox_.Write(Store::kBridge, "[Desktop]\nGNOME=0\nKDE=0\nEnvironment=0\n");
    Switch("-modem");
    EXPECT_EQ(Tool({"/usr/bin/kreadconfig5", "--file", file, "--group", "Proxy Settings", "--key", "NoProxyFor"}),
              value);
    const std::string after = test::ReadFile(file);
    EXPECT_NE(after.find("NoProxyFor=\\sintranet\\\\share,a\\tb\\s\n"), std::string::npos) << after;
    EXPECT_EQ(after.find("ProxyType"), std::string::npos) << after;
    EXPECT_FALSE(fs::exists(sandbox_.config() / "kestrum/desktop-before/kde.ini"));
    Switch("-lan");  // switched off: nothing to say, nothing written
    EXPECT_EQ(test::ReadFile(file), after);
    sandbox_.Restore("PATH");
  }
}

TEST_F(DesktopRun, AGroupWrittenTwiceIsEditedSoThatKdeReadsTheSwitch) {
  if (!Installed("/usr/bin/kreadconfig5")) GTEST_SKIP() << "kreadconfig5 is not installed";
  sandbox_.Set("PATH", (sandbox_ / "no-tools").string());
  const std::string file = (sandbox_.Path(Store::kKde)).string();
  test::WriteFile(file,
                  "[Proxy Settings]\nProxyType=0\nAuthMode=0\n\n[General]\nkeep=me\n\n"
                  "[Proxy Settings]\nProxyType=2\nProxyUrl=http://pac/\n");
  Switch("-lan");
  EXPECT_EQ(test::ReadFile(file),
            "[Proxy Settings]\nProxyType=1\nAuthMode=0\n\n[General]\nkeep=me\n\n"
            "[Proxy Settings]\nProxyType=1\nProxyUrl=http://pac/\n"
            "NoProxyFor=localhost,127.0.0.0/8,::1,<local>,.intra.example,10.0.0.0/8\n"
            "ftpProxy=\nhttpProxy=http://cache.example 8080\nhttpsProxy=http://[2001:db8::1] 8443\n"
            "socksProxy=socks://sock.example 1080\n");
  const auto read = [&](const char* key) {
    return Tool({"/usr/bin/kreadconfig5", "--file", file, "--group", "Proxy Settings", "--key", key});
  };
  EXPECT_EQ(read("ProxyType"), "1");
  EXPECT_EQ(read("httpProxy"), "http://cache.example 8080");

  sandbox_.Write(Store::kBridge, "[Desktop]\nGNOME=0\nKDE=0\nEnvironment=0\n");
  Switch("-modem");
  EXPECT_EQ(read("ProxyType"), "2") << test::ReadFile(file);
  EXPECT_EQ(read("httpProxy"), "");
  EXPECT_EQ(test::ReadFile(file),
            "[Proxy Settings]\nProxyType=2\nAuthMode=0\n\n[General]\nkeep=me\n\n"
            "[Proxy Settings]\nProxyType=2\nProxyUrl=http://pac/\n");
}

TEST_F(DesktopRun, ServersAsUsersTypeThemAreUsedAndCredentialsAreNamedNotWritten) {
  sandbox_.Set("PATH", (sandbox_ / "no-tools").string());
  test::WriteFile(sandbox_.Path(Store::kSettings),
                  "[Kestrum]\nChangeSound=0\n[LAN_PROXY]\nHTTP=http://cache.example:8080/\n"
                  "HTTPS=bob:pw1234@corp.example:3128\nSocks=socks5://sock.example:1081\nProxyUse=1\n");
  test::WriteFile(sandbox_.Path(Store::kKde), "[Proxy Settings]\nProxyType=0\n");
  const test::ProcessResult run = Run("-lan");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.err.find("ﾌﾟﾛｷｼ ｻｰﾊﾞｰ 'bob:***@corp.example:3128' はﾃﾞｽｸﾄｯﾌﾟのﾌﾟﾛｷｼ設定に使えません。"),
            std::string::npos)
      << run.err;
  sys::HiveFile hive(sandbox_.Path(Store::kHive));
  EXPECT_EQ(test::PeekMode(hive), 0) << "the switch stands";

  const std::string environment = test::ReadFile(EnvironmentFile());
  EXPECT_NE(environment.find("\nhttp_proxy=\"http://cache.example:8080/\"\n"), std::string::npos) << environment;
  EXPECT_NE(environment.find("\nall_proxy=\"socks5://sock.example:1081\"\n"), std::string::npos) << environment;
  EXPECT_EQ(environment.find("https_proxy"), std::string::npos) << environment;
  const std::string kioslaverc = test::ReadFile(sandbox_.Path(Store::kKde));
  EXPECT_NE(kioslaverc.find("\nhttpProxy=http://cache.example 8080\n"), std::string::npos) << kioslaverc;
  EXPECT_NE(kioslaverc.find("\nhttpsProxy=\n"), std::string::npos) << kioslaverc;
  for (const std::string& text : {environment, kioslaverc, run.err}) {
    EXPECT_EQ(text.find("pw1234"), std::string::npos) << text;
  }
}

TEST_F(DesktopRun, TemporaryFilesOfKilledSwitchesAreRemovedAndTheKeptSettingsArePrivate) {
  StartBus();
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  const std::string killed = ".tmp." + std::to_string(ended);
  const fs::path before = sandbox_.config() / "kestrum/desktop-before";
  const fs::path leftovers[] = {
      sandbox_.config() / ("kioslaverc" + killed),     EnvironmentFile().string() + killed,
      before / ("kde.ini" + killed),          before / ("environment.ini" + killed),
      before / ("gnome.ini" + killed),
  };
  fs::create_directories(EnvironmentFile().parent_path());
  fs::create_directories(before);
  for (const fs::path& file : leftovers) test::WriteFile(file, "half written");
  const fs::path running = sandbox_.config() / ("kioslaverc.tmp." + std::to_string(getpid()));
  test::WriteFile(running, "still being written");

  Switch("-lan");
  for (const fs::path& file : leftovers) EXPECT_FALSE(fs::exists(file)) << file;
  EXPECT_TRUE(fs::exists(running)) << "a running writer's file stays";
  for (const char* target : {"gnome.ini", "kde.ini", "environment.ini"}) {
    struct stat st {};
    ASSERT_EQ(stat((before / target).c_str(), &st), 0) << target;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << target;
  }

  // Switched off, the targets' restore cleans up as well.
  for (const fs::path& file : leftovers) test::WriteFile(file, "half written");
  sandbox_.Write(Store::kBridge, "[Desktop]\nGNOME=0\nKDE=0\nEnvironment=0\n");
  Switch("-modem");
  for (const fs::path& file : leftovers) EXPECT_FALSE(fs::exists(file)) << file;
  EXPECT_TRUE(fs::is_empty(before));
}

// Accepts one connection on the loopback address and keeps the request's first line.
class LoopbackProxy {
 public:
  LoopbackProxy() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 1);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      const int client = accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      std::string request;
      char buffer[1024];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = read(client, buffer, sizeof buffer);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      first_line_ = request.substr(0, request.find("\r\n"));
      const std::string reply = "HTTP/1.0 200 OK\r\nContent-Length: 7\r\n\r\nproxied";
      (void)!write(client, reply.data(), reply.size());
      close(client);
    });
  }
  ~LoopbackProxy() {
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }
  int port() const { return port_; }
  std::string FirstLine() {
    thread_.join();
    thread_ = std::thread([] {});
    return first_line_;
  }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string first_line_;
};

TEST_F(DesktopRun, NewSessionsGetVariablesThatCurlFollows) {
  if (!Installed(kEnvironmentGenerator)) GTEST_SKIP() << "systemd's environment.d reader is not installed";
  LoopbackProxy proxy;
  test::WriteFile(sandbox_.Path(Store::kSettings), "[Kestrum]\nChangeSound=0\n[LAN_PROXY]\nHTTP=127.0.0.1:" +
                                                 std::to_string(proxy.port()) +
                                                 "\nProxyUse=1\nException=*.intra.example\n");
  Switch("-lan");
  // The generator prints the variables a new session gets, one NAME=value a line.
  const std::string generated = Tool({kEnvironmentGenerator});
  std::map<std::string, std::string> env;
  std::size_t start = 0;
  while (start < generated.size()) {
    const std::size_t end = std::min(generated.find('\n', start), generated.size());
    const std::string line = generated.substr(start, end - start);
    start = end + 1;
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) env[line.substr(0, equals)] = line.substr(equals + 1);
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(proxy.port()) + "/";
  EXPECT_EQ(env["http_proxy"], url);
  EXPECT_EQ(env["HTTP_PROXY"], url);
  EXPECT_EQ(env["no_proxy"], "localhost,127.0.0.0/8,::1,.intra.example");

  const test::ProcessResult curl = test::RunProcess(
      {"/usr/bin/curl", "-sS", "--max-time", "10", "http://example.com/page"},
      {{"PATH", "/usr/bin:/bin"}, {"HOME", sandbox_.home().string()}, {"http_proxy", env["http_proxy"]}},
      sandbox_.root());
  EXPECT_EQ(curl.exit_code, 0) << curl.err;
  EXPECT_EQ(curl.out, "proxied");
  EXPECT_EQ(proxy.FirstLine(), "GET http://example.com/page HTTP/1.1");
}

TEST_F(DesktopRun, HostileServersAndPatternsReachNoTarget) {
  StartBus();
  test::WriteFile(sandbox_.Path(Store::kSettings),
                  "[Kestrum]\nChangeSound=0\n[LAN_PROXY]\nHTTP=a b:80\nHTTPS=$(id):1\nFTP=\"q\"x:2\n"
                  "Socks=`id`\nGopher=g:70\nProxyUse=1\n"
                  "Exception=\"$HOME\";a`b`;x y;*.ok.example;'q';c=d\n"
                  "[MODEM_PROXY]\nHTTP=good.example:81\nProxyUse=1\nException=$(id);a\"b;*.ok.example\n");
  const test::ProcessResult run = Run("-lan");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  for (const char* server : {"'a b:80'", "'$(id):1'", "'\"q\"x:2'", "'`id`'"}) {
    EXPECT_NE(run.err.find(std::string("ﾌﾟﾛｷｼ ｻｰﾊﾞｰ ") + server + " はﾃﾞｽｸﾄｯﾌﾟのﾌﾟﾛｷｼ設定に使えません。"),
              std::string::npos)
        << server << "\n" << run.err;
  }
  EXPECT_EQ(Get(kProxySchema, "mode"), "'none'") << "no usable server";
  EXPECT_FALSE(fs::exists(EnvironmentFile()));

  Switch("-modem");
  EXPECT_EQ(Get(kProxySchema, "ignore-hosts"), "['localhost', '127.0.0.0/8', '::1', '*.ok.example']");
  const std::string text = test::ReadFile(EnvironmentFile());
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.starts_with("#")) continue;
    EXPECT_TRUE(std::regex_match(line, std::regex(R"([A-Za-z_]+="[A-Za-z0-9.:/,*\[\]-]*")"))) << line;
  }
  EXPECT_NE(text.find("\nno_proxy=\"localhost,127.0.0.0/8,::1,.ok.example\"\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace kestrum
