#pragma once
// The platform services one run of the program uses, handed down to every
// operation that needs them so that tests can put fakes or fixture roots in.

namespace kestrum::sys {
class HiveFile;
class SoundPlayer;
class PowerSource;
class NetworkStack;
class MessagePresenter;
class MachineInfo;
class NetworkManager;
class DesktopBridge;
}  // namespace kestrum::sys

namespace kestrum::core {

class SettingsFiles;

struct Platform {
  sys::HiveFile& hive;
  SettingsFiles& settings;  // Kestrum.ini of the folder chosen at the run's start, bridge.ini, dialup.ini
  sys::SoundPlayer& sound;
  sys::PowerSource& power;
  sys::NetworkStack& network;
  sys::MessagePresenter& messages;
  sys::MachineInfo& machine;
  sys::NetworkManager& network_manager;
  sys::DesktopBridge& desktop;
};

}  // namespace kestrum::core
