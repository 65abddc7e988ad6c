/*
 * Turns the hive's ProxyEnable, ProxyServer and ProxyOverride values into the settings the desktop
 * targets take. PlanProxy splits ProxyServer on ';' and parses each piece with ParseProxyEndpoint:
 * a "protocol=server" piece fills that protocol's endpoint, and a bare piece fills whichever of
 * http, https and ftp no piece of their own set. Servers that fail to parse while the proxy is
 * enabled are collected, with any password masked, for a warning. The override list becomes three
 * bypass lists, one each for GNOME, KDE and the environment, each rewritten into the form its
 * target takes.
 */
#include "core/desktop/proxy_plan.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace kestrum::core {

using sys::DesktopProxyValues;
using sys::ProxyEndpoint;

namespace {

// Used when a server names no port: socks pieces get 1080, every other protocol gets 80.
constexpr int kDefaultPort = 80;
constexpr int kDefaultSocksPort = 1080;
// Put at the head of all three bypass lists, whatever the override list holds.
constexpr std::array<std::string_view, 3> kAlwaysBypassed{"localhost", "127.0.0.0/8", "::1"};

// What users type before a server; every target gets its own scheme instead.
constexpr std::array<std::string_view, 4> kSchemes{"http://", "https://", "socks://", "socks5://"};

// Only space and tab count as blank; other control bytes stay part of the entry.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Runs to i == size so that the last piece is flushed; empty pieces are dropped, so "a;;b;" gives
// {"a", "b"}. The views point into text, so text must outlive them.
std::vector<std::string_view> Split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || separators.find(text[i]) != std::string_view::npos) {
      if (i > start) parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

bool IsDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal number from 0 to max without leading zeros, or -1.
int SmallNumber(std::string_view text, int max) {
  // Capping the length at five digits keeps the sum within an int before the max check; "0"
  // passes, while "00" and "080" fail.
  if (!IsDigits(text) || text.size() > 5 || (text.size() > 1 && text[0] == '0')) return -1;
  int value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value <= max ? value : -1;
}

bool IsIPv4(std::string_view text) {
  const std::vector<std::string_view> parts = Split(text, ".");
  // Split drops empty pieces, so "1..2.3.4" would also give four parts; the checks on the dots
  // reject it.
  if (parts.size() != 4 || text.front() == '.' || text.back() == '.' || text.find("..") != std::string_view::npos) {
    return false;
  }
  return std::all_of(parts.begin(), parts.end(), [](std::string_view part) { return SmallNumber(part, 255) >= 0; });
}

bool IsDnsName(std::string_view text) {
  if (text.empty() || text.size() > 253) return false;
  // Digits and dots only would be an IPv4 address, or nothing.
  if (std::all_of(text.begin(), text.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); })) return false;
  std::size_t start = 0;
  // Each '.' or the end of the text closes a label, which must be 1 to 63 characters long with no
  // hyphen at either end; "a..b" and "a.b." fail on an empty label.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '.') {
      const auto c = static_cast<unsigned char>(text[i]);
      if (!std::isalnum(c) && c != '-') return false;
      continue;
    }
    const std::string_view label = text.substr(start, i - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    start = i + 1;
  }
  return true;
}

bool IsIPv6(std::string_view text) {
  // The check reads a C string: a zero byte would end it early and let the rest through.
  if (text.empty() || text.size() > 45 || text.find('\0') != std::string_view::npos) return false;
  // inet_pton needs a terminated string, which the view does not guarantee.
  const std::string copy(text);
  in6_addr address{};
  return inet_pton(AF_INET6, copy.c_str(), &address) == 1;
}

// IPv6 is left out here because a bare IPv6 address is full of colons; callers test it separately
// or require brackets.
bool IsHost(std::string_view text) { return IsDnsName(text) || IsIPv4(text); }

// "10.*", "10.1.*.*": the network in CIDR notation, or empty.
std::string WildcardNetwork(std::string_view text) {
  const std::vector<std::string_view> parts = Split(text, ".");
  if (parts.empty() || parts.size() > 4 || text.front() == '.' || text.back() == '.' ||
      text.find("..") != std::string_view::npos) {
    return {};
  }
  std::size_t numbers = 0;
  while (numbers < parts.size() && SmallNumber(parts[numbers], 255) >= 0) ++numbers;
  // Rejects a lone "*" and a plain address, which is left to be matched as a host; "10.*.1" fails
  // the loop below.
  if (numbers == 0 || numbers == parts.size()) return {};
  for (std::size_t i = numbers; i < parts.size(); ++i) {
    if (parts[i] != "*") return {};
  }
  std::string network;
  for (std::size_t i = 0; i < 4; ++i) {
    if (i > 0) network += '.';
    network += i < numbers ? std::string(parts[i]) : "0";
  }
  return network + "/" + std::to_string(numbers * 8);
}

// A linear search that keeps first-seen order.
void AddOnce(std::vector<std::string>& list, const std::string& item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

void AddBypass(DesktopProxyValues& desktop, std::string_view entry) {
  // "<local>" is matched without regard to case, and only KDE's list takes it.
  if (entry.size() == 7 && std::equal(entry.begin(), entry.end(), "<local>", [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
      })) {
    AddOnce(desktop.kde_bypass, "<local>");
    return;
  }
  // "*.example.com" stays as it is for GNOME; KDE and the environment take ".example.com".
  if (entry.starts_with("*.") && IsDnsName(entry.substr(2))) {
    AddOnce(desktop.gnome_bypass, std::string(entry));
    AddOnce(desktop.kde_bypass, std::string(entry.substr(1)));
    AddOnce(desktop.environment_bypass, std::string(entry.substr(1)));
    return;
  }
  std::string item;
  // A wildcard network is tried first, then a host or a bare IPv6 address, then a bracketed IPv6
  // address with its brackets removed; any other entry is dropped without a warning.
  if (const std::string network = WildcardNetwork(entry); !network.empty()) {
    item = network;
  } else if (IsHost(entry) || IsIPv6(entry)) {
    item = entry;
  } else if (entry.size() > 2 && entry.front() == '[' && entry.back() == ']' &&
             IsIPv6(entry.substr(1, entry.size() - 2))) {
    item = entry.substr(1, entry.size() - 2);
  } else {
    return;
  }
  AddOnce(desktop.gnome_bypass, item);
  AddOnce(desktop.kde_bypass, item);
  AddOnce(desktop.environment_bypass, item);
}

// lower must already be lower case; only text is folded.
bool EqualsLower(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() && std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

bool StartsWithLower(std::string_view text, std::string_view lower) {
  return text.size() >= lower.size() && EqualsLower(text.substr(0, lower.size()), lower);
}

// The server's text for a message, with the password of "user:password@host" hidden.
std::string MaskedServer(std::string_view server) {
  const std::size_t at = server.rfind('@');
  if (at == std::string_view::npos) return std::string(server);
  std::size_t start = 0;
  for (std::string_view scheme : kSchemes) {
    if (StartsWithLower(server, scheme)) start = scheme.size();
  }
  const std::size_t colon = server.find(':', start);
  if (colon == std::string_view::npos || colon > at) return std::string(server);
  return std::string(server.substr(0, colon + 1)) + "***" + std::string(server.substr(at));
}

}  // namespace

std::optional<ProxyEndpoint> ParseProxyEndpoint(std::string_view text, int default_port) {
  // One scheme is stripped, matched without regard to case, along with one trailing '/'.
  text = TrimBlanks(text);
  for (std::string_view scheme : kSchemes) {
    if (StartsWithLower(text, scheme)) {
      text.remove_prefix(scheme.size());
      break;
    }
  }
  if (text.ends_with('/')) text.remove_suffix(1);
  std::string_view host = text;
  std::string_view port_text;
  bool has_port = false;
  // The host keeps its brackets, and what follows them must be empty or ":port": "[::1]:3128"
  // gives host "[::1]" and port 3128.
  if (text.starts_with("[")) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || !IsIPv6(text.substr(1, close - 1))) return std::nullopt;
    host = text.substr(0, close + 1);
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port_text = rest.substr(1);
      has_port = true;
    }
  } else {
    // The first colon splits host from port, so "user:pw@host:80" gives the port text
    // "pw@host:80", which fails; so does an unbracketed IPv6 address.
    const std::size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
      host = text.substr(0, colon);
      port_text = text.substr(colon + 1);
      has_port = true;
    }
    if (!IsHost(host)) return std::nullopt;
  }
  int port = default_port;
  if (has_port) {
    port = SmallNumber(port_text, 65535);
    // This rejects both the -1 of unreadable text and a port of 0.
    if (port < 1) return std::nullopt;
  }
  return ProxyEndpoint{std::string(host), port};
}

ProxyPlan PlanProxy(const ProxyValues& values) {
  ProxyPlan plan;
  DesktopProxyValues& desktop = plan.desktop;
  std::optional<ProxyEndpoint> common;
  // Records a failed server only when the proxy is enabled and the server is not blank, and
  // records each one once.
  const auto unusable = [&plan, &values](std::string_view server) {
    server = TrimBlanks(server);
    if (values.enable && !server.empty()) AddOnce(plan.unusable, MaskedServer(server));
  };
  for (std::string_view entry : Split(values.server, ";")) {
    entry = TrimBlanks(entry);
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      // Only the first bare piece counts; later bare pieces are skipped unparsed.
      if (common) continue;
      common = ParseProxyEndpoint(entry, kDefaultPort);
      if (!common) unusable(entry);
      continue;
    }
    const std::string_view protocol = TrimBlanks(entry.substr(0, equals));
    const std::string_view server = entry.substr(equals + 1);
    ProxyEndpoint* slot = nullptr;
    int default_port = kDefaultPort;
    if (EqualsLower(protocol, "http")) slot = &desktop.http;
    if (EqualsLower(protocol, "https")) slot = &desktop.https;
    if (EqualsLower(protocol, "ftp")) slot = &desktop.ftp;
    if (EqualsLower(protocol, "socks")) {
      slot = &desktop.socks;
      default_port = kDefaultSocksPort;
    }
    // The first parsed piece per protocol wins, and unknown protocols are skipped. A failed piece
    // leaves the slot empty, so a later piece can still fill it.
    if (slot == nullptr || !slot->host.empty()) continue;
    if (const auto endpoint = ParseProxyEndpoint(server, default_port)) {
      *slot = *endpoint;
    } else {
      unusable(server);
    }
  }
  // "proxy:8080;https=secure:443" gives proxy:8080 for http and ftp and secure:443 for https;
  // socks is never filled from a bare piece.
  if (common) {
    for (ProxyEndpoint* slot : {&desktop.http, &desktop.https, &desktop.ftp}) {
      if (slot->host.empty()) *slot = *common;
    }
  }
  const bool any = !desktop.http.host.empty() || !desktop.https.host.empty() || !desktop.ftp.host.empty() ||
                   !desktop.socks.host.empty();
  // Manual mode needs the proxy enabled and at least one parsed endpoint.
  desktop.manual = values.enable && any;

  for (std::string_view always : kAlwaysBypassed) {
    desktop.gnome_bypass.emplace_back(always);
    desktop.kde_bypass.emplace_back(always);
    desktop.environment_bypass.emplace_back(always);
  }
  // Duplicates of the loopback names are skipped by AddOnce.
  for (std::string_view entry : Split(values.override_list, ";")) {
    entry = TrimBlanks(entry);
    if (!entry.empty()) AddBypass(desktop, entry);
  }
  return plan;
}

}  // namespace kestrum::core
