#include "sys/devices/sound.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "sys/session/user_folders.h"
#include "sys/devices/sound_libraries.h"
#include "sys/text/text.h"

namespace kestrum::sys {

namespace {

constexpr unsigned kLatencyMicroseconds = 100000;
constexpr sf_count_t kChunkFrames = 4096;

// The Windows system sound names and their freedesktop counterparts.
struct SoundAlias {
  std::string_view windows;
  std::string_view freedesktop;
};
constexpr std::array<SoundAlias, 10> kSystemSounds{{
    {"SystemAsterisk", "dialog-information"},
    {"SystemExclamation", "dialog-warning"},
    {"SystemHand", "dialog-error"},
    {"SystemQuestion", "dialog-question"},
    {"SystemDefault", "bell"},
    {".Default", "bell"},
    {"SystemStart", "service-login"},
    {"SystemExit", "service-logout"},
    {"SystemNotification", "message"},
    {"MailBeep", "message-new-instant"},
}};

constexpr std::array<std::string_view, 6> kFileExtensions{".wav", ".ogg", ".oga", ".flac", ".aiff", ".au"};
constexpr std::array<std::string_view, 3> kThemeExtensions{".oga", ".ogg", ".wav"};

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsa(const SoundLibraries& lib) {
  static std::once_flag once;
  std::call_once(once, [&] { lib.snd_lib_error_set_handler(IgnoreAlsaError); });
}

bool IsFileName(std::string_view name) {
  if (name.find('/') != std::string_view::npos) return true;
  const std::string lower = AsciiLower(name);
  for (std::string_view ext : kFileExtensions) {
    if (lower.size() >= ext.size() && lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0) return true;
  }
  return false;
}

std::string ThemeName(const std::string& name) {
  for (const SoundAlias& alias : kSystemSounds) {
    if (EqualsIgnoreAsciiCase(name, alias.windows)) return std::string(alias.freedesktop);
  }
  return name;
}

std::string EnvOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// $XDG_DATA_HOME, then each of $XDG_DATA_DIRS; relative entries are invalid and skipped.
std::vector<std::string> DataDirs() {
  std::vector<std::string> dirs{DataFolder()};
  std::string list = EnvOrEmpty("XDG_DATA_DIRS");
  if (list.empty()) list = "/usr/local/share:/usr/share";
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(start, end - start);
    if (!dir.empty() && dir.front() == '/') dirs.push_back(std::move(dir));
    start = end + 1;
  }
  return dirs;
}

// A decoder over a descriptor of our own: libsndfile's handling of a descriptor
// it failed to open differs between versions, so it never closes ours.
class SoundFile {
 public:
  // Opens a regular file only: a FIFO or a device would block or never end.
  static std::unique_ptr<SoundFile> Open(const SoundLibraries& lib, const std::string& path) {
    if (path.find('\0') != std::string::npos) return nullptr;
    auto sound =
        std::unique_ptr<SoundFile>(new SoundFile(lib, open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)));
    struct stat st {};
    if (sound->fd_ < 0 || fstat(sound->fd_, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    sound->file_ = lib.sf_open_fd(sound->fd_, SFM_READ, &sound->info_, SF_FALSE);
    if (sound->file_ == nullptr || sound->info_.channels <= 0 || sound->info_.samplerate <= 0) return nullptr;
    return sound;
  }
  ~SoundFile() {
    if (file_ != nullptr) lib_.sf_close(file_);
    if (fd_ >= 0) close(fd_);
  }
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;

  SNDFILE* file() const { return file_; }
  const SF_INFO& info() const { return info_; }

 private:
  SoundFile(const SoundLibraries& lib, int fd) : lib_(lib), fd_(fd) {}

  const SoundLibraries& lib_;
  int fd_;
  SNDFILE* file_ = nullptr;
  SF_INFO info_{};
};

// The first decodable file of the sound theme for this name.
std::unique_ptr<SoundFile> OpenThemeSound(const SoundLibraries& lib, const std::string& name) {
  for (const std::string& dir : DataDirs()) {
    for (std::string_view ext : kThemeExtensions) {
      if (auto sound = SoundFile::Open(lib, dir + "/sounds/freedesktop/stereo/" + name + std::string(ext))) {
        return sound;
      }
    }
  }
  return nullptr;
}

// Writes all frames, recovering from under-runs; false when the device gave up.
bool WriteFrames(const SoundLibraries& lib, snd_pcm_t* pcm, const short* samples, snd_pcm_uframes_t frames,
                 int channels) {
  while (frames > 0) {
    const snd_pcm_sframes_t written = lib.snd_pcm_writei(pcm, samples, frames);
    if (written < 0) {
      if (lib.snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0) return false;
      continue;
    }
    samples += static_cast<std::size_t>(written) * static_cast<std::size_t>(channels);
    frames -= static_cast<snd_pcm_uframes_t>(written);
  }
  return true;
}

// Streams the decoded file to the default device in chunks, so that a long file
// never sits in memory whole. A missing or refusing device plays nothing.
void Play(const SoundLibraries& lib, const SoundFile& sound) {
  const SF_INFO& info = sound.info();
  snd_pcm_t* pcm = nullptr;
  if (lib.snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return;
  if (lib.snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                         static_cast<unsigned>(info.channels), static_cast<unsigned>(info.samplerate), 1,
                         kLatencyMicroseconds) < 0) {
    lib.snd_pcm_close(pcm);
    return;
  }
  std::vector<short> buffer(static_cast<std::size_t>(kChunkFrames) * static_cast<std::size_t>(info.channels));
  bool ok = true;
  sf_count_t read = 0;
  while (ok && (read = lib.sf_readf_short(sound.file(), buffer.data(), kChunkFrames)) > 0) {
    ok = WriteFrames(lib, pcm, buffer.data(), static_cast<snd_pcm_uframes_t>(read), info.channels);
  }
  if (ok) lib.snd_pcm_drain(pcm);
  lib.snd_pcm_close(pcm);
}

}  // namespace

void AlsaSoundPlayer::PlaySync(const std::string& name) {
  if (name.empty()) return;
  const SoundLibraries* lib = LoadSoundLibraries();
  if (lib == nullptr) return;
  SilenceAlsa(*lib);
  std::unique_ptr<SoundFile> sound =
      IsFileName(name) ? SoundFile::Open(*lib, name) : OpenThemeSound(*lib, ThemeName(name));
  // Like the Windows call without SND_NODEFAULT: what cannot be played rings the bell.
  if (!sound) sound = OpenThemeSound(*lib, "bell");
  if (sound) Play(*lib, *sound);
}

}  // namespace kestrum::sys
