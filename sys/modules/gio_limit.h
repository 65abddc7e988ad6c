#pragma once
// Waiting for an asynchronous GIO operation no longer than a limit, for the modules that
// talk to a bus: a stopped bus daemon would hold a synchronous call without end.

#include <gio/gio.h>

#include <functional>

namespace kestrum::sys {

// An asynchronous connection to a bus: its outcome once done is set.
struct Connecting {
  GDBusConnection* bus = nullptr;
  GError* error = nullptr;
  bool done = false;
};

// The callback of a connection begun with a Connecting as its data; Finish is the
// operation's _finish function.
template <GDBusConnection* (*Finish)(GAsyncResult*, GError**)>
void OnConnected(GObject*, GAsyncResult* result, gpointer data) {
  auto* connecting = static_cast<Connecting*>(data);
  connecting->bus = Finish(result, &connecting->error);
  connecting->done = true;
}

// Calls start, which begins an operation whose callback runs in this thread's default
// main context, in a private main context, and runs that context until done is set or
// limit_ms pass. True when done was set. An operation still running afterwards must not
// touch anything that ends with the caller.
inline bool FinishesWithin(guint limit_ms, const std::function<void()>& start, const bool& done) {
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  start();
  bool expired = false;
  GSource* limit = g_timeout_source_new(limit_ms);
  g_source_set_callback(
      limit,
      [](gpointer data) {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
      },
      &expired, nullptr);
  g_source_attach(limit, context);
  while (!done && !expired) g_main_context_iteration(context, TRUE);
  g_source_destroy(limit);
  g_source_unref(limit);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return done;
}

}  // namespace kestrum::sys
