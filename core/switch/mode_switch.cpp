#include "core/switch/mode_switch.h"

#include <cstdint>
#include <string>
#include <vector>

#include "core/desktop/desktop_proxy.h"
#include "core/dialup/dial_up.h"
#include "core/end_process.h"
#include "core/exit_codes.h"
#include "core/network/lan_presence.h"
#include "core/network/network_probe.h"
#include "core/settings/settings_schema.h"
#include "core/settings/sound_settings.h"
#include "store/hive_transaction.h"
#include "sys/devices/sound.h"
#include "sys/session/message.h"

namespace kestrum::core {

namespace {

// Probes with automatic dialling off, restores the start mode with its profile (refused
// gets its keys left out), and chooses LAN when network (read before the hive was locked)
// is a LAN.
ConnectionMode ChooseModeByProbe(const Platform& platform, ConnectionMode start_mode, const NetworkReading& network,
                                 std::vector<std::string>& refused) {
  WriteConnectionMode(platform, kLan);  // no automatic dialling while the network is probed
  std::string host_name;
  std::string address;
  const int result = ProbeNetworkPresence(platform, network, host_name, address);

  const ConnectionMode restored = start_mode == kModem ? kModem : kLan;
  WriteConnectionMode(platform, restored);
  refused = ApplyProxyProfile(platform, ProfileSectionFor(restored));

  if (result == kProbeNoSocketLayer) {
    throw EndProcess{kExitConnectionError, "WinSock Initial Error", "WinSockが使用できません。",
                     sys::MessageIcon::kWarning};
  }
  if (result == kProbeNoTcp) {
    throw EndProcess{kExitSystemError, "Socket Open Error", "TCP/IPが使用できません。", sys::MessageIcon::kWarning};
  }
  return result == kProbeNoAddress ? kModem : kLan;
}

ConnectionMode FixedTarget(SwitchTarget target, ConnectionMode start_mode) {
  switch (target) {
    case SwitchTarget::kOtherMode:
      return start_mode == kLan ? kModem : kLan;
    case SwitchTarget::kLan:
      return kLan;
    case SwitchTarget::kModem:
      return kModem;
    case SwitchTarget::kStoredMode:
    case SwitchTarget::kByProbe:
      break;
  }
  return start_mode;
}

}  // namespace

SwitchOutcome SwitchMode(const Platform& platform, const ModeSwitch& how) {
  // Asked before the hive is locked: a bus call never holds up another switch.
  const NetworkReading network = how.target == SwitchTarget::kByProbe ? ReadNetwork(platform) : NetworkReading{};

  ConnectionMode target = kLan;
  bool changed = false;
  SoundSettings sounds;
  std::int32_t sound_switch = 0;
  std::vector<std::string> refused;
  {
    // One transaction: no other switch comes between reading the mode and writing the last
    // value, so whatever runs at once ends as if run in turn.
    sys::HiveTransaction transaction(platform.hive);
    if (how.save_settings) how.save_settings();
    const ConnectionMode start_mode = ReadConnectionMode(platform);
    if (how.target != SwitchTarget::kStoredMode) {
      sounds = ReadSoundSettings(platform.settings);
      sound_switch = SoundSwitchAfterBatteryRule(sounds, platform.power);
    }
    if (how.choose_connection) how.choose_connection();

    if (how.target == SwitchTarget::kByProbe) {
      target = ChooseModeByProbe(platform, start_mode, network, refused);
    } else {
      target = FixedTarget(how.target, start_mode);
      if (how.profile_before_mode) refused = ApplyProxyProfile(platform, ProfileSectionFor(target));
    }
    // Compared as whole numbers: a stored 5 differs from either mode and is written over.
    changed = target != start_mode;
    if (changed) {
      WriteConnectionMode(platform, target);
      if (how.on_mode_written) how.on_mode_written(target);
      refused = ApplyProxyProfile(platform, ProfileSectionFor(target));
    }
    transaction.Commit();
  }
  // The sound, the desktop's bus calls, messages and a dial that waits for the line hold
  // up no other switch.
  if (changed && sound_switch == 1) platform.sound.PlaySync(sounds.SoundFor(target));
  const std::vector<std::string> failures = FollowDesktopProxy(platform);
  ShowSwitchWarnings(platform, refused, failures);
  if (how.follow_dial_up) FollowModeWithDialUp(platform, target);
  return {target, changed};
}

}  // namespace kestrum::core
