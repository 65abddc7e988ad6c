// Sounds are played through the real decoder and the real ALSA path; ALSA's
// default device is a file plugin that records what it is given, so the test
// reads back what would have reached the speaker.

#include "sys/devices/sound.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kestrum::sys {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// ALSA configuration that replaces the default PCM with the file plugin. The plugin discards the
// sound through a null slave and writes a WAV copy to the path in SOUND_CAPTURE_FILE, or to
// /dev/null when that is unset.
constexpr const char* kCaptureConfig =
    "pcm.!default { type file slave.pcm { type null } "
    "file { @func getenv vars [ SOUND_CAPTURE_FILE ] default \"/dev/null\" } format \"wav\" }\n";

// What the device received.
struct Capture {
  int channels = 0;
  int rate = 0;
  sf_count_t frames = 0;
  double seconds = 0;
  double frequency = 0;  // of the first channel, from its upward zero crossings
};

// Opens the captured WAV with libsndfile and walks channel 0 one frame at a time. The pitch is
// upward zero crossings per second: 0.3 s of 440 Hz gives about 132 crossings, and 132 / 0.3 =
// 440. Gives nullopt when the file cannot be opened as sound.
std::optional<Capture> ReadCapture(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return std::nullopt;
  Capture capture{info.channels, info.samplerate, info.frames, 0, 0};
  std::vector<short> frame(static_cast<std::size_t>(info.channels));
  short previous = 0;
  int crossings = 0;
  // Ends early on a short read, so a truncated file gives fewer crossings, never stale samples.
  for (sf_count_t i = 0; i < info.frames && sf_readf_short(file, frame.data(), 1) == 1; ++i) {
    if (previous < 0 && frame[0] >= 0) ++crossings;
    previous = frame[0];
  }
  sf_close(file);
  if (info.samplerate > 0) capture.seconds = static_cast<double>(info.frames) / info.samplerate;
  if (capture.seconds > 0) capture.frequency = crossings / capture.seconds;
  return capture;
}

// A sine tone made with sox; `type` forces the container (sox has no ".oga" handler).
void MakeTone(const fs::path& path, double seconds, int frequency, int rate = 44100, int channels = 1,
              const std::string& type = "") {
  fs::create_directories(path.parent_path());
  // For the bell the command reads: sox -n -r 44100 -c 1 -t ogg '<path>' synth 0.150000 sine 1320,
  // where -n means no input file.
  const std::string command = "sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                              (type.empty() ? "" : " -t " + type) + " '" + path.string() + "' synth " +
                              std::to_string(seconds) + " sine " + std::to_string(frequency);
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// exit_code stays -1 unless the child ended by exiting; capture stays empty when the device never
// wrote a file.
struct ChildResult {
  int exit_code = -1;
  std::string stderr_text;
  std::optional<Capture> capture;
};

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(config_, kCaptureConfig);
    // The empty folder comes first in XDG_DATA_DIRS, so a sound search must go on past a data
    // folder that holds no sounds.
    fs::create_directories(empty_data_dir_);
    // The bell has a length and pitch of its own, so a fallback is told apart.
    MakeTone(theme_ / "bell.oga", 0.15, 1320, 44100, 1, "ogg");
  }

  // ALSA reads its configuration once per process, so every play gets a fresh child.
  ChildResult Play(const std::string& name, const fs::path& config) {
    // The counter gives each play its own capture and stderr files, so nothing left by an earlier
    // play is read.
    const fs::path capture = dir_ / ("capture-" + std::to_string(++plays_) + ".wav");
    const fs::path err = dir_ / ("stderr-" + std::to_string(plays_) + ".txt");
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
      setenv("SOUND_CAPTURE_FILE", capture.c_str(), 1);
      setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
      setenv("XDG_DATA_DIRS", (empty_data_dir_.string() + ":" + (dir_ / "shared").string()).c_str(), 1);
      const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // A setup failure exits 100, apart from the player's 0; chdir makes relative sound names
      // resolve inside dir_.
      if (fd < 0 || dup2(fd, STDERR_FILENO) < 0 || chdir(dir_.path().c_str()) != 0) _exit(100);
      AlsaSoundPlayer().PlaySync(name);
      // _exit skips gtest's exit handling and static destructors in the forked copy.
      _exit(0);
    }
    ChildResult result;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (fs::exists(err)) result.stderr_text = ReadFile(err);
    // No capture file means the file plugin was never opened: nothing was played.
    if (fs::exists(capture)) result.capture = ReadCapture(capture);
    return result;
  }
  ChildResult Play(const std::string& name) { return Play(name, config_); }

  // dir_ is declared first, so the paths below that are built from it are initialised after it.
  TempDir dir_;
  fs::path config_ = dir_ / "asound.conf";
  fs::path theme_ = dir_ / "data/sounds/freedesktop/stereo";
  fs::path empty_data_dir_ = dir_ / "empty";
  int plays_ = 0;
};

// Checks that the capture holds one whole tone of the given length and pitch.
void ExpectTone(const ChildResult& result, double seconds, double frequency, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.stderr_text, "");
  ASSERT_TRUE(result.capture.has_value()) << "nothing reached the device";
  // Length must match within 10 ms and pitch within 3%, so 440 Hz accepts 426.8 to 453.2; a clean
  // run also needs exit 0 and an empty stderr.
  EXPECT_NEAR(result.capture->seconds, seconds, 0.01);
  EXPECT_NEAR(result.capture->frequency, frequency, frequency * 0.03);
}

TEST_F(SoundTest, FilePlaysCompletely) {
  MakeTone(dir_ / "tone.wav", 0.3, 440);
  const ChildResult result = Play("tone.wav");
  ExpectTone(result, 0.3, 440, "tone.wav");
  ASSERT_TRUE(result.capture.has_value());
  // 0.3 s at 44100 Hz is 13230 frames, so the whole file reached the device, neither cut nor
  // padded.
  EXPECT_EQ(result.capture->frames, 13230);
  EXPECT_EQ(result.capture->rate, 44100);
  EXPECT_EQ(result.capture->channels, 1);
}

TEST_F(SoundTest, NamesThatAreFiles) {
  MakeTone(dir_ / "LOUD.WAV", 0.3, 440);
  MakeTone(dir_ / "sub/chime", 0.25, 660, 44100, 1, "wav");  // no extension, but a path
  MakeTone(dir_ / "quiet.flac", 0.2, 550);
  MakeTone(dir_ / "low.ogg", 0.35, 330);
  ExpectTone(Play("LOUD.WAV"), 0.3, 440, "upper-case extension");
  ExpectTone(Play("sub/chime"), 0.25, 660, "relative path without extension");
  ExpectTone(Play((dir_ / "sub/chime").string()), 0.25, 660, "absolute path");
  ExpectTone(Play("quiet.flac"), 0.2, 550, "flac");
  ExpectTone(Play("low.ogg"), 0.35, 330, "ogg");
}

TEST_F(SoundTest, UnusualFormatsPlayWhole) {
  // Six channels at 48000 Hz here, then a low rate and stereo AIFF. ReadCapture checks channel 0
  // only and takes seconds from the capture's own rate, so length and pitch hold whatever rate
  // reached the device.
  MakeTone(dir_ / "surround.wav", 0.3, 440, 48000, 6);
  MakeTone(dir_ / "odd-rate.wav", 0.3, 440, 11025, 1);
  MakeTone(dir_ / "stereo.aiff", 0.3, 440, 22050, 2);
  const ChildResult surround = Play("surround.wav");
  ExpectTone(surround, 0.3, 440, "six channels");
  ExpectTone(Play("odd-rate.wav"), 0.3, 440, "11025 Hz");
  ExpectTone(Play("stereo.aiff"), 0.3, 440, "aiff");
}

// Each theme tone has its own length and pitch, so ExpectTone shows which file was played. Both
// spellings of SystemAsterisk give dialog-information, MailBeep gives message-new-instant, and
// SystemDefault and .Default give the bell.
TEST_F(SoundTest, ThemeSounds) {
  MakeTone(theme_ / "kestrum-test.oga", 0.6, 880, 44100, 1, "ogg");
  MakeTone(theme_ / "dialog-information.oga", 0.45, 660, 44100, 1, "ogg");
  MakeTone(theme_ / "message-new-instant.oga", 0.2, 550, 44100, 1, "ogg");
  // This tone exists only in the second XDG_DATA_DIRS entry, and as .wav rather than .oga.
  MakeTone(dir_ / "shared/sounds/freedesktop/stereo/dialog-warning.wav", 0.4, 330);
  ExpectTone(Play("kestrum-test"), 0.6, 880, "theme name");
  ExpectTone(Play("SystemAsterisk"), 0.45, 660, "system name");
  ExpectTone(Play("systemasterisk"), 0.45, 660, "system name in other case");
  ExpectTone(Play("MailBeep"), 0.2, 550, "mail beep");
  ExpectTone(Play("SystemExclamation"), 0.4, 330, "found in a later XDG_DATA_DIRS entry, as .wav");
  ExpectTone(Play("SystemDefault"), 0.15, 1320, "default sound");
  ExpectTone(Play(".Default"), 0.15, 1320, "default sound, registry name");
}

TEST_F(SoundTest, WhatCannotBePlayedRingsTheBell) {
  WriteFile(dir_ / "empty.wav", "");
  WriteFile(dir_ / "garbage.wav", std::string(5000, '\x5a') + "not a sound at all");
  fs::create_directories(dir_ / "folder.wav");
  ASSERT_EQ(mkfifo((dir_ / "pipe.wav").c_str(), 0600), 0);  // opening it for reading would block
  // Every name that is missing, empty, malformed, a folder, a pipe, or a system name without a
  // file here must play the bell's 0.15 s, 1320 Hz tone.
  for (const char* name : {"no-such-sound", "missing.wav", "no/such/file", "empty.wav", "garbage.wav",
                           "folder.wav", "pipe.wav", "SystemHand"}) {
    ExpectTone(Play(name), 0.15, 1320, name);
  }
}

TEST_F(SoundTest, NoBellInTheThemeMeansSilence) {
  // With the bell gone the fallback itself is missing; the run must still exit 0 and print
  // nothing.
  fs::remove(theme_ / "bell.oga");
  const ChildResult result = Play("no-such-sound");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.stderr_text, "");
  EXPECT_FALSE(result.capture.has_value());
}

TEST_F(SoundTest, EmptySoundsPlayNothing) {
  const ChildResult empty_name = Play("");
  EXPECT_EQ(empty_name.exit_code, 0);
  EXPECT_FALSE(empty_name.capture.has_value());

  // A well-formed file without samples is played (as nothing), not replaced by the bell.
  SF_INFO info{0, 44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0, 0};
  // SF_INFO fields in order are frames, rate, channels, format, sections, seekable; closing right
  // after opening leaves a header with zero frames.
  SNDFILE* file = sf_open((dir_ / "silent.wav").c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  sf_close(file);
  const ChildResult silent = Play("silent.wav");
  EXPECT_EQ(silent.exit_code, 0);
  // For zero frames the device may never be opened, so only an existing capture is checked.
  if (silent.capture) {
    EXPECT_EQ(silent.capture->frames, 0);
  }
}

TEST_F(SoundTest, NoDeviceIsSilentAndQuiet) {
  MakeTone(dir_ / "tone.wav", 0.3, 440);
  // Three ways for the default device to be unusable: no default defined, a card that is not
  // there, and a syntax error.
  const std::vector<std::pair<std::string, std::string>> configs = {
      {"empty configuration", ""},
      {"missing card", "pcm.!default { type hw card 99 device 0 }\n"},
      {"broken configuration", "pcm.!default { type \n"},
  };
  for (const auto& [what, content] : configs) {
    SCOPED_TRACE(what);
    const fs::path config = dir_ / "broken.conf";
    WriteFile(config, content);
    // A real file and a name that would fall back to the bell must both end silently, with exit 0,
    // no capture and an empty stderr, so ALSA's own error text must not reach stderr either.
    for (const char* name : {"tone.wav", "no-such-sound"}) {
      const ChildResult result = Play(name, config);
      EXPECT_EQ(result.exit_code, 0) << name;
      EXPECT_EQ(result.stderr_text, "") << name;
      EXPECT_FALSE(result.capture.has_value()) << name;
    }
  }
}

}  // namespace
}  // namespace kestrum::sys
