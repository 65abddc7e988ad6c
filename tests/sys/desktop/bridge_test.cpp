// The desktop bridge in this process, with its file targets only: no session bus
// and no settings database, so GNOME is skipped and the module is never opened.

#include "sys/desktop/bridge.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "tests/support/temp_dir.h"

namespace kestrum::sys {
namespace {

namespace fs = std::filesystem;

// Points this process's environment at a temporary home for one test.
class BridgeEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "PATH"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("HOME", dir_.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", Config().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir_ / "runtime").c_str(), 1);
    setenv("PATH", "/nonexistent", 1);  // no KDE tool: kioslaverc is edited here
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  fs::path Config() const { return dir_ / "config"; }

  test::TempDir dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(BridgeEnvironment, HostileValuesReachNoFile) {
  test::WriteFile(Config() / "kioslaverc", "[Proxy Settings]\nProxyType=0\n");
  const ProxyValues values{true,
                           "http=a\nb:80;https=ok.example:1;ftp=f:2\n;ftp=\"x\":2;socks=$(id);http=`id`;gopher=g\r\n:70",
                           "x\ny;*.ok.example;`id`;$HOME;\"q\";a b;\r\n"};
  LinuxDesktopBridge bridge;
  const std::vector<DesktopFailure> failures = bridge.Follow(values, DesktopTargets{});
  EXPECT_TRUE(failures.empty()) << failures.front().target << ": " << failures.front().reason;

  const std::string environment = test::ReadFile(Config() / "environment.d/60-kestrum-proxy.conf");
  EXPECT_EQ(environment,
            "# Written by Kestrum at each switch of the connection mode; read at the next log-in.\n"
            "https_proxy=\"http://ok.example:1/\"\nHTTPS_PROXY=\"http://ok.example:1/\"\n"
            "no_proxy=\"localhost,127.0.0.0/8,::1,.ok.example\"\nNO_PROXY=\"localhost,127.0.0.0/8,::1,.ok.example\"\n");
  EXPECT_EQ(test::ReadFile(Config() / "kioslaverc"),
            "[Proxy Settings]\nProxyType=1\nNoProxyFor=localhost,127.0.0.0/8,::1,.ok.example\nftpProxy=\n"
            "httpProxy=\nhttpsProxy=http://ok.example 1\nsocksProxy=\n");
}

TEST_F(BridgeEnvironment, OffTargetsGetTheirFilesBackOnceAndAreThenLeftAlone) {
  const std::string kioslaverc = "[Proxy Settings]\nProxyType=2\nhttpProxy=mine 1\n[Other]\nk=v\n";
  test::WriteFile(Config() / "kioslaverc", kioslaverc);
  LinuxDesktopBridge bridge;
  const auto follow = [&bridge](const ProxyValues& values, const DesktopTargets& targets) {
    return bridge.Follow(values, targets);
  };
  EXPECT_TRUE(follow({true, "cache:8080", ""}, {}).empty());
  EXPECT_TRUE(follow({false, "cache:8080", ""}, {}).empty());
  EXPECT_TRUE(follow({true, "other:3128", "*.x"}, {}).empty());
  EXPECT_TRUE(fs::exists(Config() / "environment.d/60-kestrum-proxy.conf"));

  EXPECT_TRUE(follow({true, "cache:8080", ""}, {true, false, false}).empty());
  EXPECT_EQ(test::ReadFile(Config() / "kioslaverc"), kioslaverc);
  EXPECT_FALSE(fs::exists(Config() / "environment.d/60-kestrum-proxy.conf"));
  EXPECT_FALSE(fs::exists(Config() / "kestrum/desktop-before/kde.ini"));
  EXPECT_FALSE(fs::exists(Config() / "kestrum/desktop-before/environment.ini"));

  // Off, they stay as they are.
  test::WriteFile(Config() / "kioslaverc", "[Proxy Settings]\nProxyType=0\n");
  EXPECT_TRUE(follow({true, "cache:8080", ""}, {true, false, false}).empty());
  EXPECT_EQ(test::ReadFile(Config() / "kioslaverc"), "[Proxy Settings]\nProxyType=0\n");
  EXPECT_FALSE(fs::exists(Config() / "environment.d/60-kestrum-proxy.conf"));
}

}  // namespace
}  // namespace kestrum::sys
