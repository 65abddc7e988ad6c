#pragma once
// The decoder and playback libraries, opened when the first sound is played: a
// switch that plays nothing then maps neither them nor their codec libraries.

#include <alsa/asoundlib.h>
#include <sndfile.h>

#include <tuple>

#include "sys/modules/module_loader.h"

namespace kestrum::sys {

struct SndfileLibrary {
  decltype(&::sf_open_fd) sf_open_fd;
  decltype(&::sf_readf_short) sf_readf_short;
  decltype(&::sf_close) sf_close;

  static constexpr auto kEntryPoints = std::tuple{
      EntryPoint{"sf_open_fd", &SndfileLibrary::sf_open_fd},
      EntryPoint{"sf_readf_short", &SndfileLibrary::sf_readf_short},
      EntryPoint{"sf_close", &SndfileLibrary::sf_close},
  };
};

struct AlsaLibrary {
  decltype(&::snd_lib_error_set_handler) snd_lib_error_set_handler;
  decltype(&::snd_pcm_open) snd_pcm_open;
  decltype(&::snd_pcm_set_params) snd_pcm_set_params;
  decltype(&::snd_pcm_writei) snd_pcm_writei;
  decltype(&::snd_pcm_recover) snd_pcm_recover;
  decltype(&::snd_pcm_drain) snd_pcm_drain;
  decltype(&::snd_pcm_close) snd_pcm_close;

  static constexpr auto kEntryPoints = std::tuple{
      EntryPoint{"snd_lib_error_set_handler", &AlsaLibrary::snd_lib_error_set_handler},
      EntryPoint{"snd_pcm_open", &AlsaLibrary::snd_pcm_open},
      EntryPoint{"snd_pcm_set_params", &AlsaLibrary::snd_pcm_set_params},
      EntryPoint{"snd_pcm_writei", &AlsaLibrary::snd_pcm_writei},
      EntryPoint{"snd_pcm_recover", &AlsaLibrary::snd_pcm_recover},
      EntryPoint{"snd_pcm_drain", &AlsaLibrary::snd_pcm_drain},
      EntryPoint{"snd_pcm_close", &AlsaLibrary::snd_pcm_close},
  };
};

struct SoundLibraries : SndfileLibrary, AlsaLibrary {};

// The libraries, loaded once; nullptr when either cannot be loaded (then nothing plays).
const SoundLibraries* LoadSoundLibraries();

}  // namespace kestrum::sys
