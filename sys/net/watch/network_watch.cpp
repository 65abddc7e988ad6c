/*
 * Turns network changes into calls of one callback on the GLib main loop, from two sources. One is
 * a system-bus connection subscribed to NetworkManager's property changes and to its name changing
 * owner. The other is a route netlink socket registered as a file-descriptor source. The flag
 * network_manager_running_, set at start-up and by every owner change, decides whether kernel
 * messages are passed on. The constructor sets up both watches and skips either one that cannot be
 * had.
 */
#include "sys/net/watch/network_watch.h"

#include <glib-unix.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace kestrum::sys {

namespace {

constexpr const char* kBusName = "org.freedesktop.NetworkManager";
constexpr const char* kManagerPath = "/org/freedesktop/NetworkManager";
constexpr const char* kManagerInterface = "org.freedesktop.NetworkManager";
constexpr int kQueryTimeoutMs = 3000;

// The manager's properties the automatic mode reads.
bool Relevant(const gchar* name) {
  // Changes to any other manager property cause no callback.
  return g_strcmp0(name, "State") == 0 || g_strcmp0(name, "PrimaryConnection") == 0 ||
         g_strcmp0(name, "PrimaryConnectionType") == 0;
}

}  // namespace

NetworkWatch::NetworkWatch(std::function<void()> on_change) : on_change_(std::move(on_change)) {
  WatchBus();
  WatchKernel();
}

NetworkWatch::~NetworkWatch() {
  // The fd source is removed before the socket closes, so the main loop never polls a closed
  // descriptor.
  if (netlink_source_ != 0) g_source_remove(netlink_source_);
  if (netlink_ >= 0) close(netlink_);
  if (bus_ != nullptr) {
    // Subscriptions are dropped while the connection is still held, before its reference is
    // released.
    if (properties_subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, properties_subscription_);
    if (owner_subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, owner_subscription_);
    g_object_unref(bus_);
  }
}

void NetworkWatch::WatchBus() {
  GError* error = nullptr;
  bus_ = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
  if (bus_ == nullptr) {
    g_clear_error(&error);  // no system bus: the kernel alone tells of changes
    return;
  }
  // Without this, GDBus would end the process if the system bus connection closes.
  g_dbus_connection_set_exit_on_close(bus_, FALSE);
  // Subscribed before the owner is asked, so that NetworkManager starting in between is seen.
  properties_subscription_ = g_dbus_connection_signal_subscribe(
      bus_, kBusName, "org.freedesktop.DBus.Properties", "PropertiesChanged", kManagerPath, kManagerInterface,
      G_DBUS_SIGNAL_FLAGS_NONE, OnProperties, this, nullptr);
  // Matched on arg0, so only owner changes of NetworkManager's name arrive.
  owner_subscription_ = g_dbus_connection_signal_subscribe(
      bus_, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus", kBusName,
      G_DBUS_SIGNAL_FLAGS_NONE, OnOwner, this, nullptr);
  // NO_AUTO_START keeps the question itself from starting NetworkManager by bus activation.
  GVariant* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", kBusName),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kQueryTimeoutMs,
                                                nullptr, &error);
  // On a failed query the flag stays false, so kernel messages are passed on until an owner change
  // says otherwise.
  if (reply == nullptr) {
    g_clear_error(&error);
    return;
  }
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  network_manager_running_ = owned;
}

void NetworkWatch::WatchKernel() {
  // Non-blocking, so the drain loop in OnKernel ends on EAGAIN instead of waiting.
  netlink_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (netlink_ < 0) return;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  // Link changes and IPv4 and IPv6 route changes are subscribed; address changes are not.
  address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
  if (bind(netlink_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(netlink_);
    netlink_ = -1;
    return;
  }
  netlink_source_ = g_unix_fd_add(netlink_, G_IO_IN, OnKernel, this);
}

void NetworkWatch::OnProperties(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                GVariant* parameters, gpointer self) {
  // Signals of another shape are ignored rather than read with a wrong format.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
  GVariantIter* changed = nullptr;
  GVariantIter* invalidated = nullptr;
  // The interface name is not needed, so its slot is null.
  g_variant_get(parameters, "(&sa{sv}as)", nullptr, &changed, &invalidated);
  bool relevant = false;
  const gchar* name = nullptr;
  GVariant* value = nullptr;
  while (g_variant_iter_loop(changed, "{&sv}", &name, &value)) relevant = relevant || Relevant(name);
  while (g_variant_iter_loop(invalidated, "&s", &name)) relevant = relevant || Relevant(name);
  g_variant_iter_free(changed);
  g_variant_iter_free(invalidated);
  if (relevant) static_cast<NetworkWatch*>(self)->on_change_();
}

void NetworkWatch::OnOwner(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant* parameters, gpointer self) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)"))) return;
  const gchar* new_owner = nullptr;
  g_variant_get(parameters, "(&s&s&s)", nullptr, nullptr, &new_owner);
  auto* watch = static_cast<NetworkWatch*>(self);
  // NameOwnerChanged gives an empty new owner when the name is released; any non-empty owner means
  // NetworkManager holds it.
  watch->network_manager_running_ = new_owner != nullptr && new_owner[0] != '\0';
  // Runs on every owner change, whether NetworkManager started or stopped.
  watch->on_change_();
}

gboolean NetworkWatch::OnKernel(gint fd, GIOCondition, gpointer self) {
  // Read everything waiting: one burst of messages is one wake-up. An overflowed queue
  // (ENOBUFS) means messages were lost, which is news all the same.
  std::array<char, 8192> buffer{};
  bool news = false;
  for (;;) {
    // Message contents are never looked at, only whether something arrived.
    const ssize_t got = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (got > 0 || (got < 0 && errno == ENOBUFS)) {
      news = true;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // Any other result ends the drain, including EAGAIN once the queue is empty or a read of zero.
    break;
  }
  auto* watch = static_cast<NetworkWatch*>(self);
  // NetworkManager's own news covers what it manages, and says it better.
  if (news && !watch->network_manager_running_) watch->on_change_();
  // Keeps the source installed for the next burst.
  return G_SOURCE_CONTINUE;
}

}  // namespace kestrum::sys
