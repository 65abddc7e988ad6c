#pragma once
// NetworkManager, the system's connection manager, asked over the system bus.
//
// The real service lives in the module libkestrum-nm.so beside the program and is
// loaded on the first call, so that runs which never list or dial connections never
// load the bus libraries.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "sys/modules/module_loader.h"

namespace kestrum::sys {

// A stored connection profile.
struct NmConnection {
  std::string path;            // its settings object on the bus
  std::string id;              // the name the user sees
  std::string uuid;
  std::string type;            // "gsm", "cdma", "pppoe", "adsl", "bluetooth", "vpn", "wireguard", …
  std::string bluetooth_type;  // bluetooth.type ("dun", "panu", …); empty for other types
  std::string interface_name;  // the device it must run on (PPPoE: its parent); empty when any
};

// A device an active connection runs on.
struct NmDevice {
  std::string interface;
  std::uint32_t type = 0;  // NetworkManager's device type; 1 is Ethernet
};
inline constexpr std::uint32_t kNmDeviceEthernet = 1;

// A connection that is up or coming up.
struct NmActiveConnection {
  std::string path;             // the active connection object
  std::string connection_path;  // the stored connection it runs
  std::string uuid;
  std::vector<NmDevice> devices;
};

// One connection on the way to the Internet: the primary connection, or the one a VPN runs over.
struct NmLink {
  std::string type;  // the connection type: "802-3-ethernet", "802-11-wireless", "gsm", "vpn", …
  std::string id;
  std::string uuid;
  std::vector<std::uint32_t> device_types;
  std::string ssid;  // the access point's raw SSID bytes on Wi-Fi, else empty
};

// What NetworkManager says about the machine's connectivity now.
struct NmNetworkView {
  std::uint32_t state = 0;    // the manager's State; 60 is connected-site
  std::vector<NmLink> links;  // the primary connection first, then what it runs over; empty without one
};

// A refused or failed call: the D-Bus error name (NetworkManager's, or the bus's
// when NetworkManager cannot be reached) and its message.
struct NmFailure {
  std::string name;
  std::string message;
};

class NetworkManager {
 public:
  virtual ~NetworkManager() = default;
  // Fills connections with every stored connection, or fails and leaves it empty: a
  // listing is complete (connections removed meanwhile left out) or it is not given.
  virtual std::optional<NmFailure> ListConnections(std::vector<NmConnection>& connections) = 0;
  // Fills active with the connections that are up or coming up.
  virtual std::optional<NmFailure> ActiveConnections(std::vector<NmActiveConnection>& active) = 0;
  // Brings the stored connection up on a device NetworkManager chooses and waits a
  // little for the outcome; active_path is the new active connection. A failure
  // when NetworkManager refuses or the activation fails within the wait.
  virtual std::optional<NmFailure> Activate(const std::string& connection_path, std::string& active_path) = 0;
  // Takes an active connection down.
  virtual std::optional<NmFailure> Deactivate(const std::string& active_path) = 0;
  // Fills view with the manager's state and the primary connection.
  virtual std::optional<NmFailure> NetworkView(NmNetworkView& view) = 0;
};

// The module libkestrum-nm.so.
struct NetworkManagerModule {
  // A new service, owned by the caller.
  NetworkManager* (*create)();

  static constexpr const char* kFile = "libkestrum-nm.so";
  static constexpr auto kEntryPoints = std::tuple{
      EntryPoint{"kestrum_create_network_manager", &NetworkManagerModule::create},
  };
};

// The module's service, loaded on the first call. Without the module every call
// fails with kNmModuleMissing.
class ModuleNetworkManager : public NetworkManager {
 public:
  ModuleNetworkManager();
  ~ModuleNetworkManager() override;
  std::optional<NmFailure> ListConnections(std::vector<NmConnection>& connections) override;
  std::optional<NmFailure> ActiveConnections(std::vector<NmActiveConnection>& active) override;
  std::optional<NmFailure> Activate(const std::string& connection_path, std::string& active_path) override;
  std::optional<NmFailure> Deactivate(const std::string& active_path) override;
  std::optional<NmFailure> NetworkView(NmNetworkView& view) override;

 private:
  // The module's service, or null when the module cannot be loaded.
  NetworkManager* Service();

  std::unique_ptr<NetworkManager> service_;
  bool tried_ = false;
};

inline constexpr const char* kNmModuleMissing = "kestrum.ModuleMissing";

}  // namespace kestrum::sys
