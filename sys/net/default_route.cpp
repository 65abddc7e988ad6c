/*
 * Picks the default-route interface out of the text of the kernel's IPv4 and IPv6 route tables.
 * Each line is split into whitespace-separated fields, and numbers are parsed strictly, so any bad
 * field drops the whole line. Every usable default route is offered to one shared Candidate, which
 * keeps the lowest metric seen.
 */
#include "sys/net/default_route.h"

#include <cstdint>
#include <limits>
#include <sstream>
#include <vector>

namespace kestrum::sys {

namespace {

constexpr unsigned long kRouteUp = 0x0001;      // RTF_UP
constexpr unsigned long kRouteReject = 0x0200;  // RTF_REJECT

// The best route so far. It starts at the largest metric so the first usable route replaces it,
// and an empty interface means none was found.
struct Candidate {
  std::string interface;
  unsigned long metric = std::numeric_limits<unsigned long>::max();
};

std::vector<std::string> Fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> fields;
  for (std::string field; in >> field;) fields.push_back(field);
  return fields;
}

// Parses bare hexadecimal with no prefix or sign: "0003" gives 3, while "0x3" or "" gives none. At
// most 16 digits are taken, so the value fits a 64-bit unsigned long.
std::optional<unsigned long> Hex(const std::string& text) {
  if (text.empty() || text.size() > 16) return std::nullopt;
  unsigned long value = 0;
  for (const char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned long>(digit);
  }
  return value;
}

// Plain decimal of at most ten digits. Any sign, space or other non-digit gives none.
std::optional<unsigned long> Decimal(const std::string& text) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  unsigned long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  return value;
}

// Example: flags 0003 (up, via a gateway) pass, while 0201 is up but rejecting, so that route is
// skipped.
bool Usable(unsigned long flags) { return (flags & kRouteUp) != 0 && (flags & kRouteReject) == 0; }

void Consider(Candidate& best, const std::string& interface, unsigned long metric) {
  // Strict less-than keeps the earlier route at equal metric. Because IPv4 is scanned first, it
  // wins ties.
  if (metric < best.metric) best = {interface, metric};
}

// Iface Destination Gateway Flags RefCnt Use Metric Mask …, after one heading line.
void ScanIpv4(std::string_view table, Candidate& best) {
  std::istringstream in{std::string(table)};
  std::string line;
  // Discards the heading line.
  std::getline(in, line);
  while (std::getline(in, line)) {
    const auto f = Fields(line);
    if (f.size() < 8) continue;
    const auto destination = Hex(f[1]), flags = Hex(f[3]), mask = Hex(f[7]);
    const auto metric = Decimal(f[6]);
    if (!destination || !flags || !mask || !metric) continue;
    // A default IPv4 route has destination and mask both zero. The kernel prints these in hex but
    // the metric in decimal.
    if (*destination == 0 && *mask == 0 && Usable(*flags)) Consider(best, f[0], *metric);
  }
}

// Destination PrefixLength Source SourcePrefix NextHop Metric RefCnt Use Flags Iface, no heading.
void ScanIpv6(std::string_view table, Candidate& best) {
  std::istringstream in{std::string(table)};
  for (std::string line; std::getline(in, line);) {
    const auto f = Fields(line);
    if (f.size() < 10) continue;
    const auto prefix = Hex(f[1]), metric = Hex(f[5]), flags = Hex(f[8]);
    if (!prefix || !metric || !flags) continue;
    // The IPv6 default route has destination :: (32 zero hex digits) and prefix length 0. Here the
    // metric is hex too, and the interface is the last field.
    if (f[0] == std::string(32, '0') && *prefix == 0 && Usable(*flags)) Consider(best, f[9], *metric);
  }
}

}  // namespace

std::optional<std::string> DefaultRouteInterface(std::string_view ipv4_table, std::string_view ipv6_table) {
  Candidate best;
  ScanIpv4(ipv4_table, best);
  ScanIpv6(ipv6_table, best);
  if (best.interface.empty()) return std::nullopt;
  return best.interface;
}

}  // namespace kestrum::sys
