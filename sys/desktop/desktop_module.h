#pragma once
// The desktop bridge's module, libkestrum-desktop.so beside the program: what needs
// GIO (GNOME's settings, the session bus), opened only when it is needed.

#include <tuple>

#include "sys/modules/module_loader.h"

namespace kestrum::sys {

// values is a const DesktopProxyValues*; failure a std::optional<std::string>* that gets the
// reason when the target fails.
struct DesktopModule {
  void (*follow_gnome)(const void* values, void* failure);
  void (*restore_gnome)(void* failure);
  // Tells running KDE programs to read kioslaverc again.
  void (*announce_kio_reload)(void* failure);

  static constexpr const char* kFile = "libkestrum-desktop.so";
  static constexpr auto kEntryPoints = std::tuple{
      EntryPoint{"kestrum_follow_gnome", &DesktopModule::follow_gnome},
      EntryPoint{"kestrum_restore_gnome", &DesktopModule::restore_gnome},
      EntryPoint{"kestrum_announce_kio_reload", &DesktopModule::announce_kio_reload},
  };
};

}  // namespace kestrum::sys
