#pragma once
// The decoder and playback libraries, opened when the first sound is played: a
// switch that plays nothing then maps neither them nor their codec libraries.

#include <alsa/asoundlib.h>
#include <sndfile.h>

namespace kestrum::sys {

struct SoundLibraries {
  decltype(&::sf_open_fd) sf_open_fd;
  decltype(&::sf_readf_short) sf_readf_short;
  decltype(&::sf_close) sf_close;
  decltype(&::snd_lib_error_set_handler) snd_lib_error_set_handler;
  decltype(&::snd_pcm_open) snd_pcm_open;
  decltype(&::snd_pcm_set_params) snd_pcm_set_params;
  decltype(&::snd_pcm_writei) snd_pcm_writei;
  decltype(&::snd_pcm_recover) snd_pcm_recover;
  decltype(&::snd_pcm_drain) snd_pcm_drain;
  decltype(&::snd_pcm_close) snd_pcm_close;
};

// The libraries, loaded once; nullptr when either cannot be loaded (then nothing plays).
const SoundLibraries* LoadSoundLibraries();

}  // namespace kestrum::sys
