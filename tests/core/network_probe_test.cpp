/*
 * Checks ProbeNetworkPresence over a scripted network stack, where the answer comes from resolving
 * the machine's host name. An address, loopback included, gives 0 and fills the buffers; no
 * address gives -3, missing TCP gives -2, and a failed startup gives -1.
 */
#include "core/network_probe.h"

#include <gtest/gtest.h>

#include "tests/support/fakes.h"

namespace kestrum::core {
namespace {

TEST(ProbeNetworkPresence, ResultCodesAndBuffers) {
  using Address = std::optional<std::array<std::uint8_t, 4>>;
  struct Case {
    const char* name;
    bool startup;
    bool tcp;
    Address address;
    int expected;
    const char* host;
    const char* ip;
    int cleanups;
  } cases[] = {
      {"address found", true, true, Address{{10, 1, 2, 3}}, 0, "notebook", "10.1.2.3", 1},
      {"loopback counts", true, true, Address{{127, 0, 0, 1}}, 0, "notebook", "127.0.0.1", 1},
      {"no address", true, true, std::nullopt, -3, "notebook", "untouched", 1},
      {"no tcp", true, false, Address{{10, 1, 2, 3}}, -2, "untouched", "untouched", 1},
      {"no socket layer", false, true, Address{{10, 1, 2, 3}}, -1, "untouched", "untouched", 0},
  };
  // cleanups counts teardown calls: one whenever startup succeeded, none when it failed.
  for (const auto& c : cases) {
    test::ScriptedNetworkStack net;
    net.startup = c.startup;
    net.tcp = c.tcp;
    net.address = c.address;
    std::string host = "untouched";
    std::string ip = "untouched";
    EXPECT_EQ(ProbeNetworkPresence(net, host, ip), c.expected) << c.name;
    EXPECT_EQ(host, c.host) << c.name;
    EXPECT_EQ(ip, c.ip) << c.name;
    EXPECT_EQ(net.cleanups, c.cleanups) << c.name;
  }
}

// The name is cut to 63 bytes before it is resolved, and that cut name is the one looked up.
TEST(ProbeNetworkPresence, HostNameIsAtMost63Bytes) {
  test::ScriptedNetworkStack net;
  net.host_name = std::string(80, 'n');
  std::string host, ip;
  EXPECT_EQ(ProbeNetworkPresence(net, host, ip), 0);
  EXPECT_EQ(host, std::string(63, 'n'));
  EXPECT_EQ(net.resolved, std::vector<std::string>{host});
}

// An empty host name is not resolved at all. The host buffer is cleared while the address buffer
// keeps its old text.
TEST(ProbeNetworkPresence, UnreadableHostNameFindsNoAddress) {
  test::ScriptedNetworkStack net;
  net.host_name = "";
  std::string host = "old", ip = "old";
  EXPECT_EQ(ProbeNetworkPresence(net, host, ip), -3);
  EXPECT_EQ(host, "");
  EXPECT_EQ(ip, "old");
  EXPECT_TRUE(net.resolved.empty());
}

}  // namespace
}  // namespace kestrum::core
