#include "follow/follower.h"

#include <cstdio>
#include <exception>

#include "core/internet_settings.h"
#include "core/network/lan_presence.h"
#include "core/platform.h"
#include "core/settings/settings_files.h"
#include "sys/desktop/bridge.h"
#include "store/hive_file.h"
#include "sys/session/machine_info.h"
#include "sys/session/message.h"
#include "sys/net/network.h"
#include "sys/nm/network_manager.h"
#include "sys/notify/desktop_notification.h"
#include "sys/devices/power.h"
#include "sys/devices/sound.h"
#include "sys/files/working_directory.h"

namespace kestrum::follow {

namespace {

const char* ModeName(core::ConnectionMode mode) { return mode == core::kModem ? "MODEM" : "LAN"; }

}  // namespace

Follower::Follower(std::string switcher, guint merge_ms) : switcher_(std::move(switcher)), merge_ms_(merge_ms) {}

Follower::~Follower() {
  if (settle_timer_ != 0) g_source_remove(settle_timer_);
}

void Follower::Start() {
  // Watching first: a change while the first decision runs is not missed.
  watch_ = std::make_unique<sys::NetworkWatch>([this] { OnChange(); });
  Decide();
}

void Follower::OnChange() {
  // Each event of a burst puts the decision off again; between bursts no timer exists.
  if (settle_timer_ != 0) g_source_remove(settle_timer_);
  settle_timer_ = g_timeout_add(merge_ms_, OnSettled, this);
}

gboolean Follower::OnSettled(gpointer self) {
  auto* follower = static_cast<Follower*>(self);
  follower->settle_timer_ = 0;
  follower->Decide();
  return G_SOURCE_REMOVE;
}

void Follower::Decide() {
  // A service of its own each time: NetworkManager may have started or stopped meanwhile.
  sys::ModuleNetworkManager network_manager;
  sys::HiveFile hive(sys::HiveFile::DefaultPath());
  sys::ProcessWorkingDirectory cwd;
  // Read afresh at each decision: the rules may have changed since the last one.
  core::SettingsFiles settings(cwd);
  sys::AlsaSoundPlayer sound;
  sys::SysfsPowerSource power;
  sys::PosixNetworkStack network;
  sys::DesktopMessagePresenter messages;
  sys::LinuxMachineInfo machine;
  sys::LinuxDesktopBridge desktop;
  const core::Platform platform{hive, settings, sound, power, network, messages, machine, network_manager, desktop};

  const core::NetworkReading now = core::ReadNetwork(platform);
  core::ConnectionMode stored = core::kLan;
  try {
    stored = core::ReadConnectionMode(platform);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kestrum-follow: %s\n", error.what());
    return;
  }
  if (!policy_.Decide(now, stored)) return;
  if (!RunAuto()) return;

  core::ConnectionMode after = stored;
  try {
    after = core::ReadConnectionMode(platform);
  } catch (const std::exception&) {
    return;
  }
  if (after == stored) return;
  const std::string network_name = now.network.empty() ? "no network" : now.network;
  std::fprintf(stderr, "kestrum-follow: %s mode (%s)\n", ModeName(after), network_name.c_str());
  sys::ShowDesktopNotification(std::string("接続ﾓｰﾄﾞ : ") + ModeName(after), network_name);
}

bool Follower::RunAuto() {
  const gchar* argv[] = {switcher_.c_str(), "-auto", nullptr};
  gint status = 0;
  GError* error = nullptr;
  // The switcher's messages go where this program's go (the journal under systemd).
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_CHILD_INHERITS_STDOUT | G_SPAWN_CHILD_INHERITS_STDERR);
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, flags, nullptr, nullptr, nullptr, nullptr, &status,
                    &error)) {
    std::fprintf(stderr, "kestrum-follow: %s: %s\n", switcher_.c_str(), error->message);
    g_clear_error(&error);
    return false;
  }
  return g_spawn_check_wait_status(status, nullptr);
}

}  // namespace kestrum::follow
