// The small platform services: network stack, machine identity, working
// directory and the command line's messages.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "sys/modules/gui_module.h"
#include "sys/session/machine_info.h"
#include "sys/session/message.h"
#include "sys/net/network.h"
#include "sys/files/working_directory.h"
#include "tests/support/temp_dir.h"

namespace kestrum::sys {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Started again as a copy beside a stand-in GUI module, the program shows one
// message and ends before any test runs.
const bool kMessageChild = [] {
  // Runs during static initialisation, before main and gtest. Only a run started with
  // KESTRUM_TEST_MESSAGE_ICON set, as DisplayUsesTheModuleBesideTheProgram does, shows one message
  // with that icon number and leaves with status 0.
  const char* icon = std::getenv("KESTRUM_TEST_MESSAGE_ICON");
  if (icon == nullptr) return false;
  DesktopMessagePresenter().Show("Caption", "Text", static_cast<MessageIcon>(std::atoi(icon)));
  _exit(0);
}();


// Sets or removes an environment variable for one scope.
class ScopedEnv {
 public:
  // Remembers the earlier value, if any; a null value unsets the variable for the scope.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value == nullptr) unsetenv(name);
    else setenv(name, value, 1);
  }
  ~ScopedEnv() {
    // Restores the earlier value, or unsets it if there was none; nested objects unwind in
    // reverse, so the outer one restores the original.
    if (old_) setenv(name_.c_str(), old_->c_str(), 1);
    else unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Changes the current directory for one scope.
class ScopedCwd {
 public:
  explicit ScopedCwd(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~ScopedCwd() { fs::current_path(old_); }
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  fs::path old_;
};

// Collects the command's whole standard output and drops trailing newlines; gives an empty string
// when popen fails.
std::string CommandOutput(const char* command) {
  std::string output;
  if (FILE* pipe = popen(command, "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    pclose(pipe);
  }
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

TEST(PosixNetworkStackTest, SocketsAndHostName) {
  PosixNetworkStack stack;
  ASSERT_TRUE(stack.Startup());
  EXPECT_TRUE(stack.CanOpenTcpSocket());
  const std::string name = stack.HostName();
  utsname uts{};
  ASSERT_EQ(uname(&uts), 0);
  EXPECT_FALSE(name.empty());
  EXPECT_LE(name.size(), 63u);
  EXPECT_EQ(name, std::string(uts.nodename).substr(0, 63));
  stack.Cleanup();
}

TEST(LinuxMachineInfoTest, UserNameIsTheEffectiveUser) {
  // id -un prints the effective user's name; empty output means the command failed, which ends the
  // test.
  const std::string expected = CommandOutput("id -un");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(LinuxMachineInfo().UserName(), expected);
}

TEST(LinuxMachineInfoTest, AdapterAddressIsTheFirstRealInterface) {
  // The same answer, found through sysfs: lowest index, not loopback, address not all zeros.
  std::optional<std::pair<int, std::string>> first;
  // Type 772 is the kernel's loopback hardware type, and substr keeps the 17 characters of
  // "xx:xx:xx:xx:xx:xx" without the newline.
  for (const auto& entry : fs::directory_iterator("/sys/class/net")) {
    const std::string type = ReadFile(entry.path() / "type");
    const std::string address = ReadFile(entry.path() / "address").substr(0, 17);
    const int index = std::stoi(ReadFile(entry.path() / "ifindex"));
    if (std::stoi(type) == 772 || address.size() < 17 || address == "00:00:00:00:00:00") continue;
    // Among the interfaces left, the lowest index wins.
    if (!first || index < first->first) first.emplace(index, address);
  }
  const std::optional<std::array<std::uint8_t, 6>> address = LinuxMachineInfo().AdapterAddress();
  // With no such interface, AdapterAddress must give nothing.
  if (!first) {
    EXPECT_FALSE(address.has_value());
    return;
  }
  ASSERT_TRUE(address.has_value());
  // 17 characters plus the terminator, printed in lower-case hex as sysfs writes it.
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", (*address)[0], (*address)[1], (*address)[2],
                (*address)[3], (*address)[4], (*address)[5]);
  EXPECT_EQ(text, first->second);
}

TEST(ProcessWorkingDirectoryTest, FollowsTheProcess) {
  TempDir dir;
  // canonical resolves links in the temporary path, because the working directory is reported
  // without them.
  const fs::path real = fs::canonical(dir.path());
  fs::path deep = real;
  // Thirty levels of 25 characters plus separators add 780 characters to the path.
  for (int i = 0; i < 30; ++i) deep /= "a-rather-long-folder-name";  // longer than a first guess of buffer
  fs::create_directories(deep);
  ProcessWorkingDirectory cwd;
  {
    ScopedCwd in(real);
    EXPECT_EQ(cwd.Get(), real.string());
  }
  {
    ScopedCwd in(deep);
    EXPECT_EQ(cwd.Get(), deep.string());
  }
  {
    ScopedCwd in("/");
    EXPECT_EQ(cwd.Get(), "/");
  }
  {
    fs::create_directory(real / "gone");
    ScopedCwd in(real / "gone");
    // Removing the folder while inside it leaves the process with no path to name it by.
    fs::remove(real / "gone");
    EXPECT_EQ(cwd.Get(), ".") << "a removed folder is still reachable as \".\"";
  }
}

std::string ShowCapturingStderr(const std::string& caption, const std::string& text) {
  testing::internal::CaptureStderr();
  DesktopMessagePresenter().Show(caption, text, MessageIcon::kError);
  return testing::internal::GetCapturedStderr();
}

TEST(DesktopMessagePresenterTest, WithoutDisplayOneLineOnStandardError) {
  ScopedEnv display("DISPLAY", nullptr);
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  // With neither display set, the message is one line: "Kestrum: ", the caption, ": ", the text.
  EXPECT_EQ(ShowCapturingStderr("Kestrum", "LAN mode"), "Kestrum: Kestrum: LAN mode\n");
  // Each CR and LF becomes a space, so "\r\n" gives two spaces and the final "\n" a trailing one.
  EXPECT_EQ(ShowCapturingStderr("Kes\ntrum", "first line\r\nsecond line\n"),
            "Kestrum: Kes trum: first line  second line \n");
  EXPECT_EQ(ShowCapturingStderr("接続", "ﾀﾞｲｱﾙｱｯﾌﾟ"), "Kestrum: 接続: ﾀﾞｲｱﾙｱｯﾌﾟ\n");
  EXPECT_EQ(ShowCapturingStderr("", ""), "Kestrum: : \n");
  // Display names that are set but empty count as no display.
  ScopedEnv empty_display("DISPLAY", "");
  ScopedEnv empty_wayland("WAYLAND_DISPLAY", "");
  EXPECT_EQ(ShowCapturingStderr("Kestrum", "empty display names"), "Kestrum: Kestrum: empty display names\n");
}

TEST(DesktopMessagePresenterTest, DisplayWithoutModuleFallsBackToStandardError) {
  ASSERT_FALSE(fs::exists(fs::read_symlink("/proc/self/exe").parent_path() / "libkestrum-gui.so"));
  ScopedEnv display("DISPLAY", ":97");
  EXPECT_EQ(LoadModule<GuiModule>(), nullptr);
  EXPECT_EQ(ShowCapturingStderr("Kestrum", "no module"), "Kestrum: Kestrum: no module\n");
}

// C source that the test compiles into libkestrum-gui.so. It appends "caption|text|icon" to the
// file named by STAND_IN_LOG, writes a line to stderr, then aborts or returns the number in
// STAND_IN_RESULT; none of the expected stderr outputs contains that line.
constexpr const char* kStandInModule = R"(
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
__attribute__((visibility("default"))) int kestrum_show_message(const char* caption, const char* text, int icon) {
  FILE* log = fopen(getenv("STAND_IN_LOG"), "a");
  fprintf(log, "%s|%s|%d\n", caption, text, icon);
  fclose(log);
  fputs("toolkit chatter\n", stderr);
  /* What the toolkit does when it cannot open the display. */
  if (strcmp(getenv("STAND_IN_RESULT"), "abort") == 0) abort();
  return atoi(getenv("STAND_IN_RESULT"));
}
/* The module's other entry point: a module is loaded only with all of them. */
__attribute__((visibility("default"))) int kestrum_run_windowed(const void* platform) { return platform ? 1 : 2; }
)";

// One run of the copied program. A null display name is unset in the child, module_result is the
// module's reply, expected_log is what the module should record ("" when never called), and
// expected_stderr is the program's fallback output.
struct ModuleCase {
  std::string what;
  const char* display;
  const char* wayland;
  MessageIcon icon;
  std::string module_result;
  std::string expected_log;
  std::string expected_stderr;
};

TEST(DesktopMessagePresenterTest, DisplayUsesTheModuleBesideTheProgram) {
  // The program finds the module beside itself, so a copy of this test program is
  // run beside a stand-in module that records its calls.
  TempDir dir;
  WriteFile(dir / "module.c", kStandInModule);
  const std::string compile =
      "cc -shared -fPIC -o '" + (dir / "libkestrum-gui.so").string() + "' '" + (dir / "module.c").string() + "'";
  if (std::system(compile.c_str()) != 0) GTEST_SKIP() << "no C compiler to build the stand-in module";
  const fs::path program = dir / "program";
  // Copying the running binary puts a program beside the module, where it looks for it.
  fs::copy_file(fs::read_symlink("/proc/self/exe"), program);

  // The logs show the icon numbers the module receives: kError 0, kWarning 1, kInformation 2. A
  // nonzero reply or an abort inside the module brings the stderr fallback, and empty display
  // names skip the module altogether.
  const std::vector<ModuleCase> cases = {
      {"X11 display, error", ":97", nullptr, MessageIcon::kError, "0", "Caption|Text|0\n", ""},
      {"Wayland only, warning", nullptr, "wayland-97", MessageIcon::kWarning, "0", "Caption|Text|1\n", ""},
      {"both, information", ":97", "wayland-97", MessageIcon::kInformation, "0", "Caption|Text|2\n", ""},
      {"the module fails", ":97", nullptr, MessageIcon::kError, "1", "Caption|Text|0\n",
       "Kestrum: Caption: Text\n"},
      {"the toolkit aborts", ":97", nullptr, MessageIcon::kWarning, "abort", "Caption|Text|1\n",
       "Kestrum: Caption: Text\n"},
      {"display names empty", "", "", MessageIcon::kError, "0", "", "Kestrum: Caption: Text\n"},
  };
  for (const ModuleCase& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path log = dir / "calls.log";
    const fs::path err = dir / "stderr.txt";
    // Each case starts without a log, so a case that never calls the module reads "".
    fs::remove(log);
    const pid_t pid = fork();
    if (pid == 0) {
      if (c.display) setenv("DISPLAY", c.display, 1);
      else unsetenv("DISPLAY");
      if (c.wayland) setenv("WAYLAND_DISPLAY", c.wayland, 1);
      else unsetenv("WAYLAND_DISPLAY");
      setenv("STAND_IN_LOG", log.c_str(), 1);
      setenv("STAND_IN_RESULT", c.module_result.c_str(), 1);
      // The copy sees this variable and runs kMessageChild's message instead of the tests.
      setenv("KESTRUM_TEST_MESSAGE_ICON", std::to_string(static_cast<int>(c.icon)).c_str(), 1);
      const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(100);
      // exec returns only on failure; 101 marks that failure and 100 a failed redirect.
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(101);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // Status 0 is expected even when the module aborts, so the abort must not end the program.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(fs::exists(log) ? ReadFile(log) : "", c.expected_log);
    EXPECT_EQ(ReadFile(err), c.expected_stderr);
  }
}

}  // namespace
}  // namespace kestrum::sys
