// The dial-up mirror's merge: the input is a list of records separated by 0x1E bytes,
// each a kind byte and a name and a uuid separated by a 0x1F byte. Kind 'h' is an entry
// written by hand, 'm' a mirrored entry, anything else a NetworkManager connection.
// The changes, applied as the hive applies them, must keep every hand entry and the
// order of what stays, hold each connection once under a name of its id, hold no name
// twice (ignoring ASCII case, as the hive does), and need no further change.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/dialup/dialup_mirror.h"
#include "fuzz/fuzz_support.h"

namespace {

using kestrum::core::DirectoryEntry;
using kestrum::core::MirrorChanges;
using kestrum::core::MirroredConnection;
using kestrum::core::PlanMirror;
using kestrum::fuzz::Quoted;

constexpr char kRecordSeparator = '\x1e';

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool NameOfId(std::string_view name, std::string_view id) {
  if (name == id) return true;
  if (!name.starts_with(id) || !name.ends_with(")")) return false;
  const std::string_view suffix = name.substr(id.size());
  if (!suffix.starts_with(" (") || suffix.size() < 4) return false;
  const std::string_view digits = suffix.substr(2, suffix.size() - 3);
  return digits.front() != '0' && digits != "1" &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Describe(const std::vector<DirectoryEntry>& entries, const std::vector<MirroredConnection>& connections) {
  std::string text = "entries:";
  for (const DirectoryEntry& entry : entries) text += " " + Quoted(entry.name) + "=" + Quoted(entry.mirrored_uuid);
  text += "\nconnections:";
  for (const MirroredConnection& connection : connections) {
    text += " " + Quoted(connection.id) + "=" + Quoted(connection.uuid);
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<DirectoryEntry> entries;
  std::vector<MirroredConnection> connections;
  std::set<std::string> names;  // a key holds each value name once, ignoring ASCII case
  std::set<std::string> uuids;  // NetworkManager holds each uuid once
  while (!input.empty()) {
    const std::size_t end = input.find(kRecordSeparator);
    std::string_view record = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    if (record.empty()) continue;
    const char kind = record.front();
    record.remove_prefix(1);
    const std::size_t separator = record.find(kestrum::fuzz::kFieldSeparator);
    const std::string name(record.substr(0, separator));
    const std::string uuid(separator == std::string_view::npos ? std::string_view() : record.substr(separator + 1));
    if (kind == 'h' || kind == 'm') {
      if (!names.insert(Lower(name)).second) continue;
      entries.push_back({name, kind == 'm' ? uuid : std::string()});
    } else if (!name.empty() && !uuid.empty() && uuids.insert(uuid).second) {
      connections.push_back({name, uuid});
    }
  }

  const MirrorChanges changes = PlanMirror(entries, connections);
  const std::string what = Describe(entries, connections);

  // Applied as the hive applies them: the removed values go, the added ones follow.
  std::vector<DirectoryEntry> after;
  const std::set<std::string> removed(changes.removed.begin(), changes.removed.end());
  KESTRUM_FUZZ_CHECK(removed.size() == changes.removed.size(), what + "\n(a value removed twice)");
  for (const DirectoryEntry& entry : entries) {
    if (!removed.contains(entry.name)) {
      after.push_back(entry);
      continue;
    }
    KESTRUM_FUZZ_CHECK(!entry.mirrored_uuid.empty(), what + "\nhand entry lost: " + Quoted(entry.name));
  }
  KESTRUM_FUZZ_CHECK(entries.size() - after.size() == removed.size(), what + "\n(a name removed that was not there)");
  for (const MirroredConnection& added : changes.added) after.push_back({added.id, added.uuid});

  std::set<std::string> after_names;
  std::set<std::string> after_uuids;
  std::size_t next_connection = 0;
  const std::size_t kept = after.size() - changes.added.size();
  for (std::size_t i = 0; i < after.size(); ++i) {
    const DirectoryEntry& entry = after[i];
    KESTRUM_FUZZ_CHECK(after_names.insert(Lower(entry.name)).second, what + "\nname twice: " + Quoted(entry.name));
    if (entry.mirrored_uuid.empty()) continue;
    KESTRUM_FUZZ_CHECK(after_uuids.insert(entry.mirrored_uuid).second,
                       what + "\nconnection twice: " + Quoted(entry.mirrored_uuid));
    const auto connection = std::find_if(connections.begin(), connections.end(), [&](const MirroredConnection& c) {
      return c.uuid == entry.mirrored_uuid;
    });
    KESTRUM_FUZZ_CHECK(connection != connections.end(), what + "\ngone connection kept: " + Quoted(entry.name));
    KESTRUM_FUZZ_CHECK(NameOfId(entry.name, connection->id), what + "\nname not of its id: " + Quoted(entry.name));
    if (i >= kept) {
      // New entries go to the end in NetworkManager's order.
      const auto position = static_cast<std::size_t>(connection - connections.begin());
      KESTRUM_FUZZ_CHECK(position >= next_connection, what + "\nout of order: " + Quoted(entry.name));
      next_connection = position + 1;
    }
  }
  KESTRUM_FUZZ_CHECK(after_uuids.size() == connections.size(), what + "\na connection is missing");
  KESTRUM_FUZZ_CHECK(PlanMirror(after, connections).empty(), what + "\n(a second merge changes it)");
  return 0;
}
