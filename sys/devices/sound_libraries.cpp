#include "sys/devices/sound_libraries.h"

#include <dlfcn.h>

#include <optional>

namespace kestrum::sys {

namespace {

std::optional<SoundLibraries> Load() {
  const auto sndfile = BindEntryPoints<SndfileLibrary>(dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL));
  const auto alsa = BindEntryPoints<AlsaLibrary>(dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL));
  if (!sndfile || !alsa) return std::nullopt;
  return SoundLibraries{*sndfile, *alsa};
}

}  // namespace

const SoundLibraries* LoadSoundLibraries() {
  // The handles stay open for the life of the process, as libraries linked at start would.
  static const std::optional<SoundLibraries> libraries = Load();
  return libraries ? &*libraries : nullptr;
}

}  // namespace kestrum::sys
