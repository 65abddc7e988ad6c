#pragma once
// A private D-Bus daemon for a test's mock services: any client may own names and watch
// the traffic. Used as the session or the system bus of the programs under test.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace kestrum::test {

// Starts the daemon with its socket, configuration and log (bus.log) in folder; sets
// address once the socket is there. session_type marks it as a session bus.
pid_t StartPrivateBus(const std::filesystem::path& folder, bool session_type, std::string& address);

// Ends a process started for a test and waits for it; pid becomes -1.
void StopProcess(pid_t& pid);

}  // namespace kestrum::test
