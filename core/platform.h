#pragma once
// The platform services one run of the program uses, handed down to every
// operation that needs them so that tests can put fakes or fixture roots in.

namespace kestrum::sys {
class HiveFile;
class WorkingDirectory;
class SoundPlayer;
class PowerSource;
class NetworkStack;
class MessagePresenter;
class MachineInfo;
class NetworkManager;
class DesktopBridge;
}  // namespace kestrum::sys

namespace kestrum::core {

struct Platform {
  sys::HiveFile& hive;
  const sys::WorkingDirectory& cwd;  // the folder of the run's settings file, chosen at its start
  sys::SoundPlayer& sound;
  sys::PowerSource& power;
  sys::NetworkStack& network;
  sys::MessagePresenter& messages;
  sys::MachineInfo& machine;
  sys::NetworkManager& network_manager;
  sys::DesktopBridge& desktop;
};

}  // namespace kestrum::core
