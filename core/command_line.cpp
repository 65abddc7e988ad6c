#include "core/command_line.h"

#include <cctype>
#include <new>
#include <optional>
#include <vector>

#include "core/dialup/dial_up.h"
#include "core/desktop/desktop_proxy.h"
#include "core/dialup/dialup_directory.h"
#include "core/dialup/dialup_mirror.h"
#include "core/exit_codes.h"
#include "core/network/network_probe.h"
#include "core/program_caption.h"
#include "core/settings/settings_schema.h"
#include "core/settings/sound_settings.h"
#include "store/hive_file.h"
#include "store/hive_transaction.h"
#include "sys/session/message.h"
#include "store/registry.h"
#include "sys/devices/sound.h"
#include "sys/text/text.h"

namespace kestrum::core {

namespace {

constexpr std::string_view kModemKeyword = "-modem";

[[noreturn]] void EndWithMessage(const char* caption, const char* text, sys::MessageIcon icon, int exit_code) {
  throw EndProcess{exit_code, caption, text, icon};
}

[[noreturn]] void EndNoSuchConnection() {
  EndWithMessage("接続先指定ｴﾗｰ", "指定のﾀﾞｲｱﾙｱｯﾌﾟ接続先はありません。", sys::MessageIcon::kError,
                 kExitConnectionError);
}

// The standard library's atol: white space, an optional sign, then digits.
long Atol(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
  return negative ? -value : value;
}

// "-modem<N>" and a connection's name: the forms that pick a connection of the directory.
bool NamesAConnection(std::string_view normalised) {
  if (normalised.empty() || normalised == "-lan" || normalised == "-auto") return false;
  return !normalised.starts_with(kModemKeyword) || normalised.size() > kModemKeyword.size();
}

ModeChoice Choose(ConnectionMode target, const SoundSettings& sounds, std::vector<std::string> refused) {
  return {target, sounds.SoundFor(target), std::move(refused)};
}

// Dispatches a non-empty normalised argument; returns the choice to switch to.
ModeChoice Dispatch(const Platform& platform, std::string_view argument, const std::string& normalised,
                    ConnectionMode start_mode, const SoundSettings& sounds, const NetworkReading& network) {
  if (normalised.starts_with(kModemKeyword)) {
    if (normalised.size() > kModemKeyword.size()) SelectConnectionByNumber(platform, normalised);
    return Choose(kModem, sounds, ApplyProxyProfile(platform, kModemProxySection));
  }
  if (normalised == "-lan") return Choose(kLan, sounds, ApplyProxyProfile(platform, kLanProxySection));
  if (normalised == "-auto") {
    return ChooseModeByProbe(platform, start_mode, network, sounds.lan_sound, sounds.modem_sound);
  }
  SelectConnectionByName(platform, argument);
  return Choose(kModem, sounds, ApplyProxyProfile(platform, kModemProxySection));
}

}  // namespace

std::string FormArgument(int argc, const char* const* argv) {
  std::string argument;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) argument += ' ';
    argument += argv[i];
  }
  return argument;
}

std::string NormaliseArgument(std::string_view argument) { return sys::AsciiLower(sys::TrimControl(argument)); }

long ConnectionNumber(std::string_view normalised) {
  return Atol(normalised.substr(std::min(normalised.size(), kModemKeyword.size()), 3));
}

void SelectConnectionByNumber(const Platform& platform, std::string_view normalised) {
  const long index = std::max(ConnectionNumber(normalised) - 1, 0L);
  std::vector<std::string> names;
  ReadDialUpDirectory(platform, names);
  if (names.size() < static_cast<std::size_t>(index) + 1) EndNoSuchConnection();
  SetDefaultConnection(platform, names[static_cast<std::size_t>(index)]);
}

void SelectConnectionByName(const Platform& platform, std::string_view argument) {
  std::vector<std::string> names;
  try {
    ReadDialUpDirectory(platform, names);
  } catch (const std::bad_alloc&) {
    EndWithMessage("Memory Error", "ﾒﾓﾘ不足で実行できません。", sys::MessageIcon::kError, kExitSystemError);
  }
  for (const std::string& name : names) {
    if (name == argument) {
      SetDefaultConnection(platform, name);
      return;
    }
  }
  EndNoSuchConnection();
}

ModeChoice ChooseModeByProbe(const Platform& platform, ConnectionMode start_mode, const NetworkReading& network,
                             const std::string& lan_sound, const std::string& modem_sound) {
  WriteConnectionMode(platform, kLan);  // no automatic dialling while the network is probed
  std::string host_name;
  std::string address;
  const int result = ProbeNetworkPresence(platform, network, host_name, address);

  const ConnectionMode restored = start_mode == kModem ? kModem : kLan;
  WriteConnectionMode(platform, restored);
  std::vector<std::string> refused = ApplyProxyProfile(platform, ProfileSectionFor(restored));

  if (result == kProbeNoSocketLayer) {
    EndWithMessage("WinSock Initial Error", "WinSockが使用できません。", sys::MessageIcon::kWarning,
                   kExitConnectionError);
  }
  if (result == kProbeNoTcp) {
    EndWithMessage("Socket Open Error", "TCP/IPが使用できません。", sys::MessageIcon::kWarning, kExitSystemError);
  }
  if (result == kProbeNoAddress) return {kModem, modem_sound, std::move(refused)};
  return {kLan, lan_sound, std::move(refused)};
}

int RunEntry(const Platform& platform, std::string_view argument, const std::function<int()>& run_windowed) {
  const std::string normalised = NormaliseArgument(argument);
  try {
    // The forms that choose a connection count in the directory as NetworkManager has it
    // now. Asked before the hive is locked: a bus call never holds up another switch.
    if (NamesAConnection(normalised)) MirrorNetworkManagerConnections(platform);
    const NetworkReading network = normalised == "-auto" ? ReadNetwork(platform) : NetworkReading{};

    // A switch is one transaction on the hive: no other switch comes between reading the
    // mode and writing the last value, so whatever runs at once ends as if run in turn.
    std::optional<sys::HiveTransaction> transaction(std::in_place, platform.hive);
    const ConnectionMode start_mode = ReadConnectionMode(platform);
    const SoundSettings sounds = ReadSoundSettings(platform.settings);
    const std::int32_t sound_switch = SoundSwitchAfterBatteryRule(sounds, platform.power);

    if (normalised.empty()) {
      transaction.reset();
      return run_windowed();
    }

    ModeChoice choice = Dispatch(platform, argument, normalised, start_mode, sounds, network);
    const bool switched = choice.target != start_mode;
    if (switched) {
      WriteConnectionMode(platform, choice.target);
      choice.refused = ApplyProxyProfile(platform, ProfileSectionFor(choice.target));
    }
    // The hive is saved once, here. The sound, the desktop's bus calls, messages and a
    // dial that waits for the line hold up no other switch.
    transaction->Commit();
    if (switched && sound_switch == 1) platform.sound.PlaySync(choice.sound);
    ShowSwitchWarnings(platform, choice.refused, FollowDesktopProxy(platform));
    FollowModeWithDialUp(platform, choice.target);
    return kExitDone;
  } catch (const EndProcess& end) {
    platform.messages.Show(end.caption, end.text, end.icon);
    return end.exit_code;
  } catch (const sys::RegistryError& error) {
    platform.messages.Show(kProgramCaption, error.what(), sys::MessageIcon::kError);
    // A windowed run reports its start-up errors and still ends normally.
    return normalised.empty() ? kExitDone : kExitRegistryError;
  } catch (const std::bad_alloc&) {
    // Memory ran out while the hive was in hand: reported as the registry error it is.
    const std::string text = platform.hive.path().string() + ": cannot read the registry: out of memory";
    platform.messages.Show(kProgramCaption, text, sys::MessageIcon::kError);
    return normalised.empty() ? kExitDone : kExitRegistryError;
  }
}

}  // namespace kestrum::core
