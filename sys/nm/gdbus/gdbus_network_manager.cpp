#include "sys/nm/gdbus/gdbus_network_manager.h"

#include <gio/gio.h>

#include <array>
#include <utility>

#include "sys/modules/gio_limit.h"

namespace kestrum::sys {

namespace {

constexpr const char* kBusName = "org.freedesktop.NetworkManager";
constexpr const char* kManagerPath = "/org/freedesktop/NetworkManager";
constexpr const char* kManagerInterface = "org.freedesktop.NetworkManager";
constexpr const char* kSettingsPath = "/org/freedesktop/NetworkManager/Settings";
constexpr const char* kSettingsInterface = "org.freedesktop.NetworkManager.Settings";
constexpr const char* kConnectionInterface = "org.freedesktop.NetworkManager.Settings.Connection";
constexpr const char* kActiveInterface = "org.freedesktop.NetworkManager.Connection.Active";
constexpr const char* kDeviceInterface = "org.freedesktop.NetworkManager.Device";
constexpr const char* kWirelessInterface = "org.freedesktop.NetworkManager.Device.Wireless";
constexpr const char* kAccessPointInterface = "org.freedesktop.NetworkManager.AccessPoint";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";

// A stopped bus daemon would hold the program in the connection's handshake without end.
constexpr guint kConnectLimitMs = 2000;
// Questions are answered at once by a running NetworkManager; a short limit keeps a
// hung service from holding the program.
constexpr int kQueryTimeoutMs = 2000;
// One listing, however many connections: their settings are read against one deadline.
constexpr gint64 kListingLimitMs = 3000;
// How long an activation is waited for, its authorisation by the user and its outcome
// included; a line still coming up after that is left to come up.
constexpr gint64 kActivationLimitMs = 30000;

constexpr guint32 kActiveActivated = 2;
constexpr guint32 kActiveDeactivating = 3;
constexpr guint32 kActiveDeactivated = 4;

// Owns one GLib reference.
struct VariantRef {
  GVariant* v = nullptr;
  explicit VariantRef(GVariant* variant = nullptr) : v(variant) {}
  VariantRef(VariantRef&& other) noexcept : v(std::exchange(other.v, nullptr)) {}
  VariantRef& operator=(VariantRef&& other) noexcept {
    std::swap(v, other.v);
    return *this;
  }
  ~VariantRef() {
    if (v != nullptr) g_variant_unref(v);
  }
  explicit operator bool() const { return v != nullptr; }
};

NmFailure FailureOf(GError* error) {
  NmFailure failure;
  gchar* remote = g_dbus_error_get_remote_error(error);
  failure.name = remote != nullptr ? remote : "org.freedesktop.DBus.Error.Failed";
  g_free(remote);
  g_dbus_error_strip_remote_error(error);
  failure.message = error->message != nullptr ? error->message : "";
  g_error_free(error);
  return failure;
}

// The object asked no longer exists: NetworkManager removed it between two calls.
bool ObjectIsGone(const NmFailure& failure) {
  return failure.name == "org.freedesktop.DBus.Error.UnknownObject" ||
         failure.name == "org.freedesktop.DBus.Error.UnknownMethod";
}

// The text of a string entry of a dictionary (a{sv}), or empty.
std::string LookupString(GVariant* dict, const char* key) {
  VariantRef value(g_variant_lookup_value(dict, key, G_VARIANT_TYPE_STRING));
  return value ? g_variant_get_string(value.v, nullptr) : std::string();
}

std::string LookupPath(GVariant* dict, const char* key) {
  VariantRef value(g_variant_lookup_value(dict, key, G_VARIANT_TYPE_OBJECT_PATH));
  return value ? g_variant_get_string(value.v, nullptr) : std::string();
}

guint32 LookupUint(GVariant* dict, const char* key, guint32 fallback) {
  VariantRef value(g_variant_lookup_value(dict, key, G_VARIANT_TYPE_UINT32));
  return value ? g_variant_get_uint32(value.v) : fallback;
}

bool LookupBool(GVariant* dict, const char* key) {
  VariantRef value(g_variant_lookup_value(dict, key, G_VARIANT_TYPE_BOOLEAN));
  return value && g_variant_get_boolean(value.v);
}

std::string LookupBytes(GVariant* dict, const char* key) {
  VariantRef value(g_variant_lookup_value(dict, key, G_VARIANT_TYPE_BYTESTRING));
  if (!value) return {};
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_variant_get_fixed_array(value.v, &size, 1));
  return std::string(bytes, size);
}

// "/" is how NetworkManager says "no object".
bool NoObject(const std::string& path) { return path.empty() || path == "/"; }

// Connection types whose traffic runs over another connection.
bool IsVpnType(const std::string& type) { return type == "vpn" || type == "wireguard"; }

std::vector<std::string> LookupPaths(GVariant* dict, const char* key) {
  std::vector<std::string> paths;
  VariantRef value(g_variant_lookup_value(dict, key, G_VARIANT_TYPE_OBJECT_PATH_ARRAY));
  if (!value) return paths;
  GVariantIter iter;
  g_variant_iter_init(&iter, value.v);
  const gchar* path = nullptr;
  while (g_variant_iter_next(&iter, "&o", &path)) paths.emplace_back(path);
  return paths;
}

// A connection's reading of the a{sa{sv}} that GetSettings answers.
NmConnection ConnectionOf(const std::string& path, GVariant* settings) {
  NmConnection connection;
  connection.path = path;
  VariantRef base(g_variant_lookup_value(settings, "connection", G_VARIANT_TYPE_VARDICT));
  if (base) {
    connection.id = LookupString(base.v, "id");
    connection.uuid = LookupString(base.v, "uuid");
    connection.type = LookupString(base.v, "type");
    connection.interface_name = LookupString(base.v, "interface-name");
  }
  VariantRef bluetooth(g_variant_lookup_value(settings, "bluetooth", G_VARIANT_TYPE_VARDICT));
  if (bluetooth) connection.bluetooth_type = LookupString(bluetooth.v, "type");
  VariantRef pppoe(g_variant_lookup_value(settings, "pppoe", G_VARIANT_TYPE_VARDICT));
  if (pppoe) {
    const std::string parent = LookupString(pppoe.v, "parent");
    if (!parent.empty()) connection.interface_name = parent;
  }
  return connection;
}

// NetworkManager's words for why an activation ended (its active connection state reasons).
std::string ReasonText(guint32 reason) {
  static constexpr std::array<const char*, 15> kReasons = {
      "unknown reason",
      "no reason given",
      "disconnected by the user",
      "the device was disconnected",
      "the service providing the connection stopped",
      "the IP configuration was invalid",
      "the connection attempt timed out",
      "the service providing the connection did not start in time",
      "the service providing the connection failed to start",
      "secrets were required, but not provided",
      "the login failed",
      "the connection was removed",
      "a connection it depends on failed",
      "the device could not be set up",
      "the device was removed",
  };
  return reason < kReasons.size() ? kReasons[reason] : "unknown reason";
}

NmFailure ActivationFailed(guint32 reason) { return {"org.freedesktop.NetworkManager.ActivationFailed", ReasonText(reason)}; }

// The outcome of one activation: the state changes of its active connection.
struct ActivationWatch {
  std::string path;  // known once ActivateConnection has answered
  std::vector<std::pair<std::string, std::pair<guint32, guint32>>> changes;  // path, (state, reason)
  bool timed_out = false;
};

void OnStateChanged(GDBusConnection*, const gchar*, const gchar* object_path, const gchar*, const gchar*,
                    GVariant* parameters, gpointer data) {
  auto* watch = static_cast<ActivationWatch*>(data);
  guint32 state = 0;
  guint32 reason = 0;
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
  g_variant_get(parameters, "(uu)", &state, &reason);
  watch->changes.push_back({object_path, {state, reason}});
}

gboolean OnWatchTimeout(gpointer data) {
  static_cast<ActivationWatch*>(data)->timed_out = true;
  return G_SOURCE_REMOVE;
}

// The milliseconds left until a deadline of g_get_monotonic_time(); 0 when it has passed.
int MsLeft(gint64 deadline) {
  const gint64 left = (deadline - g_get_monotonic_time()) / 1000;
  return left > 0 ? static_cast<int>(left) : 0;
}

NmFailure DeadlinePassed(const char* what) {
  return {"org.freedesktop.DBus.Error.Timeout", std::string(what) + " did not answer in time"};
}

// A private connection to the bus at address once it is made, or the failure; the
// handshake is given kConnectLimitMs.
std::optional<NmFailure> ConnectWithin(const gchar* address, GDBusConnection*& bus) {
  // Left to the attempt when the limit passes: it may still finish. The process ends
  // soon after.
  auto* connecting = new Connecting;
  const auto start = [address, connecting] {
    g_dbus_connection_new_for_address(address,
                                      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                      nullptr, nullptr, OnConnected<g_dbus_connection_new_for_address_finish>, connecting);
  };
  if (!FinishesWithin(kConnectLimitMs, start, connecting->done)) return DeadlinePassed("the system bus");
  std::optional<NmFailure> failure;
  bus = connecting->bus;
  if (bus == nullptr) failure = FailureOf(connecting->error);
  delete connecting;
  return failure;
}

class GDBusNetworkManager : public NetworkManager {
 public:
  ~GDBusNetworkManager() override {
    if (bus_ != nullptr) {
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
  }

  std::optional<NmFailure> ListConnections(std::vector<NmConnection>& connections) override {
    connections.clear();
    const gint64 deadline = g_get_monotonic_time() + kListingLimitMs * 1000;
    GVariant* reply = nullptr;
    if (auto failure = Call(kSettingsPath, kSettingsInterface, "ListConnections", nullptr, "(ao)", reply)) {
      return failure;
    }
    VariantRef paths(reply);
    GVariantIter* iter = nullptr;
    g_variant_get(paths.v, "(ao)", &iter);
    const gchar* path = nullptr;
    while (g_variant_iter_next(iter, "&o", &path)) {
      GVariant* settings = nullptr;
      std::optional<NmFailure> failure;
      if (const int left = MsLeft(deadline); left == 0) {
        failure = DeadlinePassed("NetworkManager");
      } else {
        failure = Call(path, kConnectionInterface, "GetSettings", nullptr, "(a{sa{sv}})", settings, left);
      }
      if (failure) {
        // A connection removed meanwhile is simply not listed. Any other failure (a time-out,
        // NetworkManager going away) leaves the listing incomplete, and an incomplete listing
        // must not pass for one whose missing connections were removed.
        if (ObjectIsGone(*failure)) continue;
        g_variant_iter_free(iter);
        connections.clear();
        return failure;
      }
      VariantRef held(settings);
      VariantRef dict(g_variant_get_child_value(held.v, 0));
      connections.push_back(ConnectionOf(path, dict.v));
    }
    g_variant_iter_free(iter);
    return std::nullopt;
  }

  std::optional<NmFailure> ActiveConnections(std::vector<NmActiveConnection>& active) override {
    active.clear();
    VariantRef manager;
    if (auto failure = GetAll(kManagerPath, kManagerInterface, manager)) return failure;
    for (const std::string& path : LookupPaths(manager.v, "ActiveConnections")) {
      VariantRef props;
      if (GetAll(path.c_str(), kActiveInterface, props)) continue;  // gone meanwhile
      NmActiveConnection connection{path, LookupPath(props.v, "Connection"), LookupString(props.v, "Uuid"), {}};
      for (const std::string& device_path : LookupPaths(props.v, "Devices")) {
        VariantRef device;
        if (GetAll(device_path.c_str(), kDeviceInterface, device)) continue;
        connection.devices.push_back({LookupString(device.v, "Interface"), LookupUint(device.v, "DeviceType", 0)});
      }
      active.push_back(std::move(connection));
    }
    return std::nullopt;
  }

  std::optional<NmFailure> Activate(const std::string& connection_path, std::string& active_path) override {
    active_path.clear();
    if (auto failure = Connect()) return failure;
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    ActivationWatch watch;
    // Subscribed before the call, so that a change right after its answer is not missed.
    const guint subscription = g_dbus_connection_signal_subscribe(
        bus_, nullptr, kActiveInterface, "StateChanged", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnStateChanged,
        &watch, nullptr);
    std::optional<NmFailure> failure = ActivateAndWatch(connection_path, watch);
    g_dbus_connection_signal_unsubscribe(bus_, subscription);
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    if (!failure) active_path = watch.path;
    return failure;
  }

  std::optional<NmFailure> NetworkView(NmNetworkView& view) override {
    view = {};
    VariantRef manager;
    if (auto failure = GetAll(kManagerPath, kManagerInterface, manager)) return failure;
    view.state = LookupUint(manager.v, "State", 0);
    const std::string primary = LookupPath(manager.v, "PrimaryConnection");
    if (NoObject(primary)) return std::nullopt;
    VariantRef props;
    // The primary connection went down between the two calls: no connection now.
    if (GetAll(primary.c_str(), kActiveInterface, props)) return std::nullopt;
    NmLink link = LinkOf(props.v);
    const std::string primary_type = LookupString(manager.v, "PrimaryConnectionType");
    if (!primary_type.empty()) link.type = primary_type;
    const bool vpn = LookupBool(props.v, "Vpn") || IsVpnType(link.type);
    view.links.push_back(std::move(link));
    if (vpn) {
      const std::string below = UnderlyingConnection(primary, props.v, LookupPaths(manager.v, "ActiveConnections"));
      VariantRef below_props;
      if (!below.empty() && !GetAll(below.c_str(), kActiveInterface, below_props)) {
        view.links.push_back(LinkOf(below_props.v));
      }
    }
    return std::nullopt;
  }

  std::optional<NmFailure> Deactivate(const std::string& active_path) override {
    GVariant* reply = nullptr;
    if (auto failure = Call(kManagerPath, kManagerInterface, "DeactivateConnection",
                            g_variant_new("(o)", active_path.c_str()), "()", reply)) {
      return failure;
    }
    g_variant_unref(reply);
    return std::nullopt;
  }

 private:
  // Connects once: a private connection, so that nothing else in the process shares
  // its state, and only to a bus on which NetworkManager is already running.
  std::optional<NmFailure> Connect() {
    if (bus_ != nullptr || connect_failure_) return connect_failure_;
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (address == nullptr) return connect_failure_ = FailureOf(error);
    connect_failure_ = ConnectWithin(address, bus_);
    g_free(address);
    if (connect_failure_) return connect_failure_;
    g_dbus_connection_set_exit_on_close(bus_, FALSE);

    GVariant* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", kBusName),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                  kQueryTimeoutMs, nullptr, &error);
    if (reply == nullptr) return connect_failure_ = FailureOf(error);
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    if (!owned) {
      connect_failure_ = NmFailure{"org.freedesktop.DBus.Error.ServiceUnknown", "NetworkManager is not running"};
    }
    return connect_failure_;
  }

  // One method call of NetworkManager; reply holds the answer on success.
  std::optional<NmFailure> Call(const char* path, const char* interface, const char* method, GVariant* arguments,
                                const char* reply_type, GVariant*& reply, int timeout_ms = kQueryTimeoutMs,
                                GDBusCallFlags flags = G_DBUS_CALL_FLAGS_NONE) {
    reply = nullptr;
    if (auto failure = Connect()) {
      if (arguments != nullptr) g_variant_unref(g_variant_ref_sink(arguments));
      return failure;
    }
    GError* error = nullptr;
    reply = g_dbus_connection_call_sync(bus_, kBusName, path, interface, method, arguments,
                                        G_VARIANT_TYPE(reply_type),
                                        static_cast<GDBusCallFlags>(flags | G_DBUS_CALL_FLAGS_NO_AUTO_START),
                                        timeout_ms, nullptr, &error);
    if (reply == nullptr) return FailureOf(error);
    return std::nullopt;
  }

  // The properties of one interface of an object, as a{sv}.
  std::optional<NmFailure> GetAll(const char* path, const char* interface, VariantRef& props) {
    GVariant* reply = nullptr;
    if (auto failure = Call(path, kPropertiesInterface, "GetAll", g_variant_new("(s)", interface), "(a{sv})", reply)) {
      return failure;
    }
    VariantRef held(reply);
    props = VariantRef(g_variant_get_child_value(held.v, 0));
    return std::nullopt;
  }

  // An active connection's type, names, device types and, on Wi-Fi, the SSID.
  NmLink LinkOf(GVariant* active) {
    NmLink link{LookupString(active, "Type"), LookupString(active, "Id"), LookupString(active, "Uuid"), {}, {}};
    std::string access_point = LookupPath(active, "SpecificObject");
    for (const std::string& device_path : LookupPaths(active, "Devices")) {
      VariantRef device;
      if (GetAll(device_path.c_str(), kDeviceInterface, device)) continue;
      link.device_types.push_back(LookupUint(device.v, "DeviceType", 0));
      VariantRef wireless;
      if (NoObject(access_point) && !GetAll(device_path.c_str(), kWirelessInterface, wireless)) {
        access_point = LookupPath(wireless.v, "ActiveAccessPoint");
      }
    }
    VariantRef point;
    if (!NoObject(access_point) && !GetAll(access_point.c_str(), kAccessPointInterface, point)) {
      link.ssid = LookupBytes(point.v, "Ssid");
    }
    return link;
  }

  // The active connection a VPN runs over: the one on its device, else the first other
  // activated connection that is no VPN itself. Empty when there is none.
  std::string UnderlyingConnection(const std::string& vpn_path, GVariant* vpn, const std::vector<std::string>& active) {
    for (const std::string& device_path : LookupPaths(vpn, "Devices")) {
      VariantRef device;
      if (GetAll(device_path.c_str(), kDeviceInterface, device)) continue;
      const std::string on_device = LookupPath(device.v, "ActiveConnection");
      if (!NoObject(on_device) && on_device != vpn_path) return on_device;
    }
    for (const std::string& path : active) {
      if (path == vpn_path) continue;
      VariantRef props;
      if (GetAll(path.c_str(), kActiveInterface, props)) continue;
      if (LookupUint(props.v, "State", 0) == kActiveActivated && !LookupBool(props.v, "Vpn") &&
          !IsVpnType(LookupString(props.v, "Type"))) {
        return path;
      }
    }
    return {};
  }

  std::optional<NmFailure> ActivateAndWatch(const std::string& connection_path, ActivationWatch& watch) {
    const gint64 deadline = g_get_monotonic_time() + kActivationLimitMs * 1000;
    GVariant* reply = nullptr;
    if (auto failure = Call(kManagerPath, kManagerInterface, "ActivateConnection",
                            g_variant_new("(ooo)", connection_path.c_str(), "/", "/"), "(o)", reply,
                            static_cast<int>(kActivationLimitMs), G_DBUS_CALL_FLAGS_ALLOW_INTERACTIVE_AUTHORIZATION)) {
      return failure;
    }
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    watch.path = path;
    g_variant_unref(reply);

    // States only move forward (activating, activated, deactivating, deactivated),
    // so the furthest one seen is the current one, whichever news came first.
    guint32 state = 0;
    guint32 reason = 0;
    std::size_t seen = 0;
    GMainContext* context = g_main_context_get_thread_default();
    auto take_changes = [&] {
      for (; seen < watch.changes.size(); ++seen) {
        if (watch.changes[seen].first != watch.path || watch.changes[seen].second.first < state) continue;
        state = watch.changes[seen].second.first;
        reason = watch.changes[seen].second.second;
      }
    };
    VariantRef props;
    if (GetAll(watch.path.c_str(), kActiveInterface, props)) {
      state = kActiveDeactivated;  // gone again already
    } else {
      state = LookupUint(props.v, "State", 0);
    }
    while (g_main_context_iteration(context, FALSE)) {
    }
    take_changes();
    GSource* timeout = g_timeout_source_new(static_cast<guint>(MsLeft(deadline)));
    g_source_set_callback(timeout, OnWatchTimeout, &watch, nullptr);
    g_source_attach(timeout, context);
    while (state < kActiveActivated && !watch.timed_out) {
      g_main_context_iteration(context, TRUE);
      take_changes();
    }
    g_source_destroy(timeout);
    g_source_unref(timeout);
    if (state >= kActiveDeactivating) return ActivationFailed(reason);
    return std::nullopt;
  }

  GDBusConnection* bus_ = nullptr;
  std::optional<NmFailure> connect_failure_;
};

}  // namespace

std::unique_ptr<NetworkManager> CreateGDBusNetworkManager() { return std::make_unique<GDBusNetworkManager>(); }

}  // namespace kestrum::sys
