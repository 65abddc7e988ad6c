#include "sys/desktop/gnome/session_bus.h"

#include "sys/modules/gio_limit.h"

namespace kestrum::sys {

namespace {

constexpr const char* kNoAnswer = "ｾｯｼｮﾝ ﾊﾞｽが応答しません";

// Set once the daemon kept a connection or a call waiting past the limit: GIO's shared
// connection would keep the next caller waiting behind it.
bool stalled = false;

// The connection as soon as it is made, or nullptr when the limit passes first.
GDBusConnection* ConnectWithin(guint limit_ms, std::string& reason) {
  // Left to the connection attempt when the limit passes: it may still finish. The
  // process ends soon after.
  auto* connecting = new Connecting;
  const auto start = [connecting] { g_bus_get(G_BUS_TYPE_SESSION, nullptr, OnConnected<g_bus_get_finish>, connecting); };
  if (!FinishesWithin(limit_ms, start, connecting->done)) {
    stalled = true;
    reason = kNoAnswer;
    return nullptr;
  }
  GDBusConnection* bus = connecting->bus;
  if (bus == nullptr) {
    reason = std::string("ｾｯｼｮﾝ ﾊﾞｽに接続できません (") + connecting->error->message + ")";
    g_error_free(connecting->error);
  }
  delete connecting;
  return bus;
}

}  // namespace

GDBusConnection* AnsweringSessionBus(std::string& reason) {
  if (stalled) {
    reason = kNoAnswer;
    return nullptr;
  }
  GDBusConnection* bus = ConnectWithin(kSessionBusLimitMs, reason);
  if (bus == nullptr) return nullptr;
  // A connection made earlier in the process says nothing about the daemon now.
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, kSessionBusLimitMs, nullptr, &error);
  if (reply != nullptr) {
    g_variant_unref(reply);
    return bus;
  }
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
    stalled = true;
    reason = kNoAnswer;
  } else {
    reason = std::string("ｾｯｼｮﾝ ﾊﾞｽに接続できません (") + error->message + ")";
  }
  g_error_free(error);
  g_object_unref(bus);
  return nullptr;
}

}  // namespace kestrum::sys
