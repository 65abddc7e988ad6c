#pragma once
// A private D-Bus daemon used as the system bus, with python3-dbusmock's
// NetworkManager template on it. Both processes end with the object.

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kestrum::test {

class MockNetworkManager {
 public:
  // with_network_manager false gives a bus on which nobody owns NetworkManager's name.
  explicit MockNetworkManager(bool with_network_manager = true);
  ~MockNetworkManager();
  MockNetworkManager(const MockNetworkManager&) = delete;
  MockNetworkManager& operator=(const MockNetworkManager&) = delete;

  // Ends NetworkManager and starts a fresh one, with none of the objects added so far.
  void Restart();

  // The bus address, for DBUS_SYSTEM_BUS_ADDRESS.
  const std::string& address() const { return address_; }

  // Adds a stored connection; more holds further settings groups in GVariant text,
  // e.g. "'bluetooth': {'type': <'dun'>}". Returns its object path.
  std::string AddConnection(const std::string& id, const std::string& uuid, const std::string& type,
                            const std::string& more = "");
  void RemoveConnection(const std::string& path);
  // From now on reading the connection's settings runs this Python code in the mock
  // instead ("import time; time.sleep(5)" stalls NetworkManager, "import os; os._exit(0)"
  // ends it in the middle of a listing).
  void ReplaceGetSettings(const std::string& path, const std::string& code);
  // Adds an Ethernet device; returns its object path.
  std::string AddEthernetDevice(const std::string& name, const std::string& interface);
  // Adds a device of that NetworkManager type (1 Ethernet, 2 Wi-Fi, 5 Bluetooth, 8 modem).
  std::string AddDevice(const std::string& name, const std::string& interface, unsigned type);
  // Adds an access point to a Wi-Fi device; returns its object path.
  std::string AddAccessPoint(const std::string& device_path, const std::string& name, const std::string& ssid);
  // Marks the connection active on the device (on the access point, for Wi-Fi); returns
  // the active connection's path.
  std::string AddActiveConnection(const std::string& device_path, const std::string& connection_path,
                                  const std::string& name, const std::string& access_point = "/");
  // Makes the active connection the primary one, of that type; "/" and "" for none. The
  // manager announces the change with the standard PropertiesChanged signal.
  void SetPrimary(const std::string& active_path, const std::string& type);
  // The manager's State (70 connected-global, 60 connected-site, 20 disconnected).
  void SetState(unsigned state);
  // Sets a property of any object from GVariant text and announces it.
  void SetProperty(const std::string& path, const std::string& interface, const std::string& name,
                   const std::string& value);
  // From now on ActivateConnection answers with this D-Bus error.
  void FailActivation(const std::string& error_name, const std::string& message);
  // From now on an activation starts and then ends with NetworkManager's state reason
  // (9: secrets were required but not provided, as without a secret agent).
  void EndActivationsWith(unsigned reason);
  // The first argument of every call of a NetworkManager method, in call order.
  std::vector<std::string> Calls(const std::string& method);

  // Stops (SIGSTOP) or continues (SIGCONT) the bus daemon, as a hung system bus would.
  void SignalBus(int signal) const;

  // Runs gdbus on the bus; its standard output.
  std::string Gdbus(const std::vector<std::string>& args);

 private:
  void StartNetworkManager();

  TempDir dir_;
  std::string address_;
  pid_t daemon_ = -1;
  pid_t mock_ = -1;
  bool primary_added_ = false;
};

}  // namespace kestrum::test
