/*
 * Table tests of proxy planning. ParseProxyEndpoint decides which host:port texts are usable.
 * PlanProxy splits the profile's server and bypass text into per-protocol endpoints, a list of
 * unusable servers and three bypass lists. KdeProxyEntries, EnvironmentFileText and EditKdeGroup
 * turn a plan into file text. The cases check that only checked hosts, ports and bypass items ever
 * reach that text.
 */
#include "core/desktop/proxy_plan.h"

#include <gtest/gtest.h>

#include "sys/desktop/kde_config_text.h"
#include "sys/desktop/proxy_texts.h"

namespace kestrum::core {
namespace {

using sys::EnvironmentFileText;
using sys::KdeProxyEntries;
using sys::ProxyEndpoint;

// expected is nullopt when the text is refused. default_port fills in when the text gives no port.
struct EndpointCase {
  std::string text;
  int default_port;
  std::optional<ProxyEndpoint> expected;
};

TEST(ParseProxyEndpoint, AcceptsOnlyCheckedHostsAndPorts) {
  // Ports must be 1..65535 in plain decimal with no leading zero. Hosts must be a DNS name whose
  // labels hold letters, digits and inner hyphens and stay under 64 bytes, an IPv4 address with
  // octets up to 255, or a bracketed IPv6 address without a zone. http, https, socks and socks5
  // schemes, in any case, and one trailing slash are removed. Other schemes, paths, credentials,
  // blanks, quotes, shell characters and NUL are refused.
  const EndpointCase cases[] = {
      {"cache.example:8080", 80, ProxyEndpoint{"cache.example", 8080}},
      {"cache", 80, ProxyEndpoint{"cache", 80}},
      {"sock", 1080, ProxyEndpoint{"sock", 1080}},
      {" 10.0.0.1:3128 ", 80, ProxyEndpoint{"10.0.0.1", 3128}},
      {"[2001:db8::1]:8080", 80, ProxyEndpoint{"[2001:db8::1]", 8080}},
      {"[::1]", 80, ProxyEndpoint{"[::1]", 80}},
      {"a-b.c1.example:65535", 80, ProxyEndpoint{"a-b.c1.example", 65535}},
      {"h:1", 80, ProxyEndpoint{"h", 1}},
      // ports out of range or not plain decimal
      {"h:0", 80, std::nullopt},
      {"h:65536", 80, std::nullopt},
      {"h:08080", 80, std::nullopt},
      {"h:", 80, std::nullopt},
      {"h:80x", 80, std::nullopt},
      {"h:-1", 80, std::nullopt},
      // hosts that are not a DNS name, an IPv4 address or a bracketed IPv6 address
      {"", 80, std::nullopt},
      {"2001:db8::1", 80, std::nullopt},
      {"[2001:db8::1", 80, std::nullopt},
      {"[fe80::1%eth0]:80", 80, std::nullopt},
      {"[not-v6]:80", 80, std::nullopt},
      {"256.1.1.1:80", 80, std::nullopt},
      {"1.2.3:80", 80, std::nullopt},
      {"-lead.example", 80, std::nullopt},
      {"trail-.example", 80, std::nullopt},
      {"a..b", 80, std::nullopt},
      {"under_score", 80, std::nullopt},
      // schemes and a trailing slash as users type them
      {"http://h:80", 80, ProxyEndpoint{"h", 80}},
      {"HTTPS://h:8443/", 80, ProxyEndpoint{"h", 8443}},
      {"socks5://s", 1080, ProxyEndpoint{"s", 1080}},
      {"socks://[::1]:9050/", 1080, ProxyEndpoint{"[::1]", 9050}},
      {"h/", 80, ProxyEndpoint{"h", 80}},
      {"ftp://h:21", 80, std::nullopt},
      {"http://", 80, std::nullopt},
      {"http://http://h", 80, std::nullopt},
      {"h:80//", 80, std::nullopt},
      {"h:80/path", 80, std::nullopt},
      // credentials are never used
      {"user:pass@h:8080", 80, std::nullopt},
      {"http://user:pass@h:8080/", 80, std::nullopt},
      {"user@h", 80, std::nullopt},
      {"h h:80", 80, std::nullopt},
      {"h\"q:80", 80, std::nullopt},
      {"h'q", 80, std::nullopt},
      {"h\n:80", 80, std::nullopt},
      {"$HOME:80", 80, std::nullopt},
      {"`id`:80", 80, std::nullopt},
      {"h;x", 80, std::nullopt},
      {std::string("[::1\0junk]:80", 13), 80, std::nullopt},
      {std::string(64, 'a') + ".example", 80, std::nullopt},
  };
  for (const EndpointCase& c : cases) {
    EXPECT_EQ(ParseProxyEndpoint(c.text, c.default_port), c.expected) << "text: " << c.text;
  }
}

// An empty ProxyEndpoint{} means no server for that protocol.
struct PlanCase {
  const char* name;
  ProxyValues values;
  bool manual;
  ProxyEndpoint http, https, ftp, socks;
};

TEST(PlanProxy, ServersPerProtocol) {
  // A server without "protocol=" serves http, https and ftp but not socks, and an explicit entry
  // wins over it whatever the order. Protocol names match in any case. manual is true only when
  // the proxy is on and at least one usable server remains. With the proxy off, the http endpoint
  // is still planned.
  const PlanCase cases[] = {
      {"per protocol, as the profile writes them",
       {true, "http=h1:8080;https=h2:8443;FTP=h3;gopher=g:70;socks=s;", ""},
       true, {"h1", 8080}, {"h2", 8443}, {"h3", 80}, {"s", 1080}},
      {"one server for http, https and ftp", {true, "cache:3128", ""}, true,
       {"cache", 3128}, {"cache", 3128}, {"cache", 3128}, {}},
      {"an explicit protocol wins over the common server", {true, "https=h2:1;common:2", ""}, true,
       {"common", 2}, {"h2", 1}, {"common", 2}, {}},
      {"proxy off", {false, "http=h1:8080", ""}, false, {"h1", 8080}, {}, {}, {}},
      {"gopher alone is no usable server", {true, "gopher=g:70", ""}, false, {}, {}, {}, {}},
      {"unusable servers are left out", {true, "http=bad host:80;https=h\"x;ftp=f:99999;socks=ok:1", ""}, true,
       {}, {}, {}, {"ok", 1}},
      {"nothing at all", {true, "", ""}, false, {}, {}, {}, {}},
  };
  for (const PlanCase& c : cases) {
    const ProxyPlan plan = PlanProxy(c.values);
    EXPECT_EQ(plan.desktop.manual, c.manual) << c.name;
    EXPECT_EQ(plan.desktop.http, c.http) << c.name;
    EXPECT_EQ(plan.desktop.https, c.https) << c.name;
    EXPECT_EQ(plan.desktop.ftp, c.ftp) << c.name;
    EXPECT_EQ(plan.desktop.socks, c.socks) << c.name;
  }
}

TEST(PlanProxy, ServersNoTargetCanUseAreListedWithoutTheirPassword) {
  const ProxyValues values{true,
                           "http=alice:s3cret@corp:3128;https=http://ok:8443/;ftp=bad host;socks= ;"
                           "gopher=g:70;http=second:1;lone@x;",
                           ""};
  // Unusable servers are listed in order, with any password replaced by ***. A blank socks entry
  // and gopher are not listed, and a later usable http entry stands in for the refused first one.
  const ProxyPlan plan = PlanProxy(values);
  EXPECT_EQ(plan.unusable, (std::vector<std::string>{"alice:***@corp:3128", "bad host", "lone@x"}));
  EXPECT_EQ(plan.desktop.https, (ProxyEndpoint{"ok", 8443}));
  EXPECT_EQ(plan.desktop.http, (ProxyEndpoint{"second", 1})) << "the next http server stands in";
  EXPECT_TRUE(plan.desktop.manual);
  // No '@' may reach the KDE or environment text.
  for (const auto& [key, value] : KdeProxyEntries(plan.desktop)) EXPECT_EQ(value.find('@'), std::string::npos) << key;
  EXPECT_EQ(EnvironmentFileText(plan.desktop).find('@'), std::string::npos) << EnvironmentFileText(plan.desktop);
  EXPECT_EQ(PlanProxy({true, "http=http://u:p@h:1/", ""}).unusable, std::vector<std::string>{"http://u:***@h:1/"});
  EXPECT_TRUE(PlanProxy({false, values.server, ""}).unusable.empty()) << "no proxy in use, nothing to say";
}

TEST(PlanProxy, BypassListsInEachTargetsTerms) {
  // Items are trimmed. <local> is kept by the KDE list only. "*.x" keeps its star for gnome_bypass
  // and loses it for KDE and the environment. 10.* and 192.168.*.* become CIDR ranges, and IPv6
  // loses its brackets. A lone *, an inner wildcard, blanks, line breaks, shell characters, quotes
  // and duplicates are dropped. localhost appears once because the always-present prefix already
  // holds it.
  const ProxyPlan plan = PlanProxy(
      {true, "h:1", "<LOCAL>; *.intra.example;10.*;192.168.*.*;host1;10.1.2.3;[fe80::1];*;www.*.com;a b;"
                    "x\ny;$x;`y`;\"q\";*.intra.example;localhost"});
  const std::vector<std::string> always{"localhost", "127.0.0.0/8", "::1"};
  auto with_always = [&always](std::vector<std::string> rest) {
    std::vector<std::string> list = always;
    list.insert(list.end(), rest.begin(), rest.end());
    return list;
  };
  EXPECT_EQ(plan.desktop.gnome_bypass,
            with_always({"*.intra.example", "10.0.0.0/8", "192.168.0.0/16", "host1", "10.1.2.3", "fe80::1"}));
  EXPECT_EQ(plan.desktop.kde_bypass, with_always({"<local>", ".intra.example", "10.0.0.0/8", "192.168.0.0/16", "host1",
                                          "10.1.2.3", "fe80::1"}));
  EXPECT_EQ(plan.desktop.environment_bypass,
            with_always({".intra.example", "10.0.0.0/8", "192.168.0.0/16", "host1", "10.1.2.3", "fe80::1"}));
  EXPECT_EQ(PlanProxy({true, "h:1", ""}).desktop.environment_bypass, always) << "always there, even for an empty list";
  // The item holding a NUL is refused whole rather than cut at the NUL, which leaves only the
  // always-present entries.
  EXPECT_EQ(PlanProxy({true, "h:1", std::string("fe80::1\0\nx;[::2\0]", 17)}).desktop.environment_bypass, always)
      << "a zero byte ends no address early";
}

TEST(KdeProxyEntries, ManualAndOff) {
  const ProxyPlan plan = PlanProxy({true, "http=h:8080;socks=[::1]:9050", "*.dom"});
  const std::map<std::string, std::string> expected{
      {"ProxyType", "1"},
      {"httpProxy", "http://h 8080"},
      {"httpsProxy", ""},
      {"ftpProxy", ""},
      {"socksProxy", "socks://[::1] 9050"},
      {"NoProxyFor", "localhost,127.0.0.0/8,::1,.dom"},
  };
  EXPECT_EQ(KdeProxyEntries(plan.desktop), expected);
  EXPECT_EQ(KdeProxyEntries(PlanProxy({false, "http=h:8080", ""}).desktop),
            (std::map<std::string, std::string>{{"ProxyType", "0"}}));
}

TEST(EnvironmentFileText, QuotedVariablesOrNoFile) {
  const std::string text = EnvironmentFileText(PlanProxy({true, "http=h:8080;ftp=f;socks=s", "*.dom;10.*"}).desktop);
  EXPECT_NE(text.find("\nhttp_proxy=\"http://h:8080/\"\nHTTP_PROXY=\"http://h:8080/\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nftp_proxy=\"http://f:80/\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nall_proxy=\"socks5://s:1080\"\nALL_PROXY=\"socks5://s:1080\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nno_proxy=\"localhost,127.0.0.0/8,::1,.dom,10.0.0.0/8\"\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("https_proxy"), std::string::npos) << "no https server, no variable";
  EXPECT_EQ(EnvironmentFileText(PlanProxy({false, "http=h:8080", ""}).desktop), "");
  EXPECT_EQ(EnvironmentFileText(PlanProxy({true, "gopher=g:70", ""}).desktop), "");
}

// What reaches the files for hostile values: only the one usable server and the one
// usable bypass item, and nothing of the rest.
TEST(PlanProxy, HostileValuesReachNoFile) {
  // Only https=ok.example:1 and *.ok.example survive. Entries with line breaks, quotes, $( ),
  // backticks or blanks are dropped, and "f:2" followed by a line break is dropped rather than
  // cut. EditKdeGroup replaces ProxyType in place and adds the other keys after it in the map's
  // key order, with empty values for the unset protocols.
  const ProxyPlan plan = PlanProxy(
      {true, "http=a\nb:80;https=ok.example:1;ftp=f:2\n;ftp=\"x\":2;socks=$(id);http=`id`;gopher=g\r\n:70",
       "x\ny;*.ok.example;`id`;$HOME;\"q\";a b;\r\n"});
  EXPECT_EQ(EnvironmentFileText(plan.desktop),
            "# Written by Kestrum at each switch of the connection mode; read at the next log-in.\n"
            "https_proxy=\"http://ok.example:1/\"\nHTTPS_PROXY=\"http://ok.example:1/\"\n"
            "no_proxy=\"localhost,127.0.0.0/8,::1,.ok.example\"\nNO_PROXY=\"localhost,127.0.0.0/8,::1,.ok.example\"\n");
  std::map<std::string, std::optional<std::string>> entries;
  for (const auto& [key, value] : KdeProxyEntries(plan.desktop)) entries.emplace(key, value);
  EXPECT_EQ(sys::EditKdeGroup("[Proxy Settings]\nProxyType=0\n", "Proxy Settings", entries),
            "[Proxy Settings]\nProxyType=1\nNoProxyFor=localhost,127.0.0.0/8,::1,.ok.example\nftpProxy=\n"
            "httpProxy=\nhttpsProxy=http://ok.example 1\nsocksProxy=\n");
}

}  // namespace
}  // namespace kestrum::core
