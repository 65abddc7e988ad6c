#pragma once
// The desktop proxy values as KDE's kioslaverc and the environment file spell them.

#include <map>
#include <string>

#include "sys/desktop/desktop_proxy_values.h"

namespace kestrum::sys {

// "host:port" for URLs, with an IPv6 address in its brackets.
std::string EndpointText(const ProxyEndpoint& endpoint);

// kioslaverc's [Proxy Settings] keys and their values. Without a manual proxy only
// ProxyType is set; the servers stay for the next manual use.
std::map<std::string, std::string> KdeProxyEntries(const DesktopProxyValues& values);

// The environment.d file's text, or empty when the file must not exist. Each value is
// double-quoted; checked values hold no character that the file's parser treats specially.
std::string EnvironmentFileText(const DesktopProxyValues& values);

}  // namespace kestrum::sys
