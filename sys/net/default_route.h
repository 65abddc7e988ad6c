#pragma once
// The kernel's routing tables as /proc/net/route and /proc/net/ipv6_route print
// them, read for the interface that holds the default route.

#include <optional>
#include <string>
#include <string_view>

namespace kestrum::sys {

// The interface of the usable default route of lowest metric, IPv4 before IPv6 at
// equal metric; none when neither table has one. Routes that are not up, or that
// reject traffic, are skipped.
std::optional<std::string> DefaultRouteInterface(std::string_view ipv4_table, std::string_view ipv6_table);

}  // namespace kestrum::sys
