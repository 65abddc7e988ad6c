/*
 * Starts a dbus-daemon on a Unix socket inside a test's folder and stops the processes tests
 * start. StartPrivateBus writes a configuration that lets any client own names and eavesdrop. It
 * then runs the daemon in the foreground and waits for the socket file to appear before returning
 * the daemon's pid.
 */
#include "tests/support/private_bus.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace kestrum::test {

pid_t StartPrivateBus(const std::filesystem::path& folder, bool session_type, std::string& address) {
  const std::string socket = (folder / "bus_socket").string();
  address = "unix:path=" + socket;
  // Without session_type the configuration names no bus type; the listen address is the same
  // string handed back to clients.
  WriteFile(folder / "bus.conf",
            std::string("<busconfig>") + (session_type ? "<type>session</type>" : "") + "<listen>" + address +
                "</listen><auth>EXTERNAL</auth>"
                "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
                "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/></policy></busconfig>\n");
  const int log = open((folder / "bus.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  const pid_t daemon = StartProcess({"/usr/bin/dbus-daemon", "--config-file=" + (folder / "bus.conf").string(),
                                     "--nofork"},
                                    {{"PATH", "/usr/bin:/bin"}}, folder, log, log);
  if (log >= 0) close(log);
  // Polls every 10 ms, at most 500 times (about 5 seconds), for the socket to appear. The pid is
  // returned whether or not it did.
  for (int i = 0; i < 500 && access(socket.c_str(), F_OK) != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return daemon;
}

void StopProcess(pid_t& pid) {
  // A pid of 0 or below means nothing to stop, so a second call or a never-started process is a
  // no-op. waitpid then reaps the child after SIGTERM.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  pid = -1;
}

}  // namespace kestrum::test
