// The change sound through the real playback path: ALSA's default device is
// configured to write what it is given into a WAV file, measured afterwards.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "store/hive_tree.h"
#include "tests/support/hive_file_text.h"
#include "tests/support/process.h"
#include "tests/support/sandbox.h"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using test::Store;

const std::string kProgram = std::string(KESTRUM_DIST_DIR) + "/Kestrum";

constexpr const char* kCaptureConfig =
    "pcm.!default { type file slave.pcm { type null } "
    "file { @func getenv vars [ SOUND_CAPTURE_FILE ] default \"/dev/null\" } format \"wav\" }\n";

const std::string kModemHive =
    test::HiveFileText().Key(sys::kInternetSettingsKey, "\"EnableAutodial\"=hex:01,00,00,00\n");

// Seconds of sound that reached the device; nothing when no sound was opened.
std::optional<double> CapturedSeconds(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return std::nullopt;
  sf_close(file);
  return info.samplerate > 0 ? static_cast<double>(info.frames) / info.samplerate : 0.0;
}

class ChangeSound : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteFile(sandbox_.sound_config(), kCaptureConfig);
    sandbox_.HideSharedData();
    sandbox_.Set("SOUND_CAPTURE_FILE", capture_.string());
    const std::string sox = "sox -n -r 44100 -c 1 '" + (sandbox_.work() / "lan.wav").string() + "' synth 0.3 sine 440";
    ASSERT_EQ(std::system(sox.c_str()), 0) << "sox is needed to make the test tone";
  }

  // Switches from MODEM to LAN with the given [Kestrum] section; returns the capture.
  std::optional<double> SwitchToLan(const std::string& kestrum_section, const std::vector<std::string>& wrapper = {}) {
    sandbox_.Write(Store::kHive, kModemHive);
    sandbox_.Write(Store::kSettings, "[Kestrum]\nLanSound=lan.wav\n" + kestrum_section + "\n");
    fs::remove(capture_);
    std::vector<std::string> argv = wrapper;
    argv.push_back(kProgram);
    argv.push_back("-lan");
    const auto r = sandbox_.Run(argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return CapturedSeconds(capture_);
  }

  // Runs the program with a power-supply folder that says "on battery" bound
  // over the system's, in a mount namespace of its own.
  std::vector<std::string> OnBattery() {
    const fs::path supplies = sandbox_ / "power_supply";
    test::WriteFile(supplies / "AC/type", "Mains\n");
    test::WriteFile(supplies / "AC/online", "0\n");
    test::WriteFile(supplies / "BAT0/type", "Battery\n");
    test::WriteFile(supplies / "BAT0/status", "Discharging\n");
    test::WriteFile(supplies / "BAT0/capacity", "40\n");
    return {"/usr/bin/unshare", "-m", "/bin/sh", "-c",
            "mount --bind \"$0\" /sys/class/power_supply && exec \"$@\"", supplies.string()};
  }

  bool CanUseMountNamespaces() {
    return test::RunProcess({"/usr/bin/unshare", "-m", "/bin/true"}, {}, sandbox_.root()).exit_code == 0;
  }

  test::Sandbox sandbox_;
  fs::path capture_ = sandbox_ / "capture.wav";
};

TEST_F(ChangeSound, IsPlayedToTheEndWhenSwitchedOn) {
  const auto seconds = SwitchToLan("ChangeSound=1");
  ASSERT_TRUE(seconds.has_value()) << "no sound reached the device";
  EXPECT_NEAR(*seconds, 0.3, 0.01);
}

TEST_F(ChangeSound, ValuesOtherThanOneMeanNoSound) {
  for (const char* value : {"ChangeSound=2", "ChangeSound=0"}) {
    const auto seconds = SwitchToLan(value);
    EXPECT_TRUE(!seconds || *seconds == 0.0) << value;
  }
}

TEST_F(ChangeSound, BatteryRuleSilencesTheSwitchOnBatteryOnly) {
  if (!CanUseMountNamespaces()) GTEST_SKIP() << "needs mount namespaces (run as root)";
  const auto silenced = SwitchToLan("Battery=1", OnBattery());
  EXPECT_TRUE(!silenced || *silenced == 0.0);
  const auto played = SwitchToLan("Battery=0", OnBattery());
  ASSERT_TRUE(played.has_value());
  EXPECT_NEAR(*played, 0.3, 0.01);
}

}  // namespace
}  // namespace kestrum
