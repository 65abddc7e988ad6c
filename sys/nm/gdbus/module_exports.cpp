// The module's entry point: the NetworkManager service over the system bus.

#include "sys/nm/gdbus/gdbus_network_manager.h"

extern "C" __attribute__((visibility("default"))) kestrum::sys::NetworkManager* kestrum_create_network_manager() {
  return kestrum::sys::CreateGDBusNetworkManager().release();
}
