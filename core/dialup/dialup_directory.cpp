/*
 * Reads and writes the dial-up directory kept under RemoteAccess in the hive. Listing first
 * mirrors NetworkManager's connections, so the names returned include them.
 */
#include "core/dialup/dialup_directory.h"

#include "core/dialup/dialup_mirror.h"
#include "store/registry.h"

namespace kestrum::core {

void ListDialUpConnections(const Platform& platform, std::vector<std::string>& names) {
  // The mirror has to run before the read, so that newly mirrored names appear in the list and
  // removed ones no longer do.
  MirrorNetworkManagerConnections(platform);
  ReadDialUpDirectory(platform, names);
}

void ReadDialUpDirectory(const Platform& platform, std::vector<std::string>& names) {
  sys::Registry reg(platform.hive);
  reg.OpenKey("RemoteAccess\\Addresses");
  reg.GetValueNames(names);
  reg.CloseKey();
}

std::string GetDefaultConnection(const Platform& platform) {
  sys::Registry reg(platform.hive);
  reg.OpenKey("RemoteAccess");
  std::string name = reg.ReadString("Default");
  reg.CloseKey();
  return name;
}

void SetDefaultConnection(const Platform& platform, std::string_view name) {
  sys::Registry reg(platform.hive);
  reg.OpenKey("RemoteAccess");
  reg.WriteString("Default", name);
  reg.WriteString("InternetProfile", name);
  reg.CloseKey();
}

}  // namespace kestrum::core
