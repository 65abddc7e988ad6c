// The desktop's proxy files: the input is a ProxyServer list (a leading "!" turns
// ProxyEnable off), a ProxyOverride list, a kioslaverc text of the user's, a value and
// a key name, separated by 0x1F bytes. Checked:
// - the plan holds only hosts that parse again to themselves, and bypass items that
//   can be joined by commas and quoted;
// - the environment file is a comment and NAME="value" lines, each name once;
// - the KDE group editor, given the plan's entries, the value for one key and a key
//   to remove, reads back as written, keeps every other line of the user's in its
//   order, adds no group, and gives the same text when run again;
// - the settings kept from before come back with exactly their keys and values.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "core/desktop/proxy_plan.h"
#include "sys/desktop/kde_config_text.h"
#include "sys/desktop/proxy_texts.h"
#include "sys/desktop/target_files.h"

namespace {

using kestrum::fuzz::Quoted;
namespace core = kestrum::core;
namespace sys = kestrum::sys;

constexpr std::string_view kGroup = "Proxy Settings";
// What no checked value may hold: the file's quote and expansion characters, blanks,
// line ends and the zero byte; in a list item its separators too.
constexpr char kUnsafeInQuotesText[] = "\"'\\$` \t\r\n";
constexpr std::string_view kUnsafeInQuotes(kUnsafeInQuotesText, sizeof kUnsafeInQuotesText);  // with the zero byte
constexpr char kUnsafeInListText[] = ",;\"'\\$` \t\r\n";
constexpr std::string_view kUnsafeInList(kUnsafeInListText, sizeof kUnsafeInListText);

std::vector<std::string_view> Fields(std::string_view input) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t separator = input.find(kestrum::fuzz::kFieldSeparator);
    fields.push_back(input.substr(0, separator));
    if (separator == std::string_view::npos) return fields;
    input.remove_prefix(separator + 1);
  }
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view Trim(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

// A "[group]" line's group, as KDE's reader sees one.
std::optional<std::string_view> GroupOf(std::string_view line) {
  line = Trim(line);
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  return line.substr(1, line.size() - 2);
}

std::string_view KeyOf(std::string_view line) {
  line = Trim(line);
  const std::size_t equals = line.find('=');
  if (line.empty() || line.front() == '#' || equals == std::string_view::npos) return {};
  return Trim(line.substr(0, equals));
}

// The lines of text that are not keys of the group among entries, in order.
std::vector<std::string> OtherLines(std::string_view text,
                                    const std::map<std::string, std::optional<std::string>>& entries) {
  std::vector<std::string> kept;
  bool inside = false;
  for (std::string_view line : Lines(text)) {
    if (const auto group = GroupOf(line)) inside = *group == kGroup;
    if (inside && entries.contains(std::string(KeyOf(line)))) continue;
    kept.emplace_back(line);
  }
  return kept;
}

std::vector<std::string> Groups(std::string_view text) {
  std::vector<std::string> groups;
  for (std::string_view line : Lines(text)) {
    if (const auto group = GroupOf(line)) groups.emplace_back(*group);
  }
  return groups;
}

void CheckPlan(const core::ProxyPlan& plan, const std::string& what) {
  const sys::DesktopProxyValues& desktop = plan.desktop;
  for (const sys::ProxyEndpoint* endpoint : {&desktop.http, &desktop.https, &desktop.ftp, &desktop.socks}) {
    if (endpoint->host.empty()) continue;
    KESTRUM_FUZZ_CHECK(core::ParseProxyEndpoint(sys::EndpointText(*endpoint), 1) == *endpoint,
                       what + "\nhost " + Quoted(endpoint->host));
  }
  for (const auto* list : {&desktop.gnome_bypass, &desktop.kde_bypass, &desktop.environment_bypass}) {
    for (const std::string& item : *list) {
      KESTRUM_FUZZ_CHECK(!item.empty() && item.find_first_of(kUnsafeInList) == std::string::npos,
                         what + "\nbypass " + Quoted(item));
    }
  }
  // A server's password is never shown.
  for (const std::string& server : plan.unusable) {
    const std::size_t at = server.rfind('@');
    if (at == std::string::npos) continue;
    const std::size_t scheme = server.find("://");
    const std::size_t colon = server.find(':', scheme == std::string::npos || scheme > at ? 0 : scheme + 3);
    if (colon < at) KESTRUM_FUZZ_CHECK(server.substr(colon + 1, at - colon - 1) == "***", what + "\nnamed " + Quoted(server));
  }
}

void CheckEnvironment(const sys::DesktopProxyValues& values, const std::string& what) {
  const std::string text = sys::EnvironmentFileText(values);
  KESTRUM_FUZZ_CHECK(text.empty() == !values.manual, what);
  if (text.empty()) return;
  KESTRUM_FUZZ_CHECK(text.ends_with("\n"), what + "\nfile " + Quoted(text));
  const std::set<std::string_view> names{"http_proxy",  "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ftp_proxy",
                                         "FTP_PROXY",   "all_proxy",  "ALL_PROXY",   "no_proxy",    "NO_PROXY"};
  std::set<std::string_view> seen;
  for (std::string_view line : Lines(text)) {
    if (line.starts_with("#")) continue;
    const std::size_t equals = line.find('=');
    KESTRUM_FUZZ_CHECK(equals != std::string_view::npos, what + "\nline " + Quoted(line));
    const std::string_view name = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    KESTRUM_FUZZ_CHECK(names.contains(name) && seen.insert(name).second, what + "\nline " + Quoted(line));
    KESTRUM_FUZZ_CHECK(value.size() >= 2 && value.front() == '"' && value.back() == '"', what + "\nline " + Quoted(line));
    const std::string_view inner = value.substr(1, value.size() - 2);
    KESTRUM_FUZZ_CHECK(inner.find_first_of(kUnsafeInQuotes) == std::string_view::npos,
                       what + "\nline " + Quoted(line));
  }
  KESTRUM_FUZZ_CHECK(seen.contains("no_proxy") && seen.contains("NO_PROXY"), what);
}

void CheckKdeEditor(const sys::DesktopProxyValues& values, std::string_view user_text, std::string_view value,
                    std::string_view removed_key, const std::string& what) {
  std::map<std::string, std::optional<std::string>> entries;
  for (const auto& [key, entry] : sys::KdeProxyEntries(values)) entries.emplace(key, entry);
  entries.insert_or_assign("NoProxyFor", std::string(value));
  // A key name of the user's own, when it could be one.
  const std::string key(Trim(removed_key));
  if (!key.empty() && key.find_first_of("=[#\n") == std::string::npos && key == removed_key) {
    entries.emplace(key, std::nullopt);
  }

  const std::string edited = sys::EditKdeGroup(user_text, kGroup, entries);
  const std::string detail = what + "\nkioslaverc " + Quoted(user_text) + "\nedited " + Quoted(edited);

  const std::map<std::string, std::string> read = sys::KdeGroupEntries(edited, kGroup);
  for (const auto& [name, wanted] : entries) {
    const auto found = read.find(name);
    if (wanted) {
      KESTRUM_FUZZ_CHECK(found != read.end() && found->second == *wanted, detail + "\nkey " + Quoted(name));
    } else {
      KESTRUM_FUZZ_CHECK(found == read.end(), detail + "\nkey " + Quoted(name));
    }
  }
  // The user's other keys are read as before.
  for (const auto& [name, before] : sys::KdeGroupEntries(user_text, kGroup)) {
    if (!entries.contains(name)) {
      KESTRUM_FUZZ_CHECK(read.contains(name) && read.at(name) == before, detail + "\nkey " + Quoted(name));
    }
  }

  // Every other line stays, in order; only the group itself may be new, at the end.
  std::vector<std::string> before_lines = OtherLines(user_text, entries);
  std::vector<std::string> after_lines = OtherLines(edited, entries);
  std::vector<std::string> groups_before = Groups(user_text);
  std::vector<std::string> groups_after = Groups(edited);
  bool had_group = false;
  for (const std::string& group : groups_before) had_group = had_group || group == kGroup;
  if (!had_group && groups_after.size() == groups_before.size() + 1) {
    KESTRUM_FUZZ_CHECK(groups_after.back() == kGroup, detail);
    groups_after.pop_back();
    KESTRUM_FUZZ_CHECK(!after_lines.empty() && after_lines.back() == "[" + std::string(kGroup) + "]", detail);
    after_lines.pop_back();
    if (!after_lines.empty() && after_lines.size() > before_lines.size()) {
      KESTRUM_FUZZ_CHECK(after_lines.back().empty(), detail);
      after_lines.pop_back();
    }
  }
  KESTRUM_FUZZ_CHECK(groups_after == groups_before, detail);
  KESTRUM_FUZZ_CHECK(after_lines == before_lines, detail);

  KESTRUM_FUZZ_CHECK(sys::EditKdeGroup(edited, kGroup, entries) == edited, detail + "\n(a second edit changed it)");
}

void CheckSavedSettings(std::string_view key, std::string_view value, const std::string& what) {
  const std::string path = (kestrum::fuzz::ScratchDir() / "before.ini").string();
  std::string reason;
  sys::RemoveTextFile(path, reason);
  const sys::SavedSettings kept{{std::string(key), std::string(value)}, {std::string(key) + "\n", std::nullopt}};
  KESTRUM_FUZZ_CHECK(sys::KeepSavedSettings(path, kept, reason), what + "\n" + reason);
  const std::optional<sys::SavedSettings> loaded = sys::LoadSavedSettings(path);
  KESTRUM_FUZZ_CHECK(loaded == kept, what + "\nkey " + Quoted(key) + " value " + Quoted(value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> fields = Fields(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto field = [&fields](std::size_t i) { return i < fields.size() ? fields[i] : std::string_view(); };

  core::ProxyValues values;
  std::string_view server = field(0);
  values.enable = !server.starts_with("!");
  if (!values.enable) server.remove_prefix(1);
  values.server = server;
  values.override_list = field(1);
  const std::string what = "ProxyServer " + Quoted(values.server) + " ProxyOverride " + Quoted(values.override_list) +
                           (values.enable ? "" : " (off)");

  const core::ProxyPlan plan = core::PlanProxy(values);
  KESTRUM_FUZZ_CHECK(core::PlanProxy(values) == plan, what);
  CheckPlan(plan, what);
  KESTRUM_FUZZ_CHECK(values.enable || plan.unusable.empty(), what);
  CheckEnvironment(plan.desktop, what);
  CheckKdeEditor(plan.desktop, field(2), field(3), field(4), what);
  CheckSavedSettings(field(4), field(3), what);
  return 0;
}
