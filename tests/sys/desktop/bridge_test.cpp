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

// One server for http, https and ftp; besides the hosts always bypassed, the domain
// suffix bypass (".x"; "*.x" for GNOME) when one is given.
DesktopProxyValues OneServer(bool manual, const std::string& host, int port, const std::string& bypass = "") {
  DesktopProxyValues values{manual, {host, port}, {host, port}, {host, port}, {}, {}, {}, {}};
  for (auto* list : {&values.gnome_bypass, &values.kde_bypass, &values.environment_bypass}) {
    *list = {"localhost", "127.0.0.0/8", "::1"};
    if (!bypass.empty()) list->push_back(list == &values.gnome_bypass ? "*" + bypass : bypass);
  }
  return values;
}

TEST_F(BridgeEnvironment, OffTargetsGetTheirFilesBackOnceAndAreThenLeftAlone) {
  const std::string kioslaverc = "[Proxy Settings]\nProxyType=2\nhttpProxy=mine 1\n[Other]\nk=v\n";
  test::WriteFile(Config() / "kioslaverc", kioslaverc);
  LinuxDesktopBridge bridge;
  constexpr TargetAction kFollow = TargetAction::kFollow;
  constexpr TargetAction kRestore = TargetAction::kRestore;
  EXPECT_TRUE(bridge.Apply(OneServer(true, "cache", 8080), {}).empty());
  EXPECT_TRUE(bridge.Apply(OneServer(false, "cache", 8080), {}).empty());
  EXPECT_TRUE(bridge.Apply(OneServer(true, "other", 3128, ".x"), {}).empty());
  EXPECT_TRUE(fs::exists(Config() / "environment.d/60-kestrum-proxy.conf"));
  EXPECT_NE(test::ReadFile(Config() / "kioslaverc").find("httpProxy=http://other 3128\n"), std::string::npos);

  EXPECT_TRUE(bridge.Apply(OneServer(true, "cache", 8080), {kFollow, kRestore, kRestore}).empty());
  EXPECT_EQ(test::ReadFile(Config() / "kioslaverc"), kioslaverc);
  EXPECT_FALSE(fs::exists(Config() / "environment.d/60-kestrum-proxy.conf"));
  EXPECT_FALSE(fs::exists(Config() / "kestrum/desktop-before/kde.ini"));
  EXPECT_FALSE(fs::exists(Config() / "kestrum/desktop-before/environment.ini"));

  // Off, they stay as they are.
  test::WriteFile(Config() / "kioslaverc", "[Proxy Settings]\nProxyType=0\n");
  EXPECT_TRUE(bridge.Apply(OneServer(true, "cache", 8080), {kFollow, kRestore, kRestore}).empty());
  EXPECT_EQ(test::ReadFile(Config() / "kioslaverc"), "[Proxy Settings]\nProxyType=0\n");
  EXPECT_FALSE(fs::exists(Config() / "environment.d/60-kestrum-proxy.conf"));
}

}  // namespace
}  // namespace kestrum::sys
