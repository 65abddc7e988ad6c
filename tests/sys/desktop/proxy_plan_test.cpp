/*
 * Tests how a profile's proxy server and bypass strings become a plan, and how that plan is
 * written for each desktop target. ParseProxyEndpoint checks one host and port. PlanProxy splits
 * the server list by protocol and rewrites the bypass list for GNOME, KDE and the environment
 * file. KdeProxyEntries and EnvironmentFileText then render the plan. The KdeGroup tests at the
 * end check the text editing that receives the KDE entries.
 */
#include "sys/desktop/proxy_plan.h"

#include <gtest/gtest.h>

namespace kestrum::sys {
namespace {

// One ParseProxyEndpoint input, the port to use when the text names none, and nullopt where the
// text must be refused.
struct EndpointCase {
  std::string text;
  int default_port;
  std::optional<ProxyEndpoint> expected;
};

TEST(ParseProxyEndpoint, AcceptsOnlyCheckedHostsAndPorts) {
  // Ports must be plain decimal from 1 to 65535 with no leading zero. Hosts must be DNS names with
  // labels of at most 63 characters, dotted IPv4, or bracketed IPv6, which keeps its brackets.
  // Only http, https, socks and socks5 schemes, in any case, and one trailing slash are stripped.
  // User info, whitespace, quotes, shell characters or a NUL refuse the whole text.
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

// One PlanProxy input with the expected manual flag and four endpoints; a default-constructed
// endpoint means no server for that protocol.
struct PlanCase {
  const char* name;
  ProxyValues values;
  bool manual;
  ProxyEndpoint http, https, ftp, socks;
};

TEST(PlanProxy, ServersPerProtocol) {
  // The ProxyValues fields are the proxy flag, the server string and the bypass string. Protocol
  // names match in any case. A bare server covers http, https and ftp but not socks. Gopher is
  // ignored. Ftp and socks without a port take 80 and 1080. Servers are parsed even with the proxy
  // off, but manual is false then, and also when no usable server remains.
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
    EXPECT_EQ(plan.manual, c.manual) << c.name;
    EXPECT_EQ(plan.http, c.http) << c.name;
    EXPECT_EQ(plan.https, c.https) << c.name;
    EXPECT_EQ(plan.ftp, c.ftp) << c.name;
    EXPECT_EQ(plan.socks, c.socks) << c.name;
  }
}

TEST(PlanProxy, ServersNoTargetCanUseAreListedWithoutTheirPassword) {
  // The first http entry carries credentials and is refused, so the later http entry is used
  // instead.
  const ProxyValues values{true,
                           "http=alice:s3cret@corp:3128;https=http://ok:8443/;ftp=bad host;socks= ;"
                           "gopher=g:70;http=second:1;lone@x;",
                           ""};
  const ProxyPlan plan = PlanProxy(values);
  // Refused entries are listed in order with the password shown as ***; the blank socks entry and
  // gopher are not listed at all.
  EXPECT_EQ(plan.unusable, (std::vector<std::string>{"alice:***@corp:3128", "bad host", "lone@x"}));
  EXPECT_EQ(plan.https, (ProxyEndpoint{"ok", 8443}));
  EXPECT_EQ(plan.http, (ProxyEndpoint{"second", 1})) << "the next http server stands in";
  EXPECT_TRUE(plan.manual);
  // No rendered output may contain '@', so no credentials reach the KDE or environment files.
  for (const auto& [key, value] : KdeProxyEntries(plan)) EXPECT_EQ(value.find('@'), std::string::npos) << key;
  EXPECT_EQ(EnvironmentFileText(plan).find('@'), std::string::npos) << EnvironmentFileText(plan);
  // Masking keeps the entry's scheme and trailing slash as written.
  EXPECT_EQ(PlanProxy({true, "http=http://u:p@h:1/", ""}).unusable, std::vector<std::string>{"http://u:***@h:1/"});
  // With the proxy off nothing is reported, even for the same server text.
  EXPECT_TRUE(PlanProxy({false, values.server, ""}).unusable.empty()) << "no proxy in use, nothing to say";
}

TEST(PlanProxy, BypassListsInEachTargetsTerms) {
  // Expected conversions: <LOCAL> is kept only for KDE, in lower case; 10.* and 192.168.*.* become
  // CIDR ranges; *.x stays for GNOME and becomes .x elsewhere; brackets come off IPv6 addresses. A
  // bare *, a mid-name wildcard, entries with spaces, newlines or shell characters, the repeated
  // domain and localhost (already in the fixed list) are dropped.
  const ProxyPlan plan = PlanProxy(
      {true, "h:1", "<LOCAL>; *.intra.example;10.*;192.168.*.*;host1;10.1.2.3;[fe80::1];*;www.*.com;a b;"
                    "x\ny;$x;`y`;\"q\";*.intra.example;localhost"});
  // These three lead every list, in this order, ahead of the profile's own entries.
  const std::vector<std::string> always{"localhost", "127.0.0.0/8", "::1"};
  auto with_always = [&always](std::vector<std::string> rest) {
    std::vector<std::string> list = always;
    list.insert(list.end(), rest.begin(), rest.end());
    return list;
  };
  EXPECT_EQ(plan.gnome_bypass,
            with_always({"*.intra.example", "10.0.0.0/8", "192.168.0.0/16", "host1", "10.1.2.3", "fe80::1"}));
  EXPECT_EQ(plan.kde_bypass, with_always({"<local>", ".intra.example", "10.0.0.0/8", "192.168.0.0/16", "host1",
                                          "10.1.2.3", "fe80::1"}));
  EXPECT_EQ(plan.environment_bypass,
            with_always({".intra.example", "10.0.0.0/8", "192.168.0.0/16", "host1", "10.1.2.3", "fe80::1"}));
  EXPECT_EQ(PlanProxy({true, "h:1", ""}).environment_bypass, always) << "always there, even for an empty list";
  // Each of the 17 bytes' two entries holds a NUL, and both are refused whole rather than cut off
  // at the NUL.
  EXPECT_EQ(PlanProxy({true, "h:1", std::string("fe80::1\0\nx;[::2\0]", 17)}).environment_bypass, always)
      << "a zero byte ends no address early";
}

TEST(KdeProxyEntries, ManualAndOff) {
  // KDE values keep the scheme and put a space between host and port; a protocol without a server
  // gets an empty value rather than no key.
  const ProxyPlan plan = PlanProxy({true, "http=h:8080;socks=[::1]:9050", "*.dom"});
  const std::map<std::string, std::string> expected{
      {"ProxyType", "1"},
      {"httpProxy", "http://h 8080"},
      {"httpsProxy", ""},
      {"ftpProxy", ""},
      {"socksProxy", "socks://[::1] 9050"},
      {"NoProxyFor", "localhost,127.0.0.0/8,::1,.dom"},
  };
  EXPECT_EQ(KdeProxyEntries(plan), expected);
  // With the proxy off, the entries hold only ProxyType, set to 0.
  EXPECT_EQ(KdeProxyEntries(PlanProxy({false, "http=h:8080", ""})),
            (std::map<std::string, std::string>{{"ProxyType", "0"}}));
}

TEST(EnvironmentFileText, QuotedVariablesOrNoFile) {
  const std::string text = EnvironmentFileText(PlanProxy({true, "http=h:8080;ftp=f;socks=s", "*.dom;10.*"}));
  EXPECT_NE(text.find("\nhttp_proxy=\"http://h:8080/\"\nHTTP_PROXY=\"http://h:8080/\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nftp_proxy=\"http://f:80/\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nall_proxy=\"socks5://s:1080\"\nALL_PROXY=\"socks5://s:1080\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nno_proxy=\"localhost,127.0.0.0/8,::1,.dom,10.0.0.0/8\"\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("https_proxy"), std::string::npos) << "no https server, no variable";
  // An empty text means no file is written, both with the proxy off and with no usable server.
  EXPECT_EQ(EnvironmentFileText(PlanProxy({false, "http=h:8080", ""})), "");
  EXPECT_EQ(EnvironmentFileText(PlanProxy({true, "gopher=g:70", ""})), "");
}

// Only the listed keys of the named group change; a [Proxy Settings][Sub] header is a different
// group.
TEST(KdeGroup, EditKeepsEveryOtherGroupAndKey) {
  const std::string text =
      "# comment\n[General]\nProxyType=7\n\n[Proxy Settings]\nAuthMode=0\nProxyType=0\nhttpProxy=old 1\n"
      "[Proxy Settings][Sub]\nProxyType=9\n";
  EXPECT_EQ(KdeGroupEntries(text, "Proxy Settings"),
            (std::map<std::string, std::string>{{"AuthMode", "0"}, {"ProxyType", "0"}, {"httpProxy", "old 1"}}));
  const std::string edited =
      EditKdeGroup(text, "Proxy Settings", {{"ProxyType", "1"}, {"httpProxy", std::nullopt}, {"NoProxyFor", "a,b"}});
  EXPECT_EQ(edited,
            "# comment\n[General]\nProxyType=7\n\n[Proxy Settings]\nAuthMode=0\nProxyType=1\nNoProxyFor=a,b\n"
            "[Proxy Settings][Sub]\nProxyType=9\n");
  EXPECT_EQ(EditKdeGroup("[Other]\nk=v", "Proxy Settings", {{"ProxyType", "1"}, {"gone", std::nullopt}}),
            "[Other]\nk=v\n\n[Proxy Settings]\nProxyType=1\n");
  EXPECT_EQ(EditKdeGroup("", "Proxy Settings", {{"ProxyType", "0"}}), "[Proxy Settings]\nProxyType=0\n");
}

TEST(KdeGroup, ValuesRoundTripWithKdesEscapes) {
  const std::string values[] = {
      "intranet\\share", " lead", "trail ", "  both  ", "tab\there", "line\nbreak\r", std::string("ctl\x01\x7f", 5),
      "\\s is not a space", "a;b,c=d[e]#f", "ｶﾀｶﾅ", "",
  };
  for (const std::string& value : values) {
    const std::string text = EditKdeGroup("[Proxy Settings]\n", "Proxy Settings", {{"NoProxyFor", value}});
    // Even with escapes, each value must still take exactly one line.
    EXPECT_EQ(text.find('\n'), text.rfind('\n', text.size() - 2)) << "one line per key: " << text;
    EXPECT_EQ(KdeGroupEntries(text, "Proxy Settings").at("NoProxyFor"), value) << text;
  }
  // As KDE's own tool writes them, and as KDE reads what it did not write.
  struct Read {
    const char* line;
    std::string value;
  };
  const Read reads[] = {
      {"k=\\sintranet\\\\share,a\\tb\\s", " intranet\\share,a\tb "},
      {"k = x y \t", "x y"},
      {"k=\\x41\\x4a", "AJ"},
      {"k=\\;\\,", "\\;\\,"},
      {"k=x\\qy", "x\\y"},
      {"k=x\\", "x"},
      {"k=\\x4G", "x"},
  };
  for (const Read& read : reads) {
    EXPECT_EQ(KdeGroupEntries(std::string("[G]\n") + read.line + "\n", "G").at("k"), read.value) << read.line;
  }
  EXPECT_EQ(EditKdeGroup("[G]\n", "G", {{"k", " a\\b "}}), "[G]\nk=\\sa\\\\b\\s\n");
}

TEST(KdeGroup, ATwiceWrittenGroupIsReadAndEditedAsKdeReadsIt) {
  const std::string text =
      "[Proxy Settings]\nProxyType=0\nhttpProxy=first 1\nkeep=a\n\n[Other]\nz=1\n\n"
      "[Proxy Settings]\nProxyType=2\nProxyUrl=pac\n";
  EXPECT_EQ(KdeGroupEntries(text, "Proxy Settings"),
            (std::map<std::string, std::string>{
                {"ProxyType", "2"}, {"httpProxy", "first 1"}, {"keep", "a"}, {"ProxyUrl", "pac"}}));
  // Each part of a twice-written group gets the keys it already holds, and new keys go into the
  // last part.
  EXPECT_EQ(EditKdeGroup(text, "Proxy Settings",
                         {{"ProxyType", "1"}, {"httpProxy", "http://h 8080"}, {"ProxyUrl", std::nullopt},
                          {"NoProxyFor", "x"}}),
            "[Proxy Settings]\nProxyType=1\nhttpProxy=http://h 8080\nkeep=a\n\n[Other]\nz=1\n\n"
            "[Proxy Settings]\nProxyType=1\nNoProxyFor=x\n");
}

}  // namespace
}  // namespace kestrum::sys
