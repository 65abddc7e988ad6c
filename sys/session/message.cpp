#include "sys/session/message.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "sys/session/display.h"
#include "sys/modules/gui_module.h"

namespace kestrum::sys {

namespace {

// Line breaks would split the message over several lines of a log.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

// The box is shown by a child process: the GUI toolkit aborts the process when it
// cannot open the display (a stale DISPLAY over ssh, a refused X authorisation),
// and the command line must still deliver its message and its exit code. The
// child's own diagnostics are dropped so that standard error only ever carries
// the one fallback line.
bool ShowBox(const std::string& caption, const std::string& text, MessageIcon icon) {
  if (!HasDisplay()) return false;
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) dup2(null, STDERR_FILENO);
    const GuiModule* module = LoadModule<GuiModule>();
    _exit(module != nullptr && module->show_message(caption.c_str(), text.c_str(), static_cast<int>(icon)) == 0 ? 0 : 1);
  }
  int status = 0;
  pid_t waited = 0;
  while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  return waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

void WriteMessageLine(const std::string& program, const std::string& caption, const std::string& text) {
  const std::string line = program + ": " + OneLine(caption) + ": " + OneLine(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void DesktopMessagePresenter::Show(const std::string& caption, const std::string& text, MessageIcon icon) {
  if (!ShowBox(caption, text, icon)) WriteMessageLine("Kestrum", caption, text);
}

}  // namespace kestrum::sys
