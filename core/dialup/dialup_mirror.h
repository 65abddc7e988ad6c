#pragma once
// NetworkManager's dial-up connections, mirrored into the dial-up directory
// (RemoteAccess\Addresses) so that the main window, "-modem N" and the connection
// name forms offer them.
//
// | rule                           | behaviour                                                 |
// |--------------------------------|-----------------------------------------------------------|
// | what is mirrored               | types gsm, cdma, pppoe, adsl, bluetooth with type dun;    |
// |                                | vpn and wireguard too when asked for                      |
// | a mirrored entry               | name: the connection's id; REG_SZ data "nm:<uuid>"        |
// | entries written by hand        | any other data: kept as they are, never renamed           |
// | order                          | entries keep their places; new ones go to the end, in     |
// |                                | NetworkManager's order                                    |
// | a connection that is gone      | its entry is removed (so is a second entry of one uuid)   |
// | a renamed connection           | removed under the old name, added at the end              |
// | names taken (ignoring ASCII    | " (2)", " (3)", … added to the id, first free one         |
// | case)                          |                                                           |
// | an id the hive cannot hold     | (empty, control characters, not UTF-8) not mirrored       |
// | NetworkManager not reachable,  | nothing changes                                           |
// | or its listing incomplete      |                                                           |
// | the hive cannot be saved       | nothing changes, silently                                 |

#include <string>
#include <string_view>
#include <vector>

#include "core/platform.h"
#include "sys/nm/network_manager.h"

namespace kestrum::core {

// The directory key's values as they stand: a mirrored entry has its uuid.
struct DirectoryEntry {
  std::string name;
  std::string mirrored_uuid;  // empty for an entry written by hand
};

// A connection that belongs in the directory.
struct MirroredConnection {
  std::string id;
  std::string uuid;
};

// What makes the directory agree with NetworkManager: values to delete, then
// values to add at the end, in this order.
struct MirrorChanges {
  std::vector<std::string> removed;
  std::vector<MirroredConnection> added;  // id holds the entry's name, suffix included
  bool empty() const { return removed.empty() && added.empty(); }
};

// The data of a mirrored entry.
std::string MirroredData(std::string_view uuid);
// The uuid named by a value's data, or empty when the value was written by hand.
std::string MirroredUuid(bool is_string, std::string_view data);

// The connections of dial-up types, in NetworkManager's order.
std::vector<MirroredConnection> DialUpConnectionsOf(const std::vector<sys::NmConnection>& connections,
                                                    bool with_vpn);

// The changes that bring entries in line with connections.
MirrorChanges PlanMirror(const std::vector<DirectoryEntry>& entries,
                         const std::vector<MirroredConnection>& connections);

// Brings the directory in line with NetworkManager, as bridge.ini asks; writes the
// hive only when something differs. Silent when NetworkManager cannot be asked.
void MirrorNetworkManagerConnections(const Platform& platform);

}  // namespace kestrum::core
