/*
 * Runs python3-dbusmock's notification daemon template on a private session bus and reads back the
 * notifications it was asked to show. The constructor starts the bus, starts the mock with its
 * output in the bus log, and waits for org.freedesktop.Notifications to be owned. Shown asks the
 * mock for its recorded Notify calls and parses gdbus's printed reply.
 */
#include "tests/support/mock_notifications.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <stdexcept>
#include <thread>

#include "tests/support/private_bus.h"
#include "tests/support/process.h"

namespace kestrum::test {

namespace {

// The text of the single-quoted string starting at or after from; at is left past it.
std::string QuotedAt(const std::string& text, std::size_t& at) {
  // at is both where the search starts and, on return, where the next search should start.
  const std::size_t open = text.find('\'', at);
  if (open == std::string::npos) {
    at = std::string::npos;
    return {};
  }
  const std::size_t close = text.find('\'', open + 1);
  // at moves just past the closing quote, so the next call reads the following string. With no
  // closing quote at becomes npos, which stops the loop in Shown.
  at = close == std::string::npos ? std::string::npos : close + 1;
  return text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
}

}  // namespace

MockNotifications::MockNotifications() {
  // true makes this a session-type bus, matching the DBUS_SESSION_BUS_ADDRESS given to the mock
  // and to gdbus.
  daemon_ = StartPrivateBus(dir_.path(), true, address_);
  const int log = open((dir_ / "bus.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  const std::map<std::string, std::string> env = {{"PATH", "/usr/bin:/bin"}, {"DBUS_SESSION_BUS_ADDRESS", address_}};
  mock_ = StartProcess({"/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon"}, env, dir_.path(),
                       log, log);
  if (log >= 0) close(log);
  // Waits for up to 20 seconds until the mock owns the notifications name before any test sends to
  // it.
  RunProcess({"/usr/bin/gdbus", "wait", "--session", "--timeout", "20", "org.freedesktop.Notifications"}, env,
             dir_.path());
}

MockNotifications::~MockNotifications() {
  StopProcess(mock_);
  StopProcess(daemon_);
}

std::vector<Notification> MockNotifications::Shown() {
  const ProcessResult result = RunProcess(
      {"/usr/bin/gdbus", "call", "--session", "-d", "org.freedesktop.Notifications", "-o",
       "/org/freedesktop/Notifications", "-m", "org.freedesktop.DBus.Mock.GetMethodCalls", "Notify"},
      {{"PATH", "/usr/bin:/bin"}, {"DBUS_SESSION_BUS_ADDRESS", address_}, {"LANG", "C.UTF-8"}}, dir_.path());
  if (result.exit_code != 0) throw std::runtime_error("gdbus call failed: " + result.err);
  // ([(uint64 t, [<'app'>, <uint32 0>, <'icon'>, <'summary'>, <'body'>, …]), (t, [<'app'>, …]), …],)
  std::vector<Notification> shown;
  // Each call's argument list starts with "[<'" right before the application name. The replaces-id
  // is an unquoted uint32, so the next three quoted strings are icon, summary and body. The next
  // search begins after the body.
  for (std::size_t at = result.out.find("[<'"); at != std::string::npos; at = result.out.find("[<'", at)) {
    QuotedAt(result.out, at);  // the application
    QuotedAt(result.out, at);  // the icon
    Notification n;
    n.summary = QuotedAt(result.out, at);
    n.body = QuotedAt(result.out, at);
    shown.push_back(n);
    // A string that never closed leaves at as npos, and the loop ends here instead of searching
    // from npos.
    if (at == std::string::npos) break;
  }
  return shown;
}

}  // namespace kestrum::test
