// proxyRouteFor in a GNOME session set to a PAC script (a private session
// bus and dconf, set up before the first request, since libproxy reads the
// desktop once per process): libproxy's answers in libcurl's terms, the
// environment before the desktop, a PAC address that never answers, whose
// wait a request abandons at once, and the order a search's pages try a
// list of proxies in.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>
#include <future>
#include <thread>
#include <utility>

#include "platform/http.h"
#include "platform/linux/proxy.h"
#include "support/desktop_proxy.h"
#include "support/hostile_site.h"

namespace {

using namespace std::chrono_literals;
using luting::ProxyRoute;
using luting::proxyRouteFor;
using luting::site::Reply;
using luting::site::TestSite;

// For asked.test the script answers with a proxy whose name is what it was
// asked, in hex; for the site reached through proxies, with them.
const char* const pacScript = R"(function hex(s) {
  var h = "";
  for (var i = 0; i < s.length; i++) h += ("0" + s.charCodeAt(i).toString(16)).slice(-2);
  return h;
}
function FindProxyForURL(url, host) {
  if (host == "every-kind.test")
    return "PROXY 127.0.0.1:1; SOCKS 127.0.0.1:2; SOCKS5 127.0.0.1:3; SOCKS4 127.0.0.1:4; DIRECT";
  if (host == "asked.test") return "PROXY x" + hex(url) + ".test:1";
  if (url == "https://127.0.0.1:" + SITE_PORT + "/") return PROXIES;
  return "DIRECT";
})";

// A site that lets only proxies through, and three proxies before it: one
// that closes every connection at once, tinyproxy and microsocks.
struct Proxied {
  proxytest::ClosingPort closing;
  proxytest::ProxyServer http, socks;
  TestSite site;

  bool start() {
    site.acceptOnlyFrom(proxytest::proxyPeer);
    return closing.port != 0 && http.start(proxytest::ProxyServer::httpConnect) &&
           socks.start(proxytest::ProxyServer::socks5);
  }
  // The script's lines for the site, which it asks for at its first lookup.
  std::string script() const {
    std::string s = pacScript;
    s.replace(s.find("SITE_PORT"), 9, std::to_string(site.port()));
    s.replace(s.find("PROXIES"), 7,
              "\"PROXY 127.0.0.1:" + std::to_string(closing.port) +
                  "; PROXY 127.0.0.1:" + std::to_string(http.port) +
                  "; SOCKS 127.0.0.1:" + std::to_string(socks.port) + "\"");
    return s;
  }
};

// The session, and the PAC address, which holds its answer while the gate
// is shut.
struct Desktop : testing::Environment {
  int argc = 1;
  char name[16] = "proxy_route";
  char* argv[2] = {name, nullptr};
  QCoreApplication app{argc, argv};
  proxytest::GnomeSession session;
  hostile::Gate gate;
  std::atomic<int> asks{0};
  TestSite pac{0, "", ""};
  Proxied proxied;

  void SetUp() override {
    ASSERT_TRUE(proxied.start());
    pac.setRoute("/proxy.pac", [this] {
      ++asks;
      gate.pass();
      Reply reply;
      reply.body = proxied.script();
      reply.headers.emplace("Content-Type", "application/x-ns-proxy-autoconfig");
      return reply;
    });
    const QString url = QString("'http://127.0.0.1:%1/proxy.pac'").arg(pac.port());
    ASSERT_TRUE(session.start());
    ASSERT_TRUE(session.set("", "mode", "'auto'") && session.set("", "ignore-hosts", "[]") &&
                session.set("", "autoconfig-url", url));
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"})
      unsetenv(name);
    for (const QString& name : session.env.keys())
      setenv(name.toUtf8().constData(), session.env.value(name).toUtf8().constData(), 1);
  }
  void TearDown() override { gate.set(false); }
};

Desktop* desktop = static_cast<Desktop*>(testing::AddGlobalTestEnvironment(new Desktop));

std::optional<ProxyRoute> routeOf(const std::string& url) { return proxyRouteFor(url, {}); }

// First, since only the first lookup fetches the PAC script: the address
// holds it back, a request told to stop returns at once all the same, and
// once the address answers, the lookups go on.
TEST(ProxyRoute, AWaitForAPacAddressThatNeverAnswersIsAbandoned) {
  desktop->gate.set(true);
  const int asksBefore = desktop->asks;
  std::atomic<bool> stop{false};
  auto request = std::async(std::launch::async, [&] {
    return luting::httpGet("https://127.0.0.1:9/", "", [&] { return stop.load(); });
  });
  auto asked = [&] { return desktop->asks > asksBefore; };
  for (int waited = 0; !asked() && waited < 20000; waited += 5) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(asked()) << "the PAC address was never asked";
  stop = true;
  // Polled every 50 ms; a wait that cannot be abandoned lasts until the gate
  // opens, 30 s from now.
  ASSERT_EQ(request.wait_for(5s), std::future_status::ready);
  const luting::HttpReply reply = request.get();
  EXPECT_EQ(reply.body, "");
  EXPECT_FALSE(reply.worthRetrying);

  desktop->gate.set(false);
  EXPECT_EQ(routeOf("https://every-kind.test:9/")->proxies.size(), 5u);
}

TEST(ProxyRoute, LibproxysAnswersInLibcurlsTerms) {
  const std::optional<ProxyRoute> route = routeOf("https://every-kind.test:9/cili/k/time-1.html");
  ASSERT_TRUE(route);
  EXPECT_FALSE(route->fromEnvironment);
  // SOCKS means SOCKS5, whose proxy resolves the site's name; DIRECT is "".
  EXPECT_EQ(route->proxies,
            (std::vector<std::string>{"http://127.0.0.1:1", "socks5h://127.0.0.1:2",
                                      "socks5h://127.0.0.1:3", "socks4://127.0.0.1:4", ""}));
  EXPECT_EQ(routeOf("https://other.test:9/cili/k/time-1.html")->proxies,
            std::vector<std::string>{""});
}

TEST(ProxyRoute, AProxyVariableLeavesTheRouteToLibcurl) {
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "http_proxy"}) {
    SCOPED_TRACE(name);
    setenv(name, "http://127.0.0.1:1", 1);
    EXPECT_TRUE(routeOf("https://every-kind.test:9/")->fromEnvironment);
    unsetenv(name);
  }
  // no_proxy alone names no proxy; libcurl applies it to the desktop's too.
  setenv("no_proxy", "127.0.0.1", 1);
  EXPECT_FALSE(routeOf("https://every-kind.test:9/")->fromEnvironment);
  unsetenv("no_proxy");
}

// What the script was asked, decoded from the proxy it named.
std::string askedOf(const std::string& url) {
  const std::optional<ProxyRoute> route = routeOf(url);
  if (!route || route->proxies.empty()) return "<no answer>";
  const std::string& proxy = route->proxies[0];  // http://x<hex>.test:1
  const std::size_t from = proxy.find("://x"), end = proxy.find(".test:");
  if (from == std::string::npos || end == std::string::npos) return proxy;
  std::string asked;
  for (std::size_t i = from + 4; i + 1 < end; i += 2)
    asked += static_cast<char>(std::stoi(proxy.substr(i, 2), nullptr, 16));
  return asked;
}

// The path carries the keyword; the script sees the scheme and host alone,
// and runs once for as long as one thread (a search) asks for that host.
TEST(ProxyRoute, TheScriptIsAskedForTheHostAloneOnceAThread) {
  const std::size_t before = luting::desktopLookupCount();
  EXPECT_EQ(askedOf("https://user:pw@asked.test:9/cili/secret%20word/time-1.html?q=1#f"),
            "https://asked.test:9/");
  EXPECT_EQ(askedOf("https://asked.test:9/cili/secret%20word/time-2.html"),
            "https://asked.test:9/");
  EXPECT_EQ(luting::desktopLookupCount(), before + 1);
  std::thread([] {
    EXPECT_EQ(askedOf("https://asked.test/cili/other/time-1.html"), "https://asked.test/");
  }).join();
  EXPECT_EQ(luting::desktopLookupCount(), before + 2);
}

// One thread's pages (a search's): the proxy that closes at once is tried
// on the first page only, behind it tinyproxy carries the pages; once
// tinyproxy is gone, the next page tries the rest of the list in its order
// (the closing one again, then microsocks), and the pages after it go
// through microsocks first.
TEST(ProxyRoute, APageTriesTheProxyThatWorkedFirstAndTheRestWhenItFails) {
  Proxied& p = desktop->proxied;
  const auto page = [&p](int n) {
    const std::string url =
        "https://" + p.site.host() + "/cili/k/time-" + std::to_string(n) + ".html";
    return luting::httpGet(url, luting::site::testCaFile()).body.find("magnet:") !=
           std::string::npos;
  };
  EXPECT_TRUE(page(1));
  EXPECT_TRUE(page(2));
  EXPECT_EQ(p.closing.accepted, 1);
  p.http.process.kill();
  p.http.process.waitForFinished();
  EXPECT_TRUE(page(3));
  EXPECT_EQ(p.closing.accepted, 2);
  EXPECT_TRUE(page(4));
  EXPECT_EQ(p.closing.accepted, 2);
  for (const auto& r : p.site.requests()) EXPECT_EQ(r.peer, proxytest::proxyPeer);
  EXPECT_EQ(p.site.requestedPages(), (std::vector<int>{1, 2, 3, 4}));
}

}  // namespace
