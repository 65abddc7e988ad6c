#pragma once
// The session bus for one switch, with a bound on the wait: a daemon that is stopped
// would otherwise hold the switch in the connection's handshake, or in a call, without
// end.

#include <gio/gio.h>

#include <string>

namespace kestrum::sys {

// How long a switch waits for the session bus's daemon to connect, and then to answer.
inline constexpr guint kSessionBusLimitMs = 2000;

// The shared session bus connection (a new reference) once its daemon has answered
// within the limit; nullptr with the reason otherwise. A daemon that did not answer in
// time is not waited for again by this process.
GDBusConnection* AnsweringSessionBus(std::string& reason);

}  // namespace kestrum::sys
