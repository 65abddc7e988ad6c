// The module's entry points, called by the desktop bridge (sys/desktop/bridge.h).

#include <optional>
#include <string>

#include "sys/desktop/gnome/gnome_proxy.h"

namespace {

// failure must point to a std::optional<std::string>, which receives the result.
void Put(void* failure, std::optional<std::string> reason) {
  *static_cast<std::optional<std::string>*>(failure) = std::move(reason);
}

}  // namespace

// values must point to a DesktopProxyValues. C linkage lets the bridge find these functions by
// name.
extern "C" __attribute__((visibility("default"))) void kestrum_follow_gnome(const void* values, void* failure) {
  Put(failure, kestrum::sys::FollowGnome(*static_cast<const kestrum::sys::DesktopProxyValues*>(values)));
}

extern "C" __attribute__((visibility("default"))) void kestrum_restore_gnome(void* failure) {
  Put(failure, kestrum::sys::RestoreGnome());
}

extern "C" __attribute__((visibility("default"))) void kestrum_announce_kio_reload(void* failure) {
  Put(failure, kestrum::sys::AnnounceKioReload());
}
