/*
 * Checks the file-writing helpers from outside, through file modes, folder listings and inotify.
 * TemporaryWatcher runs a thread that records the mode of every name containing ".tmp." as it is
 * created, while a Registry over a HiveFile and WriteProfileString save large files under umask 0.
 * Other tests check three things: that CopyFileOver and WriteDesktopEntry apply the umask, that
 * ReplaceFile writes through links and keeps the old file when its writer throws, and which
 * "<target>.tmp.<suffix>" names RemoveLeftovers and RemoveEndedWritersLeftovers delete.
 */
#include "sys/files/file_io.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "sys/shell/desktop_entry.h"
#include "sys/files/file_copy.h"
#include "store/hive_file.h"
#include "store/hive_text.h"
#include "sys/text/profile.h"
#include "store/registry.h"
#include "tests/support/hive_file_text.h"
#include "tests/support/temp_dir.h"

namespace kestrum::sys {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Permission and special bits only; a failed stat, such as a temporary already renamed away, reads
// as 0.
mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Sets the umask for the life of the object.
class Umask {
 public:
  // umask hands back the previous mask, which the destructor puts back.
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

// Watches a folder and records the permission bits of every temporary file the moment it
// appears: what another user could open it with.
class TemporaryWatcher {
 public:
  explicit TemporaryWatcher(const fs::path& folder) : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)), folder_(folder) {
    ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE);
    thread_ = std::thread([this] { Watch(); });
  }
  ~TemporaryWatcher() {
    // Joins the thread before the descriptor is closed, so Watch never reads a closed one; after
    // an earlier Modes call the join is skipped.
    Modes();
    ::close(fd_);
  }
  // Ends the watch and hands over the modes seen.
  std::vector<mode_t> Modes() {
    // stop_ is atomic because Watch polls it on the other thread; modes_ is only handed over after
    // the join.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return modes_;
  }

 private:
  void Watch() {
    alignas(inotify_event) char buffer[4096];
    while (!stop_) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      // With nothing queued, the nonblocking read fails and the loop tries again at once.
      if (got <= 0) continue;  // spins briefly: the saves under watch are short
      // One read can hold several events, each a header followed by len bytes of nul-padded name,
      // so at steps by the header size plus len.
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        const std::string name = event->len > 0 ? event->name : "";
        if (name.find(".tmp.") != std::string::npos) modes_.push_back(ModeOf(folder_ / name));
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  int fd_;
  fs::path folder_;
  std::atomic<bool> stop_ = false;
  std::vector<mode_t> modes_;
  std::thread thread_;
};

// With umask 0 nothing narrows the mode a saver asks for, so any extra bits on a temporary show up
// in the watcher.
TEST(FileIo, TemporaryFilesNeverAllowMoreThanTheFinalFile) {
  const Umask open_to_all(0);
  TempDir dir;
  const fs::path hive_path = dir / "HKEY_CURRENT_USER.reg";
  const fs::path settings = dir / "Kestrum.ini";
  // Big enough that writing the temporary file takes a while.
  std::string text = test::kHiveHeader + test::SectionLine("K");
  for (int i = 0; i < 50000; ++i) text += "\"v" + std::to_string(i) + "\"=\"private data\"\n";
  WriteFile(hive_path, text);
  // 2 << 20 is 2097152 characters, about 2 MiB for a single setting.
  WriteFile(settings, "[S]\nsecret=" + std::string(2 << 20, 's') + "\n");
  fs::permissions(hive_path, fs::perms(0600));
  fs::permissions(settings, fs::perms(0600));

  std::vector<mode_t> modes;
  // Five rounds, each with a new watcher, give several chances to see the short-lived temporaries.
  for (int round = 0; round < 5; ++round) {
    TemporaryWatcher watcher(dir.path());
    HiveFile hive(hive_path);
    Registry reg(hive);
    ASSERT_TRUE(reg.OpenKey("K"));
    reg.WriteString("round", std::to_string(round));
    reg.CloseKey();
    ASSERT_TRUE(WriteProfileString("S", "round", std::to_string(round), settings.string()));
    const auto seen = watcher.Modes();
    modes.insert(modes.end(), seen.begin(), seen.end());
  }
  ASSERT_FALSE(modes.empty()) << "no temporary file seen";
  // Only owner read and write may be set: 0600 leaves 0, while 0644 leaves 044 and fails; std::oct
  // prints the mode in octal.
  for (const mode_t mode : modes) EXPECT_EQ(mode & ~mode_t{0600}, 0u) << std::oct << mode;
  EXPECT_EQ(ModeOf(hive_path), 0600u);
  EXPECT_EQ(ModeOf(settings), 0600u);
}

TEST(FileIo, NewFilesHonourTheUmaskAndKeepTheirExecutableBits) {
  TempDir dir;
  WriteFile(dir / "program", "#!/bin/sh\n");
  fs::permissions(dir / "program", fs::perms(0755));
  WriteFile(dir / "readme", "text");
  fs::permissions(dir / "readme", fs::perms(0644));
  DesktopEntry entry;
  entry.name = "Kestrum";
  entry.exec = {"/opt/Kestrum"};
  struct Case {
    mode_t umask, program, readme, desktop;
  };
  // Each expected mode is the source mode with the umask's bits cleared: 0755 under 027 is 0750,
  // and 0644 under 077 is 0600. The desktop entry expects the same mode as the program.
  for (const Case& c : {Case{022, 0755, 0644, 0755}, Case{077, 0700, 0600, 0700}, Case{027, 0750, 0640, 0750}}) {
    // The umask prints in decimal, so 022 shows as 18.
    SCOPED_TRACE(std::to_string(c.umask));
    const Umask mask(c.umask);
    std::string reason;
    // A fresh out folder makes every first copy a new file.
    fs::remove_all(dir / "out");
    fs::create_directory(dir / "out");
    ASSERT_TRUE(CopyFileOver(dir / "program", dir / "out/program", reason)) << reason;
    ASSERT_TRUE(CopyFileOver(dir / "readme", dir / "out/readme", reason)) << reason;
    ASSERT_TRUE(WriteDesktopEntry(dir / "out/k.desktop", entry));
    EXPECT_EQ(ModeOf(dir / "out/program"), c.program);
    EXPECT_EQ(ModeOf(dir / "out/readme"), c.readme);
    EXPECT_EQ(ModeOf(dir / "out/k.desktop"), c.desktop);
    // A copy over an older file gets the same, whatever the older one had.
    fs::permissions(dir / "out/readme", fs::perms(0666));
    ASSERT_TRUE(CopyFileOver(dir / "readme", dir / "out/readme", reason)) << reason;
    EXPECT_EQ(ModeOf(dir / "out/readme"), c.readme);
  }
}

TEST(FileIo, ReplacingKeepsLinksAndAFailureKeepsTheOldFile) {
  TempDir dir;
  WriteFile(dir / "real", "old");
  fs::create_symlink(dir / "real", dir / "link");
  // The mode and contents land on the file behind the link, and the link stays a link.
  ReplaceFile(ReplacementTarget(dir / "link"), FileMode::Exactly(0640), "new");
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(ReadFile(dir / "real"), "new");
  EXPECT_EQ(ModeOf(dir / "real"), 0640u);

  // A dangling link is replaced by the file.
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  ReplaceFile(ReplacementTarget(dir / "dangling"), FileMode::New(0666), "made");
  EXPECT_FALSE(fs::is_symlink(dir / "dangling"));
  EXPECT_EQ(ReadFile(dir / "dangling"), "made");

  // A writer that fails leaves the old file and no temporary one.
  EXPECT_THROW(ReplaceFile(dir / "real", FileMode::New(0666),
                           [](const ByteSink& sink) {
                             // The sink takes some data before the throw; the check below shows it
                             // never replaces "new".
                             sink("partial");
                             throw std::system_error(EIO, std::generic_category(), "stop");
                           }),
               std::system_error);
  EXPECT_EQ(ReadFile(dir / "real"), "new");
  // Reading: a missing file is nothing, a folder is an error.
  EXPECT_EQ(ReadRegularFile(dir / "missing"), std::nullopt);
  EXPECT_THROW(ReadRegularFile(dir.path()), std::system_error);

  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(dir.path())) names.push_back(item.path().filename());
  std::sort(names.begin(), names.end());
  // Only the three targets remain: the failed write left no temporary behind.
  EXPECT_EQ(names, (std::vector<std::string>{"dangling", "link", "real"}));
}

TEST(FileIo, LeftoversAreOnlyTheTargetsOwnTemporaryFiles) {
  TempDir dir;
  for (const char* name : {"f.tmp.12", "f.tmp.99999", "f.tmp.", "f.tmp.1x", "g.tmp.12", "f"}) WriteFile(dir / name, "");
  fs::create_directory(dir / "f.tmp.7");
  // f's regular temporaries with all-digit suffixes, f.tmp.12 and f.tmp.99999, go. The empty and
  // "1x" suffixes, the folder f.tmp.7 and g's file all stay.
  RemoveLeftovers(dir / "f");
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(dir.path())) names.push_back(item.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"f", "f.tmp.", "f.tmp.1x", "f.tmp.7", "g.tmp.12"}));
}

TEST(FileIo, WithoutALockOnlyEndedWritersLeftoversAreRemoved) {
  TempDir dir;
  // The child exits at once and is reaped, so its id belongs to a writer that has ended.
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  const std::string names[] = {
      "f.tmp." + std::to_string(ended),      // its writer is gone
      "f.tmp." + std::to_string(getpid()),   // this process writes it
      "f.tmp." + std::to_string(getppid()),  // a running writer
      "f.tmp.99999999999",                   // no process id
      "g.tmp." + std::to_string(ended),      // another file's
      "f",
  };
  for (const std::string& name : names) WriteFile(dir / name, "");
  // Only the reaped child's temporary goes. This process's, its parent's, an id larger than any
  // process id, and another target's file all stay.
  RemoveEndedWritersLeftovers(dir / "f");
  for (const std::string& name : names) EXPECT_EQ(fs::exists(dir / name), name != names[0]) << name;
}

}  // namespace
}  // namespace kestrum::sys
