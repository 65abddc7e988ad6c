#pragma once
// Stand-ins for the platform services, and a fixture that gives each core test
// a temporary hive and working directory.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/platform.h"
#include "core/settings/settings_files.h"
#include "sys/desktop/bridge.h"
#include "store/hive_file.h"
#include "sys/session/machine_info.h"
#include "sys/session/message.h"
#include "sys/net/network.h"
#include "sys/nm/network_manager.h"
#include "sys/devices/power.h"
#include "sys/devices/sound.h"
#include "sys/files/working_directory.h"
#include "tests/support/hive_file_text.h"
#include "tests/support/recording_disk.h"
#include "tests/support/temp_dir.h"

namespace kestrum::test {

class FixedWorkingDirectory : public sys::WorkingDirectory {
 public:
  explicit FixedWorkingDirectory(std::string dir) : dir_(std::move(dir)) {}
  std::string Get() const override { return dir_; }

 private:
  std::string dir_;
};

class RecordingSoundPlayer : public sys::SoundPlayer {
 public:
  void PlaySync(const std::string& name) override {
    if (on_play) on_play();
    played.push_back(name);
  }
  std::vector<std::string> played;
  std::function<void()> on_play;  // runs while the sound would be playing
};

class FixedPowerSource : public sys::PowerSource {
 public:
  std::optional<sys::PowerStatus> Query() override { return status; }
  std::optional<sys::PowerStatus> status = sys::PowerStatus{1, 128, 255};
};

class ScriptedNetworkStack : public sys::NetworkStack {
 public:
  bool Startup() override { return startup; }
  void Cleanup() override { ++cleanups; }
  bool CanOpenTcpSocket() override { return tcp; }
  std::string HostName() override { return host_name; }
  std::optional<std::array<std::uint8_t, 4>> FirstAddress() override {
    if (on_probe) on_probe();
    return address;
  }
  std::optional<sys::RouteLink> DefaultRouteLink() override {
    if (on_route) on_route();
    return route;
  }

  bool startup = true;
  bool tcp = true;
  std::string host_name = "notebook";
  std::optional<std::array<std::uint8_t, 4>> address = std::array<std::uint8_t, 4>{192, 168, 1, 20};
  // A wired LAN by default; reset for a machine without a default route.
  std::optional<sys::RouteLink> route = sys::RouteLink{"eth0", true, false, false, false};
  std::function<void()> on_probe;  // runs while the probe asks for the machine's address
  std::function<void()> on_route;  // runs while the kernel is asked about the network
  int cleanups = 0;
};

struct ShownMessage {
  std::string caption;
  std::string text;
  sys::MessageIcon icon;
  bool operator==(const ShownMessage&) const = default;
};

class RecordingMessagePresenter : public sys::MessagePresenter {
 public:
  void Show(const std::string& caption, const std::string& text, sys::MessageIcon icon) override {
    if (on_show) on_show();
    shown.push_back({caption, text, icon});
  }
  std::vector<ShownMessage> shown;
  std::function<void()> on_show;  // runs while the box would be open
};

class FixedMachineInfo : public sys::MachineInfo {
 public:
  std::string UserName() override { return user_name; }
  std::optional<std::array<std::uint8_t, 6>> AdapterAddress() override { return adapter; }
  std::string user_name = "tanaka";
  std::optional<std::array<std::uint8_t, 6>> adapter = std::array<std::uint8_t, 6>{0x00, 0x0c, 0x29, 0xab, 0xcd, 0xef};
};

// NetworkManager as a list of connections; unreachable (no bus) until told otherwise.
// Activation adds an active connection; every call is recorded.
class FakeNetworkManager : public sys::NetworkManager {
 public:
  std::optional<sys::NmFailure> ListConnections(std::vector<sys::NmConnection>& out) override;
  std::optional<sys::NmFailure> ActiveConnections(std::vector<sys::NmActiveConnection>& out) override;
  std::optional<sys::NmFailure> Activate(const std::string& connection_path, std::string& active_path) override;
  std::optional<sys::NmFailure> Deactivate(const std::string& active_path) override;
  std::optional<sys::NmFailure> NetworkView(sys::NmNetworkView& out) override;

  // Adds a stored connection of that type; its path is /Settings/<uuid>.
  sys::NmConnection& Add(const std::string& id, const std::string& uuid, const std::string& type,
                         const std::string& bluetooth_type = "");

  std::optional<sys::NmFailure> unreachable = sys::NmFailure{"org.freedesktop.DBus.Error.NoServer", "no bus"};
  std::optional<sys::NmFailure> activate_failure;
  std::vector<sys::NmConnection> connections;
  std::vector<sys::NmActiveConnection> active;
  sys::NmNetworkView view;
  std::vector<std::string> activated;    // connection paths, in call order
  std::vector<std::string> deactivated;  // active connection paths
  int list_calls = 0;
};

// Records what the desktop was asked to do and answers with scripted failures.
class RecordingDesktopBridge : public sys::DesktopBridge {
 public:
  std::vector<sys::DesktopFailure> Apply(const sys::DesktopProxyValues& values,
                                         const sys::DesktopActions& actions) override {
    if (on_follow) on_follow();
    followed.push_back(values);
    last_actions = actions;
    return failures;
  }
  std::vector<sys::DesktopProxyValues> followed;
  sys::DesktopActions last_actions;
  std::vector<sys::DesktopFailure> failures;
  std::function<void()> on_follow;  // runs before the call is recorded
};

// A temporary home for one test: hive file (read and saved through a recording disk),
// working directory with the settings file, and recording fakes for everything else.
struct CoreFixture {
  TempDir dir;
  RecordingDisk disk;
  sys::HiveFile hive{dir / "config/kestrum/HKEY_CURRENT_USER.reg", disk};
  FixedWorkingDirectory cwd{(dir / "work").string()};
  core::SettingsFiles settings{cwd};
  RecordingSoundPlayer sound;
  FixedPowerSource power;
  ScriptedNetworkStack network;
  RecordingMessagePresenter messages;
  FixedMachineInfo machine;
  FakeNetworkManager network_manager;
  RecordingDesktopBridge desktop;
  core::Platform platform{hive, settings, sound, power, network, messages, machine, network_manager, desktop};

  CoreFixture();
  std::string IniPath() const { return cwd.Get() + "/Kestrum.ini"; }
  void WriteIni(const std::string& text) const { WriteFile(IniPath(), text); }
  void WriteHive(const HiveFileText& text) const;
  std::string HiveText() const { return ReadFile(hive.path()); }
};

}  // namespace kestrum::test
