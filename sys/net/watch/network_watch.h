#pragma once
// News of every change of the network that the automatic mode looks at:
// NetworkManager's state and primary connection (the standard PropertiesChanged of its
// manager object), NetworkManager starting or stopping (NameOwnerChanged), and, while
// NetworkManager is not running, the kernel's link and route messages (rtnetlink).
// Runs in the thread's default GLib main context and costs nothing between events.

#include <functional>

#include <glib.h>
#include <gio/gio.h>

namespace kestrum::sys {

class NetworkWatch {
 public:
  // on_change runs once for each event, from the main loop.
  explicit NetworkWatch(std::function<void()> on_change);
  ~NetworkWatch();
  NetworkWatch(const NetworkWatch&) = delete;
  NetworkWatch& operator=(const NetworkWatch&) = delete;

  // Whether NetworkManager owns its name on the system bus now.
  bool network_manager_running() const { return network_manager_running_; }

 private:
  static void OnProperties(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant* parameters, gpointer self);
  static void OnOwner(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                      gpointer self);
  static gboolean OnKernel(gint fd, GIOCondition, gpointer self);

  void WatchBus();
  void WatchKernel();

  std::function<void()> on_change_;
  GDBusConnection* bus_ = nullptr;
  guint properties_subscription_ = 0;
  guint owner_subscription_ = 0;
  int netlink_ = -1;
  guint netlink_source_ = 0;
  bool network_manager_running_ = false;
};

}  // namespace kestrum::sys
