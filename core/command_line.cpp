#include "core/command_line.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <vector>

#include "core/dialup/dialup_directory.h"
#include "core/dialup/dialup_mirror.h"
#include "core/end_process.h"
#include "core/exit_codes.h"
#include "core/internet_settings.h"
#include "core/program_caption.h"
#include "core/settings/sound_settings.h"
#include "core/switch/mode_switch.h"
#include "store/hive_file.h"
#include "store/registry.h"
#include "sys/session/message.h"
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

// The switch that a non-empty normalised argument asks for.
ModeSwitch SwitchFor(const Platform& platform, std::string_view argument, const std::string& normalised) {
  // Each form applies its target's profile before comparing it with the start mode.
  ModeSwitch how;
  how.target = SwitchTarget::kModem;
  how.profile_before_mode = true;
  how.follow_dial_up = true;
  if (normalised.starts_with(kModemKeyword)) {
    if (normalised.size() > kModemKeyword.size()) {
      how.choose_connection = [&platform, normalised] { SelectConnectionByNumber(platform, normalised); };
    }
  } else if (normalised == "-lan") {
    how.target = SwitchTarget::kLan;
  } else if (normalised == "-auto") {
    how.target = SwitchTarget::kByProbe;
  } else {
    how.choose_connection = [&platform, argument] { SelectConnectionByName(platform, argument); };
  }
  return how;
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

int RunEntry(const Platform& platform, std::string_view argument, const std::function<int()>& run_windowed) {
  const std::string normalised = NormaliseArgument(argument);
  try {
    if (normalised.empty()) {
      // Read as every run reads it first: a hive that cannot be read is reported before a
      // window opens.
      ReadConnectionMode(platform);
      // The sounds and the battery rule are read in every run, this one included, though
      // only a switch uses them.
      SoundSwitchAfterBatteryRule(ReadSoundSettings(platform.settings), platform.power);
      return run_windowed();
    }
    // The forms that choose a connection count in the directory as NetworkManager has it
    // now. Asked before the hive is locked: a bus call never holds up another switch.
    if (NamesAConnection(normalised)) MirrorNetworkManagerConnections(platform);
    SwitchMode(platform, SwitchFor(platform, argument, normalised));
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
