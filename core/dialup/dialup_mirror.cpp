/*
 * Keeps the mirrored entries of the Addresses key, whose data is "nm:" plus a uuid, in step with
 * NetworkManager's dial-up connections, and leaves entries written by hand alone.
 * DialUpConnectionsOf filters the connections by type and by whether their id can be stored.
 * ReadEntries reads each value together with its uuid. PlanMirror compares the two into removals
 * and additions, and MirrorNetworkManagerConnections applies the removals before the additions and
 * then saves. TakenNames and FreeName keep every added name distinct, ignoring ASCII case, from
 * every kept name.
 */
#include "core/dialup/dialup_mirror.h"

#include <algorithm>
#include <unordered_set>

#include "core/settings/bridge_settings.h"
#include "store/hive_text.h"
#include "store/registry.h"
#include "sys/text/text.h"

namespace kestrum::core {

namespace {

constexpr std::string_view kMirrorPrefix = "nm:";
constexpr const char* kAddressesKey = "RemoteAccess\\Addresses";

bool IsDialUpType(const sys::NmConnection& connection, bool with_vpn) {
  const std::string& type = connection.type;
  if (type == "gsm" || type == "cdma" || type == "pppoe" || type == "adsl") return true;
  // Bluetooth counts only with the dun type; vpn and wireguard count only when with_vpn is set.
  if (type == "bluetooth") return connection.bluetooth_type == "dun";
  return with_vpn && (type == "vpn" || type == "wireguard");
}

// Names in use, compared ignoring ASCII case.
class TakenNames {
 public:
  bool Contains(std::string_view name) const { return names_.contains(sys::AsciiLower(name)); }
  void Add(std::string_view name) { names_.insert(sys::AsciiLower(name)); }

 private:
  std::unordered_set<std::string> names_;
};

// True when name is id, or id with a " (N)" suffix of N >= 2 given earlier.
bool NameFitsId(std::string_view name, std::string_view id) {
  if (name == id) return true;
  if (!name.starts_with(id)) return false;
  std::string_view suffix = name.substr(id.size());
  if (!suffix.starts_with(" (") || !suffix.ends_with(")")) return false;
  const std::string_view digits = suffix.substr(2, suffix.size() - 3);
  // For id "Line", "Line (12)" fits (its digits are "12"), while "Line (1)", "Line (02)" and "Line
  // ()" do not.
  if (digits.empty() || digits.front() == '0' || digits == "1") return false;
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string FreeName(const std::string& id, const TakenNames& taken) {
  // Taken names are "dsl" and "dsl (2)", so id "DSL" gives "DSL (3)", because the comparison
  // ignores case.
  if (!taken.Contains(id)) return id;
  for (unsigned n = 2;; ++n) {
    std::string name = id + " (" + std::to_string(n) + ")";
    if (!taken.Contains(name)) return name;
  }
}

std::vector<DirectoryEntry> ReadEntries(sys::Registry& reg) {
  std::vector<std::string> names;
  reg.GetValueNames(names);
  std::vector<DirectoryEntry> entries;
  entries.reserve(names.size());
  for (std::string& name : names) {
    const bool is_string = reg.GetDataType(name) == sys::kRegSz;
    // A value that is not REG_SZ gets an empty uuid and is treated as written by hand.
    std::string uuid = MirroredUuid(is_string, is_string ? reg.ReadString(name) : std::string());
    entries.push_back({std::move(name), std::move(uuid)});
  }
  return entries;
}

}  // namespace

std::string MirroredData(std::string_view uuid) { return std::string(kMirrorPrefix) + std::string(uuid); }

std::string MirroredUuid(bool is_string, std::string_view data) {
  // Data of exactly "nm:" gives an empty uuid too, so such an entry is kept as one written by
  // hand.
  if (!is_string || !data.starts_with(kMirrorPrefix) || data.size() == kMirrorPrefix.size()) return {};
  return std::string(data.substr(kMirrorPrefix.size()));
}

std::vector<MirroredConnection> DialUpConnectionsOf(const std::vector<sys::NmConnection>& connections,
                                                    bool with_vpn) {
  std::vector<MirroredConnection> chosen;
  for (const sys::NmConnection& connection : connections) {
    if (!IsDialUpType(connection, with_vpn) || connection.uuid.empty()) continue;
    if (connection.id.empty() || !sys::IsStorableName(connection.id)) continue;
    chosen.push_back({connection.id, connection.uuid});
  }
  return chosen;
}

MirrorChanges PlanMirror(const std::vector<DirectoryEntry>& entries,
                         const std::vector<MirroredConnection>& connections) {
  MirrorChanges changes;
  TakenNames taken;
  std::unordered_set<std::string> kept_uuids;
  for (const DirectoryEntry& entry : entries) {
    // Hand-written names are reserved so that added entries never take them; the names of removed
    // entries are not reserved and may be reused.
    if (entry.mirrored_uuid.empty()) {
      taken.Add(entry.name);
      continue;
    }
    const auto connection = std::find_if(connections.begin(), connections.end(), [&](const MirroredConnection& c) {
      return c.uuid == entry.mirrored_uuid;
    });
    // An entry is kept only when its connection still exists, no earlier entry already holds its
    // uuid, and its name still fits the current id. A renamed connection therefore loses its entry
    // and gets a new one at the end.
    const bool keep = connection != connections.end() && !kept_uuids.contains(entry.mirrored_uuid) &&
                      NameFitsId(entry.name, connection->id);
    if (!keep) {
      changes.removed.push_back(entry.name);
      continue;
    }
    kept_uuids.insert(entry.mirrored_uuid);
    taken.Add(entry.name);
  }
  for (const MirroredConnection& connection : connections) {
    // The insert fails for uuids already kept, and for a uuid repeated in connections, so each
    // connection is added at most once.
    if (!kept_uuids.insert(connection.uuid).second) continue;
    std::string name = FreeName(connection.id, taken);
    taken.Add(name);
    changes.added.push_back({std::move(name), connection.uuid});
  }
  return changes;
}

void MirrorNetworkManagerConnections(const Platform& platform) {
  const BridgeSettings settings = ReadBridgeSettings(platform.settings);
  // With mirroring off in bridge.ini, the directory is not touched.
  if (!settings.mirror) return;
  std::vector<sys::NmConnection> all;
  // Without NetworkManager the directory stays what the hive holds.
  if (platform.network_manager.ListConnections(all)) return;
  const std::vector<MirroredConnection> connections = DialUpConnectionsOf(all, settings.vpn);

  sys::Registry reg(platform.hive);
  if (!reg.OpenKey(kAddressesKey)) return;
  const MirrorChanges changes = PlanMirror(ReadEntries(reg), connections);
  // Deletions go first, so an added name equal to a removed one is not wiped out by its own
  // removal.
  for (const std::string& name : changes.removed) reg.DeleteValue(name);
  for (const MirroredConnection& entry : changes.added) reg.WriteString(entry.id, MirroredData(entry.uuid));
  // The save happens on close. A registry error there is swallowed, and the hive keeps its old
  // directory.
  try {
    reg.CloseKey();
  } catch (const sys::RegistryError&) {
    // A hive that cannot be written (full disk) keeps its directory; the list shows it.
  }
}

}  // namespace kestrum::core
