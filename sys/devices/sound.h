#pragma once
// Synchronous sound playback.

#include <string>

namespace kestrum::sys {

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  // Plays a sound file or a named system sound and returns when it has ended.
  // An empty name plays nothing; a name that cannot be played plays the bell;
  // no sound device means silence.
  virtual void PlaySync(const std::string& name) = 0;
};

// libsndfile decodes, ALSA's default device plays.
class AlsaSoundPlayer : public SoundPlayer {
 public:
  void PlaySync(const std::string& name) override;
};

}  // namespace kestrum::sys
