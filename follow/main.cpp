// kestrum-follow: keeps the connection mode in step with the network, by the same
// choice as "Kestrum -auto", for as long as the user's session runs.

#include <glib-unix.h>
#include <glib.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "follow/follower.h"
#include "sys/files/instance_lock.h"
#include "sys/session/state_paths.h"

namespace {

// About 2 s after the last event: one change of the network arrives as a burst.
constexpr guint kMergeMs = 2000;

gboolean Quit(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

// The switcher lives beside this program, in the ship folder or the package.
std::string Switcher() {
  gchar* self = g_file_read_link("/proc/self/exe", nullptr);
  if (self == nullptr) return "Kestrum";
  gchar* folder = g_path_get_dirname(self);
  std::string path = std::string(folder) + "/Kestrum";
  g_free(folder);
  g_free(self);
  return path;
}

}  // namespace

int main(int argc, char**) {
  if (argc > 1) {
    std::fprintf(stderr, "usage: kestrum-follow\n");
    return 2;
  }
  // One follower per user, however it was started (the user unit, the autostart entry, by hand).
  const std::string lock_path = kestrum::sys::FollowerLockPath(g_get_user_runtime_dir());
  const kestrum::sys::InstanceLock lock(lock_path);
  if (!lock.held()) {
    std::fprintf(stderr, "kestrum-follow: already running (%s)\n", lock_path.c_str());
    return 0;
  }

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGTERM, Quit, loop);
  g_unix_signal_add(SIGINT, Quit, loop);
  {
    kestrum::follow::Follower follower(Switcher(), kMergeMs);
    follower.Start();
    g_main_loop_run(loop);
  }
  g_main_loop_unref(loop);
  return 0;
}
