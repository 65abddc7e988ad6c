/*
 * Turns the hive's ProxyEnable, ProxyServer and ProxyOverride values into a ProxyPlan, and spells
 * that plan for KDE's kioslaverc and for an environment file. PlanProxy splits the server list on
 * semicolons and parses each server with ParseProxyEndpoint. That check accepts a DNS name, an
 * IPv4 address or a bracketed IPv6 address as the host, and a port from 1 to 65535. PlanProxy then
 * files the endpoints by protocol, and AddBypass writes each override entry into the three bypass
 * lists in each target's syntax. KdeGroupEntries and EditKdeGroup read and rewrite one group of a
 * KDE configuration text line by line, decoding values with KdeUnescape and encoding them with
 * KdeEscape.
 */
#include "sys/desktop/proxy_plan.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace kestrum::sys {

namespace {

constexpr int kDefaultPort = 80;
constexpr int kDefaultSocksPort = 1080;
// PlanProxy puts these ahead of every override entry in all three bypass lists, so AddOnce later
// drops a user entry that repeats one of them.
constexpr std::array<std::string_view, 3> kAlwaysBypassed{"localhost", "127.0.0.0/8", "::1"};

// What users type before a server; every target gets its own scheme instead.
constexpr std::array<std::string_view, 4> kSchemes{"http://", "https://", "socks://", "socks5://"};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Only spaces and tabs are trimmed; a trailing carriage return stays, which is why TrimLine
// removes it first.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Empty pieces are dropped: Split("a;;b;", ";") gives "a" and "b", and an empty text gives no
// parts. The loop runs up to i == size so that the last piece is flushed.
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
  // The five-digit cap keeps value * 10 from overflowing int before the max check. "007" and ""
  // give -1, "0" gives 0, and "65536" with max 65535 gives -1.
  if (!IsDigits(text) || text.size() > 5 || (text.size() > 1 && text[0] == '0')) return -1;
  int value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value <= max ? value : -1;
}

bool IsIPv4(std::string_view text) {
  const std::vector<std::string_view> parts = Split(text, ".");
  // Split drops empty pieces, so "1..2.3.4" still yields four parts; the explicit dot checks are
  // what reject it. An empty text fails the count before front() is read.
  if (parts.size() != 4 || text.front() == '.' || text.back() == '.' || text.find("..") != std::string_view::npos) {
    return false;
  }
  return std::all_of(parts.begin(), parts.end(), [](std::string_view part) { return SmallNumber(part, 255) >= 0; });
}

// Labels are checked each time a dot or the end is reached. Each label must be 1 to 63 letters,
// digits or hyphens and must not start or end with a hyphen, so "a..b", ".a" and "a." fail on
// their empty label.
bool IsDnsName(std::string_view text) {
  if (text.empty() || text.size() > 253) return false;
  // Digits and dots only would be an IPv4 address, or nothing.
  if (std::all_of(text.begin(), text.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); })) return false;
  std::size_t start = 0;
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
  // inet_pton reads a NUL-terminated string, hence the copy into a std::string.
  const std::string copy(text);
  in6_addr address{};
  return inet_pton(AF_INET6, copy.c_str(), &address) == 1;
}

// Bare IPv6 text is not a host here: ParseProxyEndpoint accepts IPv6 only in brackets, and
// AddBypass checks it on its own.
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

// Keeps the first occurrence and its position, so list order follows first appearance.
void AddOnce(std::vector<std::string>& list, const std::string& item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// Forms are tried in this order: "<local>" in any letter case; "*." plus a DNS name; a wildcard
// network; a host or bare IPv6 address; and last a bracketed IPv6 address, whose brackets are
// dropped. Anything else is ignored.
void AddBypass(ProxyPlan& plan, std::string_view entry) {
  if (entry.size() == 7 && std::equal(entry.begin(), entry.end(), "<local>", [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
      })) {
    AddOnce(plan.kde_bypass, "<local>");
    return;
  }
  // "*.example.com" goes to GNOME as it is, and to KDE and the environment as ".example.com":
  // substr(1) drops only the star.
  if (entry.starts_with("*.") && IsDnsName(entry.substr(2))) {
    AddOnce(plan.gnome_bypass, std::string(entry));
    AddOnce(plan.kde_bypass, std::string(entry.substr(1)));
    AddOnce(plan.environment_bypass, std::string(entry.substr(1)));
    return;
  }
  std::string item;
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
  AddOnce(plan.gnome_bypass, item);
  AddOnce(plan.kde_bypass, item);
  AddOnce(plan.environment_bypass, item);
}

// The second argument must already be lower case, since only the first is folded:
// EqualsLower("HTTP", "http") is true, but EqualsLower("http", "HTTP") is false.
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

std::string KdeServer(const char* scheme, const ProxyEndpoint& endpoint) {
  return endpoint.host.empty() ? std::string() : scheme + endpoint.host + " " + std::to_string(endpoint.port);
}

std::string Join(const std::vector<std::string>& items, char separator) {
  std::string joined;
  for (const std::string& item : items) {
    if (!joined.empty()) joined += separator;
    joined += item;
  }
  return joined;
}

// Drops one carriage return so that CRLF lines read like LF lines, then trims blanks.
std::string_view TrimLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return TrimBlanks(line);
}

// The group named by a "[group]" line, or nullopt for other lines.
std::optional<std::string_view> GroupOf(std::string_view line) {
  line = TrimLine(line);
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  return line.substr(1, line.size() - 2);
}

// The key of a "key=value" line, or empty.
std::string_view KeyOf(std::string_view line) {
  // Comment lines starting with '#', blank lines and lines without '=' all give an empty key,
  // which callers treat as no key. "a = b" gives "a".
  line = TrimLine(line);
  const std::size_t equals = line.find('=');
  if (line.empty() || line.front() == '#' || equals == std::string_view::npos) return {};
  return TrimBlanks(line.substr(0, equals));
}

// A last line without '\n' is still returned, but a trailing '\n' adds no empty line: "a\nb\n"
// gives "a" and "b". Callers add '\n' after every line when writing.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A value as KDE writes it: backslash escapes for the control characters and the
// backslash, and "\\s" for a space at either end, which KDE's reader would trim.
std::string KdeEscape(std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    } else if (c == ' ' && (i == 0 || i + 1 == value.size())) {
      out += "\\s";
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A value's text after "=" as KDE reads it: blanks at either end trimmed, then the
// escapes decoded. "\\;" and "\\," stay as they are, for KDE's list reader; a bad
// escape is read as KDE reads it.
std::string KdeUnescape(std::string_view text) {
  text = TrimBlanks(text);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) break;  // a backslash at the end is dropped
    switch (text[i]) {
      case 's': out += ' '; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      case ';':
      case ',':
        out += '\\';
        out += text[i];
        break;
      // A valid escape needs two hex digits. Otherwise an 'x' is written and up to two following
      // characters are skipped, so "\xg1" gives "x". The min with size - 1 leaves i on the last
      // character, and the loop's ++i then ends the loop.
      case 'x': {
        const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
          out += 'x';
          i = std::min(i + 2, text.size() - 1);
          break;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      // Any other escaped character keeps the backslash but loses the character itself: "\q" gives
      // a lone backslash.
      default: out += '\\'; break;
    }
  }
  return out;
}

}  // namespace

std::optional<ProxyEndpoint> ParseProxyEndpoint(std::string_view text, int default_port) {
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
    if (port < 1) return std::nullopt;
  }
  return ProxyEndpoint{std::string(host), port};
}

// Entries are read in order. Entries without '=' compete for the common server, while protocol
// entries fill their own slot. Unknown protocols are skipped without being reported.
ProxyPlan PlanProxy(const ProxyValues& values) {
  ProxyPlan plan;
  std::optional<ProxyEndpoint> common;
  // Servers are reported only while ProxyEnable is on, and masked, so no password reaches a
  // message.
  const auto unusable = [&plan, &values](std::string_view server) {
    server = TrimBlanks(server);
    if (values.enable && !server.empty()) AddOnce(plan.unusable, MaskedServer(server));
  };
  for (std::string_view entry : Split(values.server, ";")) {
    entry = TrimBlanks(entry);
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      // A later entry without '=' is tried only while no earlier one has parsed; once one has, the
      // rest are skipped unchecked.
      if (common) continue;
      common = ParseProxyEndpoint(entry, kDefaultPort);
      if (!common) unusable(entry);
      continue;
    }
    const std::string_view protocol = TrimBlanks(entry.substr(0, equals));
    const std::string_view server = entry.substr(equals + 1);
    ProxyEndpoint* slot = nullptr;
    int default_port = kDefaultPort;
    if (EqualsLower(protocol, "http")) slot = &plan.http;
    if (EqualsLower(protocol, "https")) slot = &plan.https;
    if (EqualsLower(protocol, "ftp")) slot = &plan.ftp;
    if (EqualsLower(protocol, "socks")) {
      slot = &plan.socks;
      default_port = kDefaultSocksPort;
    }
    // An empty host means the slot is not set yet. The first usable entry for a protocol wins, and
    // later entries for a filled slot are skipped without being reported.
    if (slot == nullptr || !slot->host.empty()) continue;
    if (const auto endpoint = ParseProxyEndpoint(server, default_port)) {
      *slot = *endpoint;
    } else {
      unusable(server);
    }
  }
  // The common server fills only the http, https and ftp slots still empty, never socks.
  // "proxy:8080;https=secure:443" gives http and ftp proxy:8080, https secure:443, and no socks.
  if (common) {
    for (ProxyEndpoint* slot : {&plan.http, &plan.https, &plan.ftp}) {
      if (slot->host.empty()) *slot = *common;
    }
  }
  const bool any = !plan.http.host.empty() || !plan.https.host.empty() || !plan.ftp.host.empty() ||
                   !plan.socks.host.empty();
  // ProxyEnable with no usable server leaves manual false, so KdeProxyEntries gives only ProxyType
  // 0 and EnvironmentFileText gives empty text.
  plan.manual = values.enable && any;

  // The fixed entries go in without AddOnce, before any user entry, so they lead every list. The
  // bypass lists are built whether or not manual is set.
  for (std::string_view always : kAlwaysBypassed) {
    plan.gnome_bypass.emplace_back(always);
    plan.kde_bypass.emplace_back(always);
    plan.environment_bypass.emplace_back(always);
  }
  for (std::string_view entry : Split(values.override_list, ";")) {
    entry = TrimBlanks(entry);
    if (!entry.empty()) AddBypass(plan, entry);
  }
  return plan;
}

// The host keeps its IPv6 brackets, so "[::1]" with port 8080 gives "[::1]:8080".
std::string EndpointText(const ProxyEndpoint& endpoint) {
  return endpoint.host + ":" + std::to_string(endpoint.port);
}

std::map<std::string, std::string> KdeProxyEntries(const ProxyPlan& plan) {
  if (!plan.manual) return {{"ProxyType", "0"}};
  return {
      {"ProxyType", "1"},
      {"httpProxy", KdeServer("http://", plan.http)},
      {"httpsProxy", KdeServer("http://", plan.https)},
      {"ftpProxy", KdeServer("ftp://", plan.ftp)},
      {"socksProxy", KdeServer("socks://", plan.socks)},
      {"NoProxyFor", Join(plan.kde_bypass, ',')},
  };
}

std::string EnvironmentFileText(const ProxyPlan& plan) {
  if (!plan.manual) return {};
  std::string text = "# Written by Kestrum at each switch of the connection mode; read at the next log-in.\n";
  const auto add = [&text](const char* lower, const char* upper, const std::string& value) {
    for (const char* name : {lower, upper}) text += std::string(name) + "=\"" + value + "\"\n";
  };
  if (!plan.http.host.empty()) add("http_proxy", "HTTP_PROXY", "http://" + EndpointText(plan.http) + "/");
  if (!plan.https.host.empty()) add("https_proxy", "HTTPS_PROXY", "http://" + EndpointText(plan.https) + "/");
  if (!plan.ftp.host.empty()) add("ftp_proxy", "FTP_PROXY", "http://" + EndpointText(plan.ftp) + "/");
  if (!plan.socks.host.empty()) add("all_proxy", "ALL_PROXY", "socks5://" + EndpointText(plan.socks));
  add("no_proxy", "NO_PROXY", Join(plan.environment_bypass, ','));
  return text;
}

// A "[group]" line switches inside on or off for the lines after it; keys before any group line
// are outside. The value is the trimmed line after its first '=', so "a=b=c" gives key a with
// value "b=c".
std::map<std::string, std::string> KdeGroupEntries(std::string_view text, std::string_view group) {
  std::map<std::string, std::string> entries;
  bool inside = false;
  for (std::string_view line : Lines(text)) {
    if (const auto name = GroupOf(line)) {
      inside = *name == group;
      continue;
    }
    const std::string_view key = KeyOf(line);
    if (!inside || key.empty()) continue;
    // A group can be there twice: KDE joins them, a later key winning.
    const std::string_view trimmed = TrimLine(line);
    entries.insert_or_assign(std::string(key), KdeUnescape(trimmed.substr(trimmed.find('=') + 1)));
  }
  return entries;
}

std::string EditKdeGroup(std::string_view text, std::string_view group,
                         const std::map<std::string, std::optional<std::string>>& entries) {
  const std::vector<std::string_view> lines = Lines(text);
  // Every line of the key is changed, in each occurrence of the group, so that KDE
  // reads the value whichever it reads last; keys not there yet go to the last one.
  std::size_t last_group = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (const auto name = GroupOf(lines[i]); name && *name == group) last_group = i;
  }
  // missing starts as every entry and loses each key found inside any occurrence, so only keys no
  // occurrence held are added. nullopt values are never written.
  std::map<std::string, std::optional<std::string>> missing = entries;
  const auto entry_line = [](const std::string& key, const std::string& value) {
    return key + "=" + KdeEscape(value) + "\n";
  };
  const auto missing_lines = [&missing, &entry_line] {
    std::string added;
    for (const auto& [key, value] : missing) {
      if (value) added += entry_line(key, *value);
    }
    missing.clear();
    return added;
  };

  std::string out;
  bool inside = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (const auto name = GroupOf(line)) {
      // Meeting a group line while still inside the last occurrence closes that occurrence, so new
      // keys land at its end, before the next group.
      if (inside && i > last_group) out += missing_lines();
      inside = *name == group;
      out += std::string(line) + "\n";
      continue;
    }
    if (inside) {
      const auto it = entries.find(std::string(KeyOf(line)));
      if (it != entries.end()) {
        // A nullopt value drops the line. Every repeat of the key in every occurrence is handled
        // the same way.
        if (it->second) out += entry_line(it->first, *it->second);
        missing.erase(it->first);
        continue;
      }
    }
    // Every copied line gets a '\n', so the output ends with one even when the input did not.
    out += std::string(line) + "\n";
  }
  // With no occurrence, a new group is appended after a blank line, but only when some key has a
  // value; otherwise the copied text is returned as it is.
  if (last_group == lines.size()) {
    const std::string added = missing_lines();
    if (!added.empty()) {
      if (!out.empty()) out += "\n";
      out += "[" + std::string(group) + "]\n" + added;
    }
  } else {
    // Adds keys when the last occurrence runs to the end of the text. If they were already written
    // before a later group, missing is empty and nothing is added.
    out += missing_lines();
  }
  return out;
}

}  // namespace kestrum::sys
