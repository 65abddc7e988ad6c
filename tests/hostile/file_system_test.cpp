// Writes onto a read-only or a full file system, in a mount namespace of the test's own:
// the shipped program reports that the hive cannot be written (code 2) and leaves it
// whole, and a settings-file write fails without a word and leaves the file as it was.
// A roomy file system set up the same way shows that the failures come from the fs.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "sys/text/profile.h"
#include "tests/stress/process_pool.h"
#include "tests/support/hive_file_text.h"
#include "tests/support/process.h"
#include "tests/support/registry_peek.h"
#include "tests/support/sandbox.h"
#include "tests/support/temp_dir.h"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using test::kInternetSettings;
using test::Store;

const std::string kProgram = std::string(KESTRUM_DIST_DIR) + "/Kestrum";
constexpr std::string_view kNamespaceMode = "--in-namespace";
constexpr std::string_view kWriteProfileMode = "--write-profile";
// The helper's exit code when the system gives it no mount namespace.
constexpr int kNoNamespace = 77;

// ---- Helper modes ------------------------------------------------------------------------------

// --write-profile <section> <key> <value> <path>: 0 when written, 1 when not.
int WriteProfile(char** args) { return sys::WriteProfileString(args[0], args[1], args[2], args[3]) ? 0 : 1; }

bool WriteText(const char* path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out.flush());
}

// A mount namespace of our own whose mounts stay invisible outside; without privileges
// through a user namespace that maps us to its root.
bool EnterMountNamespace() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWNS) != 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    if (!WriteText("/proc/self/setgroups", "deny") || !WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return false;
    }
  }
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// The flags a bind mount must keep when remounted inside a user namespace.
unsigned long LockedFlags(const fs::path& path) {
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) return 0;
  unsigned long flags = 0;
  if (info.f_flag & ST_NOSUID) flags |= MS_NOSUID;
  if (info.f_flag & ST_NODEV) flags |= MS_NODEV;
  if (info.f_flag & ST_NOEXEC) flags |= MS_NOEXEC;
  if (info.f_flag & ST_NOATIME) flags |= MS_NOATIME;
  if (info.f_flag & ST_NODIRATIME) flags |= MS_NODIRATIME;
  if (info.f_flag & ST_RELATIME) flags |= MS_RELATIME;
  return flags;
}

// Replaces the folder by a tmpfs of that size holding the same files.
bool MountTmpfs(const fs::path& folder, const fs::path& staging, const std::string& size) {
  std::error_code error;
  fs::copy(folder, staging, fs::copy_options::recursive, error);
  if (error) return false;
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) return false;
  fs::copy(staging, folder, fs::copy_options::recursive, error);
  fs::remove_all(staging, error);
  fs::create_directories(staging, error);
  return !error;
}

// Fills the file system of the folder to the last byte.
void Fill(const fs::path& folder) {
  const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const std::string block(4096, 'f');
  while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
  }
  while (fd >= 0 && ::write(fd, block.data(), 1) > 0) {
  }
  ::close(fd);
}

// --in-namespace <roomy|read-only|full> <folder> <out> <program> <args...>: runs the
// program with the folder mounted as said, then copies the folder's files to out.
// Exits as the program did.
int RunInNamespace(const std::string& mode, const fs::path& folder, const fs::path& out, char** argv) {
  const fs::path cwd = fs::current_path();
  if (!EnterMountNamespace()) {
    std::fprintf(stderr, "no mount namespace: %s\n", std::strerror(errno));
    return kNoNamespace;
  }
  bool mounted = false;
  if (mode == "read-only") {
    mounted = ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0 &&
              ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | LockedFlags(folder),
                      nullptr) == 0;
  } else {
    mounted = MountTmpfs(folder, out, mode == "full" ? "256k" : "64m");
    if (mode == "full") Fill(folder);
  }
  if (!mounted) {
    std::fprintf(stderr, "cannot mount %s: %s\n", folder.c_str(), std::strerror(errno));
    return kNoNamespace;
  }
  // The working directory still lies on the file system below the new mount.
  if (::chdir(cwd.c_str()) != 0) return 125;

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execv(argv[0], argv);
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return 125;
  std::error_code error;
  fs::remove(folder / "filler", error);
  fs::copy(folder, out, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
  if (error) {
    std::fprintf(stderr, "cannot copy the result: %s\n", error.message().c_str());
    return 125;
  }
  return test::ExitCodeOf(status);
}

// ---- Tests ---------------------------------------------------------------------------------------

const std::string kHive = test::HiveFileText().Key(kInternetSettings, "\"EnableAutodial\"=hex:00,00,00,00\n");
constexpr const char* kSettings = "[MODEM_PROXY]\nHTTP=modem:8080\nProxyUse=1\n";

// The sandbox's whole folder is the file system under test; what it held after a run is
// copied to out_, at the same places.
class FileSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_.Write(Store::kHive, kHive);
    sandbox_.Write(Store::kSettings, kSettings);
    fs::create_directories(folder_ / "empty");
  }

  // Runs the command inside the namespace, in the sandbox's work folder (or "empty").
  test::ProcessResult Run(const std::string& mode, std::vector<std::string> command,
                          const std::string& where = "work") {
    fs::remove_all(out_.path());
    fs::create_directories(out_.path());
    std::vector<std::string> argv{test::SelfPath(), std::string(kNamespaceMode), mode, folder_, out_.path()};
    argv.insert(argv.end(), command.begin(), command.end());
    return sandbox_.Run(argv, folder_ / where);
  }

  // Where a file of the sandbox is in the copy of the last run's result.
  fs::path Out(const fs::path& path) const { return out_ / path.lexically_relative(folder_).string(); }

  std::vector<std::string> TemporaryFiles() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(out_.path())) {
      if (entry.path().filename().string().find(".tmp.") != std::string::npos) found.push_back(entry.path());
    }
    return found;
  }

  test::Sandbox sandbox_;
  fs::path folder_ = sandbox_.root();
  test::TempDir out_;
};

TEST_F(FileSystem, FailedWritesAreReportedByTheHiveAndLeaveBothFilesWhole) {
  const std::vector<std::string> write_settings = {test::SelfPath(), std::string(kWriteProfileMode), "MODEM_PROXY",
                                                   "HTTP", "other:1", "Kestrum.ini"};
  const std::vector<std::string> create_settings = {test::SelfPath(), std::string(kWriteProfileMode), "New", "k",
                                                    "v", "Kestrum.ini"};
  for (const std::string mode : {"roomy", "read-only", "full"}) {
    SCOPED_TRACE(mode);
    const bool roomy = mode == "roomy";
    sys::HiveFile hive(Out(sandbox_.Path(Store::kHive)));

    auto r = Run(mode, {kProgram, "-modem"});
    if (r.exit_code == kNoNamespace) GTEST_SKIP() << r.err;
    if (roomy) {
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(test::PeekMode(hive), 1);
    } else {
      EXPECT_EQ(r.exit_code, 2);
      EXPECT_EQ(r.err, "Kestrum: Kestrum: 'ProxyServer' の設定に失敗しました\n");
      EXPECT_EQ(test::ReadFile(Out(sandbox_.Path(Store::kHive))), kHive);
    }
    EXPECT_EQ(test::ReadFile(Out(sandbox_.Path(Store::kSettings))), kSettings);
    EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});

    r = Run(mode, write_settings);
    EXPECT_EQ(r.exit_code, roomy ? 0 : 1);
    EXPECT_EQ(r.out + r.err, "") << "the failure is silent";
    EXPECT_EQ(test::ReadFile(Out(sandbox_.Path(Store::kSettings))),
              roomy ? "[MODEM_PROXY]\nHTTP=other:1\nProxyUse=1\n" : kSettings);
    EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});

    r = Run(mode, create_settings, "empty");
    EXPECT_EQ(r.exit_code, roomy ? 0 : 1);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(fs::exists(Out(folder_ / "empty/Kestrum.ini")), roomy) << "a file that could not be written is not left";
    EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
  }
  EXPECT_EQ(sandbox_.Text(Store::kHive), kHive) << "the namespace leaked";
}

}  // namespace
}  // namespace kestrum

int main(int argc, char** argv) {
  if (argc >= 6 && std::string_view(argv[1]) == kestrum::kNamespaceMode) {
    return kestrum::RunInNamespace(argv[2], argv[3], argv[4], argv + 5);
  }
  if (argc == 6 && std::string_view(argv[1]) == kestrum::kWriteProfileMode) return kestrum::WriteProfile(argv + 2);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
