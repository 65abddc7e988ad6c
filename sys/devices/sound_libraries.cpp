#include "sys/devices/sound_libraries.h"

#include <dlfcn.h>

#include <optional>

namespace kestrum::sys {

namespace {

template <class Function>
bool Bind(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

std::optional<SoundLibraries> Load() {
  void* sndfile = dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (sndfile == nullptr || alsa == nullptr) return std::nullopt;
  SoundLibraries l{};
  const bool bound = Bind(sndfile, "sf_open_fd", l.sf_open_fd) && Bind(sndfile, "sf_readf_short", l.sf_readf_short) &&
                     Bind(sndfile, "sf_close", l.sf_close) &&
                     Bind(alsa, "snd_lib_error_set_handler", l.snd_lib_error_set_handler) &&
                     Bind(alsa, "snd_pcm_open", l.snd_pcm_open) && Bind(alsa, "snd_pcm_set_params", l.snd_pcm_set_params) &&
                     Bind(alsa, "snd_pcm_writei", l.snd_pcm_writei) && Bind(alsa, "snd_pcm_recover", l.snd_pcm_recover) &&
                     Bind(alsa, "snd_pcm_drain", l.snd_pcm_drain) && Bind(alsa, "snd_pcm_close", l.snd_pcm_close);
  if (!bound) return std::nullopt;
  return l;
}

}  // namespace

const SoundLibraries* LoadSoundLibraries() {
  // The handles stay open for the life of the process, as libraries linked at start would.
  static const std::optional<SoundLibraries> libraries = Load();
  return libraries ? &*libraries : nullptr;
}

}  // namespace kestrum::sys
