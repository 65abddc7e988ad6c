/*
 * Drives a python3-dbusmock NetworkManager on a private system bus by running gdbus against it.
 * The constructor starts the bus daemon first and then, if asked, the mock. The mock's start waits
 * until the NetworkManager name is owned. Every other method goes through Gdbus, which throws when
 * gdbus exits non-zero. Methods that create objects return the first single-quoted text of gdbus's
 * printed reply as the new object's path. primary_added_ records whether the primary-connection
 * properties exist on the current mock, and Restart resets it because a fresh mock lacks them.
 */
#include "tests/support/mock_network_manager.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "tests/support/private_bus.h"
#include "tests/support/process.h"

namespace kestrum::test {

namespace {

// The manager object itself: its properties, its ActivateConnection and its recorded calls are
// reached here.
constexpr const char* kNmPath = "/org/freedesktop/NetworkManager";
// The mock's own object, where dbusmock helpers such as AddEthernetDevice, AddAccessPoint and
// SetProperty are called.
constexpr const char* kMockPath = "/org/freedesktop";

// The text between the first pair of single quotes at or after from.
std::string Quoted(const std::string& text, std::size_t from) {
  // With no opening quote the result is empty, and with no closing quote it runs to the end of
  // text. For example, "(objectpath '/a/b',)" from 0 gives /a/b.
  const std::size_t open = text.find('\'', from);
  if (open == std::string::npos) return {};
  const std::size_t close = text.find('\'', open + 1);
  return text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
}

}  // namespace

MockNetworkManager::MockNetworkManager(bool with_network_manager) {
  // The bus is started as a system-type bus (session_type false), and address_ is filled in before
  // the mock or gdbus needs it.
  daemon_ = StartPrivateBus(dir_.path(), false, address_);
  if (with_network_manager) StartNetworkManager();
}

void MockNetworkManager::StartNetworkManager() {
  // The mock appends to the same bus.log the daemon writes, so the output of both processes ends
  // up in one file.
  const int log = open((dir_ / "bus.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  mock_ = StartProcess({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "networkmanager"},
                       {{"PATH", "/usr/bin:/bin"}, {"DBUS_SYSTEM_BUS_ADDRESS", address_}}, dir_.path(), log, log);
  // The child got its own copy at fork, so the parent's descriptor is no longer needed.
  if (log >= 0) close(log);
  // Blocks for up to 20 seconds until the mock owns the name; a non-zero gdbus exit throws, so the
  // constructor fails instead of leaving tests talking to nobody.
  Gdbus({"wait", "--system", "--timeout", "20", "org.freedesktop.NetworkManager"});
}

void MockNetworkManager::Restart() {
  StopProcess(mock_);
  // A fresh mock has neither primary property, so the next SetPrimary must add them again.
  primary_added_ = false;
  StartNetworkManager();
}

MockNetworkManager::~MockNetworkManager() {
  // StopProcess does nothing for a pid of -1, so this also holds when the object was built without
  // NetworkManager.
  StopProcess(mock_);
  StopProcess(daemon_);
}

std::string MockNetworkManager::Gdbus(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/gdbus"};
  argv.insert(argv.end(), args.begin(), args.end());
  // PATH and the bus address are gdbus's whole environment; DBUS_SYSTEM_BUS_ADDRESS points its
  // --system option at the private bus.
  const ProcessResult result =
      RunProcess(argv, {{"PATH", "/usr/bin:/bin"}, {"DBUS_SYSTEM_BUS_ADDRESS", address_}}, dir_.path());
  if (result.exit_code != 0) throw std::runtime_error("gdbus " + args.at(0) + " failed: " + result.err);
  return result.out;
}

std::string MockNetworkManager::AddConnection(const std::string& id, const std::string& uuid, const std::string& type,
                                              const std::string& more) {
  // For example, id "a", uuid "u", type "t" and an empty more give {'connection': {'id': <'a'>,
  // 'uuid': <'u'>, 'type': <'t'>}}, the a{sa{sv}} argument of AddConnection.
  std::string settings = "{'connection': {'id': <'" + id + "'>, 'uuid': <'" + uuid + "'>, 'type': <'" + type + "'>}";
  if (!more.empty()) settings += ", " + more;
  settings += "}";
  // The reply is printed as (objectpath '...',), so the first quoted text is the new connection's
  // path.
  return Quoted(Gdbus({"call", "--system", "-d", "org.freedesktop.NetworkManager", "-o",
                       "/org/freedesktop/NetworkManager/Settings", "-m",
                       "org.freedesktop.NetworkManager.Settings.AddConnection", settings}),
                0);
}

void MockNetworkManager::RemoveConnection(const std::string& path) {
  Gdbus({"call", "--system", "-d", "org.freedesktop.NetworkManager", "-o", path, "-m",
         "org.freedesktop.NetworkManager.Settings.Connection.Delete"});
}

void MockNetworkManager::ReplaceGetSettings(const std::string& path, const std::string& code) {
  // dbusmock's AddMethod on the connection object installs GetSettings with no input, an a{sa{sv}}
  // result and code as its body, so later calls on that path run code.
  Gdbus({"call", "--system", "-d", "org.freedesktop.NetworkManager", "-o", path, "-m",
         "org.freedesktop.DBus.Mock.AddMethod", "org.freedesktop.NetworkManager.Settings.Connection", "GetSettings", "",
         "a{sa{sv}}", code});
}

std::string MockNetworkManager::AddEthernetDevice(const std::string& name, const std::string& interface) {
  // The call goes to the mock object, not the manager; the first quoted text of the reply is the
  // new device's path.
  return Quoted(Gdbus({"call", "--system", "-d", "org.freedesktop.NetworkManager", "-o", kMockPath, "-m",
                       "org.freedesktop.DBus.Mock.AddEthernetDevice", name, interface, "100"}),
                0);
}

std::string MockNetworkManager::AddDevice(const std::string& name, const std::string& interface, unsigned type) {
  // Only type 2 gets a Wi-Fi device from dbusmock, and any other type starts as an Ethernet
  // device. The DeviceType set afterwards then reports the requested number, so type 8 gives an
  // Ethernet-built device that says 8.
  const std::string path = type == 2 ? Quoted(Gdbus({"call", "--system", "-d", "org.freedesktop.NetworkManager", "-o",
                                                     kMockPath, "-m", "org.freedesktop.DBus.Mock.AddWiFiDevice", name,
                                                     interface, "100"}),
                                              0)
                                     : AddEthernetDevice(name, interface);
  SetProperty(path, "org.freedesktop.NetworkManager.Device", "DeviceType", "<uint32 " + std::to_string(type) + ">");
  return path;
}

std::string MockNetworkManager::AddAccessPoint(const std::string& device_path, const std::string& name,
                                               const std::string& ssid) {
  // The hardware address and the numbers after it go to dbusmock unchanged for every access point;
  // only the device, name and SSID vary.
  return Quoted(Gdbus({"call", "--system", "-d", "org.freedesktop.NetworkManager", "-o", kMockPath, "-m",
                       "org.freedesktop.DBus.Mock.AddAccessPoint", device_path, name, ssid, "00:11:22:33:44:55", "2",
                       "2412", "54000", "80", "1"}),
                0);
}

std::string MockNetworkManager::AddActiveConnection(const std::string& device_path,
                                                    const std::string& connection_path, const std::string& name,
                                                    const std::string& access_point) {
  // The device path is wrapped as a one-element GVariant array, e.g. ['/d/1']. access_point
  // defaults to "/" for devices without one.
  return Quoted(Gdbus({"call", "--system", "-d", "org.freedesktop.NetworkManager", "-o", kMockPath, "-m",
                       "org.freedesktop.DBus.Mock.AddActiveConnection", "['" + device_path + "']", connection_path,
                       access_point, name, "2"}),
                0);
}

void MockNetworkManager::SetPrimary(const std::string& active_path, const std::string& type) {
  // An empty active_path becomes "/", the object path meaning no primary connection.
  const std::string path = active_path.empty() ? "/" : active_path;
  // The template lacks both properties: they are added once, then changed.
  if (!primary_added_) {
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"PrimaryConnection", "<objectpath '/'>"},
                                      {"PrimaryConnectionType", "<''>"}}) {
      // Each property is added with an empty value, so the SetProperty calls below change it and
      // announce the change.
      Gdbus({"call", "--system", "-d", "org.freedesktop.NetworkManager", "-o", kNmPath, "-m",
             "org.freedesktop.DBus.Mock.AddProperty", "org.freedesktop.NetworkManager", name, value});
    }
    primary_added_ = true;
  }
  // The type is set before the path, so a client that reacts to PrimaryConnection changing already
  // reads the new type.
  SetProperty(kNmPath, "org.freedesktop.NetworkManager", "PrimaryConnectionType", "<'" + type + "'>");
  SetProperty(kNmPath, "org.freedesktop.NetworkManager", "PrimaryConnection", "<objectpath '" + path + "'>");
}

void MockNetworkManager::SetState(unsigned state) {
  // For example, SetState(70) sends <uint32 70>.
  SetProperty(kNmPath, "org.freedesktop.NetworkManager", "State", "<uint32 " + std::to_string(state) + ">");
}

void MockNetworkManager::SetProperty(const std::string& path, const std::string& interface, const std::string& name,
                                     const std::string& value) {
  // The target path is an argument to the mock object's SetProperty, so this one call serves the
  // manager, devices, connections and access points alike.
  Gdbus({"call", "--system", "-d", "org.freedesktop.NetworkManager", "-o", kMockPath, "-m",
         "org.freedesktop.DBus.Mock.SetProperty", path, interface, name, value});
}

void MockNetworkManager::FailActivation(const std::string& error_name, const std::string& message) {
  // ActivateConnection is replaced by a method that takes three object paths and returns one. Its
  // Python body raises a DBusException named error_name; both strings are pasted between single
  // quotes in that body.
  Gdbus({"call", "--system", "-d", "org.freedesktop.NetworkManager", "-o", kNmPath, "-m",
         "org.freedesktop.DBus.Mock.AddMethod", "org.freedesktop.NetworkManager", "ActivateConnection", "ooo", "o",
         "raise dbus.exceptions.DBusException('" + message + "', name='" + error_name + "')"});
}

void MockNetworkManager::EndActivationsWith(unsigned reason) {
  // The interface name with its own quotes, ready to paste into the Python body.
  const std::string active = "'org.freedesktop.NetworkManager.Connection.Active'";
  // The replacement first runs the template's own activate_connection. It then sets the new active
  // connection's State to 4 and emits StateChanged with 4 and reason, so a client sees an
  // activation start and then end.
  Gdbus({"call", "--system", "-d", "org.freedesktop.NetworkManager", "-o", kNmPath, "-m",
         "org.freedesktop.DBus.Mock.AddMethod", "org.freedesktop.NetworkManager", "ActivateConnection", "ooo", "o",
         "ret = self.activate_connection(self, args[0], args[1], args[2])\n"
         "objects[ret].Set(" + active + ", 'State', dbus.UInt32(4))\n"
         "objects[ret].EmitSignal(" + active + ", 'StateChanged', 'uu', [dbus.UInt32(4), dbus.UInt32(" +
             std::to_string(reason) + ")])"});
}

std::vector<std::string> MockNetworkManager::Calls(const std::string& method) {
  // The reply lists each recorded call as (uint64 time, [arguments]), so each uint64 marks one
  // call.
  const std::string out = Gdbus({"call", "--system", "-d", "org.freedesktop.NetworkManager", "-o", kNmPath, "-m",
                                 "org.freedesktop.DBus.Mock.GetMethodCalls", method});
  std::vector<std::string> first_arguments;
  // The first quoted text after each uint64 is taken as that call's first argument. The search
  // resumes one character later, so each call is counted once, in the order printed.
  for (std::size_t at = out.find("uint64"); at != std::string::npos; at = out.find("uint64", at + 1)) {
    first_arguments.push_back(Quoted(out, at));
  }
  return first_arguments;
}

// Only the bus daemon gets the signal; the mock process keeps running.
void MockNetworkManager::SignalBus(int signal) const { kill(daemon_, signal); }

}  // namespace kestrum::test
