#pragma once
// A private D-Bus daemon used as the session bus, with python3-dbusmock's notification
// daemon template on it. Both processes end with the object.

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kestrum::test {

struct Notification {
  std::string summary;
  std::string body;
};

class MockNotifications {
 public:
  MockNotifications();
  ~MockNotifications();
  MockNotifications(const MockNotifications&) = delete;
  MockNotifications& operator=(const MockNotifications&) = delete;

  // The bus address, for DBUS_SESSION_BUS_ADDRESS.
  const std::string& address() const { return address_; }
  // Every notification shown so far, in order.
  std::vector<Notification> Shown();

 private:
  TempDir dir_;
  std::string address_;
  pid_t daemon_ = -1;
  pid_t mock_ = -1;
};

}  // namespace kestrum::test
