// The shipped program against a hive under attack: a writer that holds the lock is waited
// for whatever name the hive is reached by and whatever happens beside it; a read-only
// hive, one too big for the memory there is, a folder that cannot be locked are registry
// errors that leave the file as it was; what killed writers left is cleared by the next
// save; and a run that writes nothing leaves the file system as it found it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "store/hive_file.h"
#include "store/hive_transaction.h"
#include "store/registry.h"
#include "tests/stress/process_pool.h"
#include "tests/support/hive_file_text.h"
#include "tests/support/process.h"
#include "tests/support/registry_peek.h"
#include "tests/support/sandbox.h"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using test::kInternetSettings;

const std::string kProgram = std::string(KESTRUM_DIST_DIR) + "/Kestrum";
constexpr std::string_view kHoldMode = "--hold";

const std::string kStartHive = test::HiveFileText().Key(kInternetSettings, "\"EnableAutodial\"=hex:00,00,00,00\n");

// --hold <hive> <marker>: one transaction that reads the hive, makes the marker file, waits
// a while and then writes "Holder" from what it read. A switch that does not wait for it
// is undone by its save.
int Hold(const std::string& hive_path, const std::string& marker) {
  try {
    sys::HiveFile hive(hive_path);
    const sys::HiveTransaction transaction(hive);
    sys::Registry reg(hive);
    if (!reg.OpenKey(kInternetSettings)) return 1;
    test::WriteFile(marker, "");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    reg.WriteString("Holder", "1");
    reg.CloseKey();
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "holder: %s\n", error.what());
    return 1;
  }
}

bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

class StoreAttack : public ::testing::Test {
 protected:
  test::ProcessResult Run(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv{kProgram};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return sandbox_.Run(argv);
  }

  // Runs the program through the shell after a ulimit command.
  test::ProcessResult RunLimited(const std::string& limit, const std::string& argument) const {
    return sandbox_.Run({"/bin/sh", "-c", limit + " && exec \"$0\" \"$1\"", kProgram, argument});
  }

  // A holder on holder_path, and "Kestrum -modem" (reaching the hive as the environment
  // says) while it holds: both writes must be in the hive afterwards.
  void ExpectSwitchWaitsForHolder(const fs::path& holder_path, const std::function<void()>& while_held = {}) {
    const fs::path marker = sandbox_ / "held";
    fs::remove(marker);
    const pid_t holder =
        test::Spawn({test::SelfPath(), std::string(kHoldMode), holder_path, marker}, sandbox_.Env(), sandbox_.work(),
                    sandbox_ / "hold.out", sandbox_ / "hold.err");
    while (!fs::exists(marker)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (while_held) while_held();
    const auto r = Run({"-modem"});
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_EQ(test::ExitCodeOf(status), 0) << test::ReadFile(sandbox_ / "hold.err");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(test::PeekMode(hive_), 1) << "the switch was lost";
    EXPECT_EQ(test::PeekString(hive_, kInternetSettings, "Holder"), "1") << "the holder's write was lost";
  }

  test::Sandbox sandbox_;
  fs::path config_ = sandbox_.config();
  fs::path hive_path_ = sandbox_.Path(test::Store::kHive);
  fs::path folder_ = hive_path_.parent_path();
  sys::HiveFile hive_{hive_path_};
};

TEST_F(StoreAttack, AWriterHoldingTheHiveIsWaitedForUnderEveryName) {
  test::WriteFile(hive_path_, kStartHive);
  ExpectSwitchWaitsForHolder(hive_path_);

  // The program reaches the hive through a link to another folder; the holder by its real name.
  const fs::path real = sandbox_ / "elsewhere/HKEY_CURRENT_USER.reg";
  test::WriteFile(real, kStartHive);
  fs::remove(hive_path_);
  fs::create_symlink(real, hive_path_);
  ExpectSwitchWaitsForHolder(real);
  EXPECT_TRUE(fs::is_symlink(hive_path_));

  // The whole folder is a link.
  fs::remove_all(folder_);
  test::WriteFile(real, kStartHive);
  fs::create_directory_symlink(real.parent_path(), folder_);
  ExpectSwitchWaitsForHolder(real);
}

TEST_F(StoreAttack, NothingBesideTheHiveCanTakeTheLockAway) {
  // What a lock file would be: removed while held, or made impossible to open.
  const fs::path lock_file = hive_path_.string() + ".lock";
  test::WriteFile(hive_path_, kStartHive);
  ExpectSwitchWaitsForHolder(hive_path_, [&] {
    std::error_code ignored;
    fs::remove(lock_file, ignored);
  });

  test::WriteFile(hive_path_, kStartHive);
  std::error_code ignored;
  fs::remove(lock_file, ignored);
  fs::create_symlink("/nonexistent/folder/lock", lock_file);
  ExpectSwitchWaitsForHolder(hive_path_);
}

TEST_F(StoreAttack, AFolderThatCannotBeLockedIsARegistryError) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser opens any folder";
  test::WriteFile(hive_path_, kStartHive);
  fs::permissions(folder_, fs::perms(0300));
  const auto r = Run({"-modem"});
  fs::permissions(folder_, fs::perms(0700));
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find(hive_path_.string()), std::string::npos) << r.err;
  EXPECT_EQ(test::ReadFile(hive_path_), kStartHive);
}

TEST_F(StoreAttack, AReadOnlyHiveIsRefused) {
  test::WriteFile(hive_path_, kStartHive);
  fs::permissions(hive_path_, fs::perms(0444));
  const auto r = Run({"-modem"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("の設定に失敗しました"), std::string::npos) << r.err;
  EXPECT_EQ(test::ReadFile(hive_path_), kStartHive);
  EXPECT_EQ(fs::status(hive_path_).permissions(), fs::perms(0444));
}

TEST_F(StoreAttack, MemoryRunningOutIsARegistryErrorNamingTheFile) {
  if (UnderAddressSanitizer()) GTEST_SKIP() << "the sanitizer's shadow memory needs more address space";
  std::string text = kStartHive + test::SectionLine("Big");
  const std::string data(100, 'd');
  for (int i = 0; text.size() < 8'500'000; ++i) text += "\"v" + std::to_string(i) + "\"=\"" + data + "\"\n";
  test::WriteFile(hive_path_, text);
  const auto r = RunLimited("ulimit -v 40000", "-lan");
  EXPECT_EQ(r.exit_code, 2) << r.err;
  // Memory runs out while loading (the file named) or while saving (the value named).
  EXPECT_TRUE(r.err.find(hive_path_.string()) != std::string::npos || r.err.find("の設定に失敗しました") != std::string::npos)
      << r.err;
  EXPECT_EQ(test::ReadFile(hive_path_), text);

  // A sparse file of 64 GB: more than the process may have.
  {
    const int fd = ::open(hive_path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const bool sparse = ::ftruncate(fd, off_t{64} << 30) == 0;
    ::close(fd);
    if (!sparse) GTEST_SKIP() << "no sparse file of 64 GB here";
  }
  const auto huge = RunLimited("ulimit -v 4000000", "-lan");
  EXPECT_EQ(huge.exit_code, 2) << huge.err;
  EXPECT_NE(huge.err.find(hive_path_.string()), std::string::npos) << huge.err;
  EXPECT_EQ(fs::file_size(hive_path_), std::uintmax_t{64} << 30);
}

TEST_F(StoreAttack, TheNextSaveRemovesWhatKilledWritersLeft) {
  test::WriteFile(hive_path_, kStartHive);
  const std::vector<std::string> leftovers = {"HKEY_CURRENT_USER.reg.tmp.1", "HKEY_CURRENT_USER.reg.tmp.4194304"};
  for (const std::string& name : leftovers) test::WriteFile(folder_ / name, "torn");
  // Not a temporary file of ours, whatever it looks like.
  test::WriteFile(folder_ / "HKEY_CURRENT_USER.reg.tmp.notes", "mine");
  const auto r = Run({"-modem"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(test::FileNames(folder_), (std::vector<std::string>{"HKEY_CURRENT_USER.reg", "HKEY_CURRENT_USER.reg.tmp.notes"}));
}

TEST_F(StoreAttack, RunsThatWriteNothingLeaveTheFileSystemAsItWas) {
  // No hive yet: nothing to read, nothing to lock, nothing to make.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"-modem", "4"}, {"-lan"}, {"No Such"}}) {
    Run(arguments);
    EXPECT_TRUE(fs::is_empty(config_)) << arguments.front();
  }
  // A hive already there: still nothing beside it.
  test::WriteFile(hive_path_, kStartHive);
  EXPECT_EQ(Run({"-modem", "4"}).exit_code, 1);
  EXPECT_EQ(test::FileNames(folder_), std::vector<std::string>{"HKEY_CURRENT_USER.reg"});
  EXPECT_EQ(test::ReadFile(hive_path_), kStartHive);
}

}  // namespace
}  // namespace kestrum

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == kestrum::kHoldMode) return kestrum::Hold(argv[2], argv[3]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
