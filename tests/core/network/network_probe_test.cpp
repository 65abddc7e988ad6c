/*
 * Checks ProbeNetworkPresence given the platform and a reading from ReadNetwork. It returns 0 on a
 * LAN, -3 when the reading is not LAN, -2 without TCP, and -1 when the socket layer does not
 * start, filling the host and address buffers as far as it gets. The host name is only reported,
 * and each started socket layer is cleaned up once.
 */
#include "core/network/network_probe.h"

#include <gtest/gtest.h>

#include "tests/support/fakes.h"

namespace kestrum::core {
namespace {

TEST(ProbeNetworkPresence, ResultCodesAndBuffers) {
  using Address = std::optional<std::array<std::uint8_t, 4>>;
  using Route = std::optional<sys::RouteLink>;
  const Route wired = sys::RouteLink{"eth0", true, false, false, false};
  const Route ppp = sys::RouteLink{"ppp0", true, false, true, false};
  struct Case {
    const char* name;
    bool startup;
    bool tcp;
    Address address;
    Route route;
    int expected;
    const char* host;
    const char* ip;
    int cleanups;
  } cases[] = {
      {"on a LAN", true, true, Address{{10, 1, 2, 3}}, wired, 0, "notebook", "10.1.2.3", 1},
      {"on a modem, with its address", true, true, Address{{10, 64, 0, 9}}, ppp, -3, "notebook", "10.64.0.9", 1},
      {"only loopback", true, true, std::nullopt, std::nullopt, -3, "notebook", "untouched", 1},
      {"no tcp", true, false, Address{{10, 1, 2, 3}}, wired, -2, "untouched", "untouched", 1},
      {"no socket layer", false, true, Address{{10, 1, 2, 3}}, wired, -1, "untouched", "untouched", 0},
  };
  // With startup false no cleanup is counted, and with TCP missing neither buffer is touched. An
  // address is still copied when the route is a modem's.
  for (const auto& c : cases) {
    test::CoreFixture m;
    m.network.startup = c.startup;
    m.network.tcp = c.tcp;
    m.network.address = c.address;
    m.network.route = c.route;
    std::string host = "untouched";
    std::string ip = "untouched";
    EXPECT_EQ(ProbeNetworkPresence(m.platform, ReadNetwork(m.platform), host, ip), c.expected) << c.name;
    EXPECT_EQ(host, c.host) << c.name;
    EXPECT_EQ(ip, c.ip) << c.name;
    EXPECT_EQ(m.network.cleanups, c.cleanups) << c.name;
  }
}

// An 80-byte host name is cut to 63 bytes. With no route the answer stays -3 even though the name
// resolves, and an empty name does not stop a LAN answer of 0.
TEST(ProbeNetworkPresence, TheHostNameOnlyShowsNeverDecides) {
  test::CoreFixture m;
  m.network.host_name = std::string(80, 'n');
  m.network.route.reset();
  std::string host, ip;
  EXPECT_EQ(ProbeNetworkPresence(m.platform, ReadNetwork(m.platform), host, ip), -3) << "a name that resolves is no network";
  EXPECT_EQ(host, std::string(63, 'n'));

  m.network.host_name = "";
  m.network.route = sys::RouteLink{"eth0", true, false, false, false};
  host = "old";
  EXPECT_EQ(ProbeNetworkPresence(m.platform, ReadNetwork(m.platform), host, ip), 0) << "nor does an unreadable one hide a LAN";
  EXPECT_EQ(host, "");
}

}  // namespace
}  // namespace kestrum::core
