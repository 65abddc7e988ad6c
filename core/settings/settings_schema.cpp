/*
 * Maps a connection mode to its profile's section and prefix.
 */
#include "core/settings/settings_schema.h"

namespace kestrum::core {

const char* ProfileSectionFor(ConnectionMode target) {
  return target == kLan ? kLanProxySection : kModemProxySection;
}

// Any value other than kLan maps to MODEM.
const char* ProfilePrefixFor(ConnectionMode target) { return target == kLan ? "LAN" : "MODEM"; }

}  // namespace kestrum::core
