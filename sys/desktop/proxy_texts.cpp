/*
 * Spells a DesktopProxyValues for KDE's kioslaverc and for an environment file. KdeServer and Join
 * build the values that KdeProxyEntries returns per key, and EnvironmentFileText writes each
 * protocol that has a host as a lower- and an upper-case variable, followed by no_proxy.
 */
#include "sys/desktop/proxy_texts.h"

#include <vector>

namespace kestrum::sys {

namespace {

std::string KdeServer(const char* scheme, const ProxyEndpoint& endpoint) {
  return endpoint.host.empty() ? std::string() : scheme + endpoint.host + " " + std::to_string(endpoint.port);
}

std::string Join(const std::vector<std::string>& items, char separator) {
  std::string joined;
  for (const std::string& item : items) {
    if (!joined.empty()) joined += separator;
    joined += item;
  }
  return joined;
}

}  // namespace

std::string EndpointText(const ProxyEndpoint& endpoint) {
  return endpoint.host + ":" + std::to_string(endpoint.port);
}

std::map<std::string, std::string> KdeProxyEntries(const DesktopProxyValues& values) {
  if (!values.manual) return {{"ProxyType", "0"}};
  return {
      {"ProxyType", "1"},
      {"httpProxy", KdeServer("http://", values.http)},
      {"httpsProxy", KdeServer("http://", values.https)},
      {"ftpProxy", KdeServer("ftp://", values.ftp)},
      {"socksProxy", KdeServer("socks://", values.socks)},
      {"NoProxyFor", Join(values.kde_bypass, ',')},
  };
}

std::string EnvironmentFileText(const DesktopProxyValues& values) {
  if (!values.manual) return {};
  std::string text = "# Written by Kestrum at each switch of the connection mode; read at the next log-in.\n";
  const auto add = [&text](const char* lower, const char* upper, const std::string& value) {
    for (const char* name : {lower, upper}) text += std::string(name) + "=\"" + value + "\"\n";
  };
  if (!values.http.host.empty()) add("http_proxy", "HTTP_PROXY", "http://" + EndpointText(values.http) + "/");
  if (!values.https.host.empty()) add("https_proxy", "HTTPS_PROXY", "http://" + EndpointText(values.https) + "/");
  if (!values.ftp.host.empty()) add("ftp_proxy", "FTP_PROXY", "http://" + EndpointText(values.ftp) + "/");
  if (!values.socks.host.empty()) add("all_proxy", "ALL_PROXY", "socks5://" + EndpointText(values.socks));
  add("no_proxy", "NO_PROXY", Join(values.environment_bypass, ','));
  return text;
}

}  // namespace kestrum::sys
