/*
 * Feeds DefaultRouteInterface the text of /proc/net/route and /proc/net/ipv6_route and checks
 * which interface it names. Per the cases, only an up route to the default destination counts, the
 * lowest metric wins across both tables, and unreadable lines are passed over.
 */
#include "sys/net/default_route.h"

#include <gtest/gtest.h>

namespace kestrum::sys {
namespace {

// Heading line of the IPv4 table; the empty-tables case shows that it is not required.
constexpr const char* kHeading =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
// The kernel's own unreachable IPv6 default on loopback, present on every machine.
constexpr const char* kIpv6Reject =
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n";

// One IPv4 row in the kernel's tab-separated column order, with a fixed gateway and zeros in the
// unused columns.
std::string Ipv4(const std::string& iface, const std::string& destination, const std::string& flags,
                 const std::string& metric, const std::string& mask) {
  return iface + "\t" + destination + "\t0101A8C0\t" + flags + "\t0\t0\t" + metric + "\t" + mask + "\t0\t0\t0\n";
}

// An IPv6 default row, whose metric column is hexadecimal while the IPv4 one is decimal.
std::string Ipv6Default(const std::string& iface, const std::string& metric) {
  return "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
         "fe800000000000000000000000000001 " + metric + " 00000001 00000000 00000003 " + iface + "\n";
}

TEST(DefaultRouteInterface, PicksTheUsableDefaultOfLowestMetric) {
  // In "IPv6 of lower metric", 00000064 is 100 and beats the IPv4 metric of 2000. In "route not
  // up", flags 0002 lack the up bit 0x1, as do the reject row's flags 00200200. In the garbage
  // case the only default row has the metric "x".
  struct Case {
    const char* name;
    std::string ipv4;
    std::string ipv6;
    std::optional<std::string> expected;
  } cases[] = {
      {"only loopback", kHeading, kIpv6Reject, std::nullopt},
      {"empty tables", "", "", std::nullopt},
      {"a subnet route only", std::string(kHeading) + Ipv4("eth0", "0001A8C0", "0001", "100", "00FFFFFF"), kIpv6Reject,
       std::nullopt},
      {"IPv4 default", std::string(kHeading) + Ipv4("eth0", "00000000", "0003", "100", "00000000"), kIpv6Reject,
       "eth0"},
      {"route not up", std::string(kHeading) + Ipv4("eth0", "00000000", "0002", "100", "00000000"), "", std::nullopt},
      {"lowest metric wins", std::string(kHeading) + Ipv4("wlan0", "00000000", "0003", "600", "00000000") +
                                 Ipv4("eth0", "00000000", "0003", "100", "00000000"),
       "", "eth0"},
      {"IPv6 only", kHeading, std::string(kIpv6Reject) + Ipv6Default("wlan0", "00000400"), "wlan0"},
      {"IPv6 of lower metric", std::string(kHeading) + Ipv4("ppp0", "00000000", "0001", "2000", "00000000"),
       Ipv6Default("wlan0", "00000064"), "wlan0"},
      {"garbage lines are skipped", std::string(kHeading) + "eth0 zz\n\n" + Ipv4("eth1", "00000000", "0001", "x", "0"),
       "short\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(DefaultRouteInterface(c.ipv4, c.ipv6), c.expected) << c.name;
}

}  // namespace
}  // namespace kestrum::sys
