// A writer killed at any moment leaves the hive and the settings file whole: each is byte
// for byte its old or its new version, never torn or empty, and the temporary file that a
// killed writer leaves behind is removed by the next save.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "store/hive_file.h"
#include "sys/text/profile.h"
#include "store/registry.h"
#include "tests/stress/process_pool.h"
#include "tests/support/hive_file_text.h"
#include "tests/support/temp_dir.h"

namespace kestrum {
namespace {

// Big enough that writing and flushing a file takes a while, so kills land inside it.
constexpr std::size_t kBig = 256 * 1024;
constexpr int kKills = 1000;

const std::string kVersionA(kBig, 'a');
const std::string kVersionB(kBig, 'b');

const std::string& Other(const std::string& current) { return current == kVersionA ? kVersionB : kVersionA; }

class CrashingWriters : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteFile(hive_path_, test::HiveFileText().Key("Crash"));
    test::WriteFile(settings_, "; kept as it is\n[Other]\nx=1\n");
  }

  // One rewrite of each file, each to the version it does not hold now. False on failure.
  bool RewriteBoth() {
    sys::Registry reg(hive_);
    if (!reg.OpenKey("Crash")) return false;
    reg.WriteString("Big", Other(reg.ReadString("Big")));
    reg.CloseKey();
    const std::string current = sys::ReadProfileString("Crash", "Big", "", kBig + 1, settings_);
    return sys::WriteProfileString("Crash", "Big", Other(current), settings_);
  }

  // A child that rewrites both files until it is killed; returns once it has started.
  pid_t StartRewriter() {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
      ::close(ready[0]);
      const char byte = 1;
      if (::write(ready[1], &byte, 1) != 1) ::_exit(3);
      try {
        while (RewriteBoth()) {
        }
        std::fputs("rewriter: a write failed\n", stderr);
      } catch (const std::exception& error) {
        std::fprintf(stderr, "rewriter: %s\n", error.what());
      }
      ::_exit(3);
    }
    ::close(ready[1]);
    char byte = 0;
    const bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!started) throw std::runtime_error("the rewriter did not start");
    return pid;
  }

  // Temporary files beside the hive and the settings file.
  std::vector<std::filesystem::path> Leftovers() const {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      if (entry.path().filename().string().find(".tmp.") != std::string::npos) found.push_back(entry.path());
    }
    return found;
  }

  test::TempDir dir_;
  std::filesystem::path hive_path_ = dir_ / "HKEY_CURRENT_USER.reg";
  std::string settings_ = (dir_ / "Kestrum.ini").string();
  sys::HiveFile hive_{hive_path_};
};

TEST_F(CrashingWriters, AKilledWriterLeavesTheOldOrTheNewFile) {
  // The four texts the files may hold, and how long one round of rewriting takes.
  std::string hive_text[2], settings_text[2];
  const auto round_start = std::chrono::steady_clock::now();
  for (int version = 0; version < 2; ++version) {
    ASSERT_TRUE(RewriteBoth());
    hive_text[version] = test::ReadFile(hive_path_);
    settings_text[version] = test::ReadFile(settings_);
  }
  const auto round = (std::chrono::steady_clock::now() - round_start) / 2;
  ASSERT_NE(hive_text[0], hive_text[1]);
  ASSERT_NE(settings_text[0], settings_text[1]);

  const char* seed_text = std::getenv("KESTRUM_CRASH_SEED");
  const std::uint64_t seed = seed_text != nullptr ? std::strtoull(seed_text, nullptr, 10) : std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed) + " (KESTRUM_CRASH_SEED repeats the run)");
  std::mt19937_64 random(seed);
  // Kills land anywhere in the first two rounds: while locking, reading, writing or renaming.
  const auto round_us = std::chrono::duration_cast<std::chrono::microseconds>(round).count();
  std::uniform_int_distribution<std::int64_t> delay_us(0, 2 * std::max<std::int64_t>(round_us, 1000));

  int hive_torn = 0, settings_torn = 0;  // kills that left a temporary file behind
  std::set<std::filesystem::path> seen;
  for (int n = 0; n < kKills; ++n) {
    const pid_t pid = StartRewriter();
    const std::int64_t delay = delay_us(random);
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the rewriter failed on its own at kill " << n;

    const std::string hive_now = test::ReadFile(hive_path_);
    const std::string settings_now = test::ReadFile(settings_);
    ASSERT_TRUE(hive_now == hive_text[0] || hive_now == hive_text[1])
        << "kill " << n << " after " << delay << " us left a hive of " << hive_now.size() << " bytes";
    ASSERT_TRUE(settings_now == settings_text[0] || settings_now == settings_text[1])
        << "kill " << n << " after " << delay << " us left a settings file of " << settings_now.size()
        << " bytes";

    const auto leftovers = Leftovers();
    for (const auto& path : leftovers) {
      if (!seen.insert(path).second) continue;
      (path.filename().string().starts_with("Kestrum.ini") ? settings_torn : hive_torn) += 1;
    }
    // Each save removes what killed writers left: at most the one of the last kill stays.
    ASSERT_LE(leftovers.size(), 2u) << "kill " << n;
  }
  // Leftovers were seen, so kills did land inside writes.
  EXPECT_GT(hive_torn, 0);
  EXPECT_GT(settings_torn, 0);
  std::printf("seed %llu: %d kills, temporary files seen %d times (hive) and %d times (settings)\n",
              static_cast<unsigned long long>(seed), kKills, hive_torn, settings_torn);

  // A leftover with the pid of the next writer, as after pid reuse, goes as well: the next
  // save works and leaves no temporary file.
  const std::string own = ".tmp." + std::to_string(::getpid());
  test::WriteFile(hive_path_.string() + own, "torn");
  test::WriteFile(settings_ + own, "torn");
  const std::string hive_before = test::ReadFile(hive_path_);
  const std::string settings_before = test::ReadFile(settings_);
  ASSERT_TRUE(RewriteBoth());
  EXPECT_NE(test::ReadFile(hive_path_), hive_before);
  EXPECT_NE(test::ReadFile(settings_), settings_before);
  EXPECT_TRUE(Leftovers().empty());
  sys::Registry reg(hive_);
  ASSERT_TRUE(reg.OpenKey("Crash"));
  EXPECT_EQ(reg.ReadString("Big").size(), kBig);
  EXPECT_EQ(sys::ReadProfileString("Other", "x", "", 8, settings_), "1");
  EXPECT_TRUE(test::ReadFile(settings_).starts_with("; kept as it is\n[Other]\nx=1\n"));
}

}  // namespace
}  // namespace kestrum
