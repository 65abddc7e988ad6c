#include "tests/support/fakes.h"

#include <filesystem>

namespace kestrum::test {

std::optional<sys::NmFailure> FakeNetworkManager::ListConnections(std::vector<sys::NmConnection>& out) {
  ++list_calls;
  // Cleared before the unreachable check, so a failing call leaves the output empty; list_calls
  // counts failing calls too.
  out.clear();
  if (unreachable) return unreachable;
  out = connections;
  return std::nullopt;
}

std::optional<sys::NmFailure> FakeNetworkManager::ActiveConnections(std::vector<sys::NmActiveConnection>& out) {
  out.clear();
  if (unreachable) return unreachable;
  out = active;
  return std::nullopt;
}

std::optional<sys::NmFailure> FakeNetworkManager::Activate(const std::string& connection_path,
                                                           std::string& active_path) {
  if (unreachable) return unreachable;
  // Recorded after the unreachable check but before activate_failure, so activated lists attempts
  // refused by activate_failure as well.
  activated.push_back(connection_path);
  if (activate_failure) return activate_failure;
  for (const sys::NmConnection& connection : connections) {
    if (connection.path != connection_path) continue;
    // Numbered by activated.size(), so refused attempts still use up numbers: a third call that
    // succeeds gives /ActiveConnection/3.
    active_path = "/ActiveConnection/" + std::to_string(activated.size());
    active.push_back({active_path, connection_path, connection.uuid, {}});
    return std::nullopt;
  }
  return sys::NmFailure{"org.freedesktop.NetworkManager.UnknownConnection", "no such connection"};
}

std::optional<sys::NmFailure> FakeNetworkManager::Deactivate(const std::string& active_path) {
  if (unreachable) return unreachable;
  deactivated.push_back(active_path);
  // An unknown path is still recorded and succeeds, with nothing removed.
  std::erase_if(active, [&](const sys::NmActiveConnection& a) { return a.path == active_path; });
  return std::nullopt;
}

std::optional<sys::NmFailure> FakeNetworkManager::NetworkView(sys::NmNetworkView& out) {
  out = {};
  if (unreachable) return unreachable;
  out = view;
  return std::nullopt;
}

sys::NmConnection& FakeNetworkManager::Add(const std::string& id, const std::string& uuid, const std::string& type,
                                           const std::string& bluetooth_type) {
  unreachable.reset();
  connections.push_back({"/Settings/" + uuid, id, uuid, type, bluetooth_type, ""});
  // The reference stays valid only until connections grows again.
  return connections.back();
}

// The working directory must exist before the settings file can be written into it.
CoreFixture::CoreFixture() { std::filesystem::create_directories(cwd.Get()); }

void CoreFixture::WriteHive(const HiveFileText& text) const { WriteFile(hive.path(), text); }

}  // namespace kestrum::test
