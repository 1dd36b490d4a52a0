// httpGet over WinINet, under Wine, against the test sites that
// luting-wine-site serves on the Linux side: the request it sends, redirects,
// errors, cut and stalled bodies, certificates, abandoning, the body limit,
// cookies and threads.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/http.h"
#include "windows/wine_site_routes.h"

namespace {

using namespace std::chrono_literals;
using namespace luting::wine_site;
using luting::httpGet;
using Clock = std::chrono::steady_clock;

struct Request {
  std::string line;
  std::multimap<std::string, std::string> headers;
  int connection = 0, onConnection = 0;  // as the site numbered them
  bool tlsResumed = false;                 // (never, under Wine 8)
};

// The sites' ports, by name.
const std::map<std::string, int>& ports() {
  static const std::map<std::string, int> parsed = [] {
    std::map<std::string, int> m;
    const char* all = std::getenv(kPortsVariable);
    std::istringstream in(all ? all : "");
    for (std::string item; in >> item;) {
      const auto eq = item.find('=');
      if (eq != std::string::npos) m[item.substr(0, eq)] = std::stoi(item.substr(eq + 1));
    }
    return m;
  }();
  return parsed;
}

std::string origin(const std::string& site, const char* scheme = "https") {
  return std::string(scheme) + "://localhost:" + std::to_string(ports().at(site));
}

std::string get(const std::string& target, const std::function<bool()>& abandon = {},
                const std::string& site = "main") {
  return httpGet(origin(site) + target, "", abandon).body;
}

std::string control(const std::string& word, int n = 1) {
  return get("/cili/" + word + "/time-" + std::to_string(n) + ".html", {}, "control");
}

// The requests a site has recorded, oldest first.
std::vector<Request> requests(const std::string& site = "main") {
  std::vector<Request> out;
  std::istringstream in(control(site));
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    Request r{line, {}};
    while (std::getline(in, line) && !line.empty()) {
      const auto colon = line.find(": ");
      if (line.substr(0, colon) == kConnectionLine)
        std::istringstream(line.substr(colon + 2)) >> r.connection >> r.onConnection >>
            r.tlsResumed;
      else
        r.headers.emplace(line.substr(0, colon), line.substr(colon + 2));
    }
    out.push_back(std::move(r));
  }
  return out;
}

class WinInet : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(ports().count("control")) << kPortsVariable; }
};

TEST_F(WinInet, SendsTheFixedRequestLineAndHeaders) {
  ASSERT_EQ(get("/path?q=%E7%A7%8D&p=2"), "ok");
  const Request r = requests().back();
  EXPECT_EQ(r.line, "GET /path?q=%E7%A7%8D&p=2 HTTP/1.0");
  auto header = [&](const std::string& name) {
    auto it = r.headers.find(name);
    return it == r.headers.end() ? std::string("<none>") : it->second;
  };
  EXPECT_EQ(header("Host"), "localhost:" + std::to_string(ports().at("main")));
  EXPECT_EQ(header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
  EXPECT_EQ(header("Accept"), "*/*");
  EXPECT_EQ(header("Connection"), "Keep-Alive");  // HTTP/1.0 keeps a connection only when asked
  // Besides those, only what WinINet adds to keep caches out of the way.
  std::set<std::string> others;
  for (const auto& [name, value] : r.headers)
    if (name != "Host" && name != "User-Agent" && name != "Accept" && name != "Connection")
      others.insert(name + ": " + value);
  for (const std::string& h : others)
    EXPECT_TRUE(h == "Pragma: no-cache" || h == "Cache-Control: no-cache") << h;
}

TEST_F(WinInet, RequestsOneAfterAnotherShareOneConnection) {
  const std::string page = binaryBody(kPageBytes);
  const std::size_t before = requests().size();
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(get("/next") == page);
  const auto all = requests();
  ASSERT_EQ(all.size(), before + 6);
  for (std::size_t i = before + 1; i < all.size(); ++i) {
    EXPECT_EQ(all[i].connection, all[before].connection);
    EXPECT_EQ(all[i].onConnection, all[i - 1].onConnection + 1);
  }
}

// Whether the server says so or not, a connection it ends is opened anew,
// the page is not lost and no failure is reported.
TEST_F(WinInet, ConnectionsTheServerEndsAreOpenedAnew) {
  const std::string page = binaryBody(kPageBytes);
  const struct {
    const char* site;
    int connections, requests;
  } cases[] = {
      {"said1", 6, 6}, {"said3", 2, 6}, {"unsaid1", 6, 6}, {"unsaid3", 2, 6}, {"dropped", 6, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.site);
    for (int i = 0; i < 6; ++i) {
      const luting::HttpReply got = httpGet(origin(c.site) + "/next", "");
      EXPECT_TRUE(got.body == page) << i << ": " << got.body.size() << " bytes";
      EXPECT_FALSE(got.worthRetrying);
    }
    const auto all = requests(c.site);
    std::set<int> connections;
    for (const Request& r : all) connections.insert(r.connection);
    EXPECT_EQ(connections.size(), static_cast<std::size_t>(c.connections));
    EXPECT_EQ(all.size(), static_cast<std::size_t>(c.requests));
  }
}

TEST_F(WinInet, AReplyWithoutALengthIsReadToTheConnectionsEnd) {
  EXPECT_TRUE(get("/unsized") == binaryBody(kUnsizedBytes));
  EXPECT_TRUE(get("/next") == binaryBody(kPageBytes));
  const auto all = requests();
  ASSERT_GE(all.size(), 2u);
  EXPECT_NE(all.back().connection, all[all.size() - 2].connection);
}

TEST_F(WinInet, ReturnsTheBodyWhateverTheStatus) {
  for (int status : {200, 404, 500})
    EXPECT_EQ(get("/s" + std::to_string(status)), "body of " + std::to_string(status));
  EXPECT_EQ(get("/nothing-here"), "");  // 404 with an empty body
}

TEST_F(WinInet, FollowsRedirectsOnHttpsOnly) {
  for (const char* start : {"/r301", "/r302", "/r303", "/r307", "/r308", "/relative"}) {
    SCOPED_TRACE(start);
    const std::size_t before = requests().size();
    EXPECT_EQ(get(start), "arrived");
    const auto after = requests();
    ASSERT_EQ(after.size(), before + 2);
    EXPECT_EQ(after.back().line, "GET /end HTTP/1.0");
    EXPECT_EQ(after.back().headers.count("Referer"), 0u);
  }
  EXPECT_EQ(get("/c10-0"), "end of chain");
  EXPECT_EQ(get("/c11-0"), "");  // an eleventh redirect is not followed
  EXPECT_NE(get("/to-http"), "plain text");
  EXPECT_EQ(httpGet(origin("plain", "http") + "/x", "").body, "");
  EXPECT_TRUE(requests("plain").empty());
}

TEST_F(WinInet, ReturnsBodiesByteExactUpToTheLimit) {
  EXPECT_TRUE(get("/bin") == binaryBody(kBinaryBytes));
  const std::string huge = get("/huge");
  ASSERT_EQ(huge.size(), luting::maxBodyBytes);
  const std::string mib = binaryBody(1 << 20);
  for (std::size_t at = 0; at < huge.size(); at += mib.size())
    ASSERT_EQ(huge.compare(at, mib.size(), mib), 0) << "at " << at;
}

TEST_F(WinInet, ConnectionClosedMidBodyGivesThePartRead) {
  const std::string body = binaryBody(kCutBodyBytes);
  for (std::size_t sent : {0, 1, 70001}) {
    SCOPED_TRACE(sent);
    const std::string got = get("/cut" + std::to_string(sent));
    EXPECT_EQ(got.size(), sent);
    EXPECT_TRUE(got == body.substr(0, sent));
  }
}

TEST_F(WinInet, FailingCertificatesGiveEmptyAndSendNothing) {
  for (const char* site : {"untrusted", "expired", "wronghost"}) {
    SCOPED_TRACE(site);
    EXPECT_EQ(get("/secret", {}, site), "");
    EXPECT_TRUE(requests(site).empty());
  }
  EXPECT_EQ(get("/", {}, "gone"), "");  // nothing listening
}

// Only a failure before any body that another try may mend is worth a
// retry: not a certificate, not a refused scheme, not a reply with a body.
TEST_F(WinInet, SaysWhichFailuresAreWorthRetrying) {
  const struct {
    std::string url;
    bool worthRetrying;
  } cases[] = {
      {origin("gone") + "/", true},  // nothing listening
      {origin("untrusted") + "/x", false}, {origin("expired") + "/x", false},
      {origin("wronghost") + "/x", false}, {origin("plain", "http") + "/x", false},
      {origin("main") + "/s500", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(httpGet(c.url, "").worthRetrying, c.worthRetrying);
  }
}

// Fetches target on another thread, abandoning once `when` gives true;
// gives the body and how long after that the fetch returned.
std::pair<std::string, Clock::duration> fetchUntil(const std::string& target,
                                                   const std::function<bool()>& when) {
  Clock::time_point seen{};
  auto result = std::async(std::launch::async, [&] {
    std::string body = get(target, [&] {
      if (seen == Clock::time_point{} && when()) seen = Clock::now();
      return seen != Clock::time_point{};
    });
    return std::make_pair(std::move(body), Clock::now() - seen);
  });
  if (result.wait_for(30s) != std::future_status::ready) {
    ADD_FAILURE() << "httpGet did not return";
    std::abort();  // the future would block forever
  }
  return result.get();
}

// Polled every 50 ms; not polled, the request would wait for ever.
TEST_F(WinInet, AbandonedRequestsReturnSoonWithThePartRead) {
  const std::size_t before = requests().size();
  Clock::time_point arrived{};
  const auto [stalled, stalledAfter] = fetchUntil("/stall", [&] {
    if (arrived == Clock::time_point{}) {
      if (requests().size() <= before) return false;
      arrived = Clock::now();
    }
    return Clock::now() - arrived > 500ms;  // the bytes sent have arrived by then
  });
  EXPECT_LT(stalledAfter, 5s);
  EXPECT_TRUE(stalled == binaryBody(kStallBodyBytes).substr(0, kStallSentBytes)) << stalled.size();
  control("release");

  control("hold");
  const auto [held, heldAfter] =
      fetchUntil("/held", [&] { return requests().size() > before + 1; });
  EXPECT_LT(heldAfter, 5s);
  EXPECT_EQ(held, "");
  control("release");

  EXPECT_EQ(get("/held", [] { return true; }), "");
  EXPECT_EQ(requests().size(), before + 2);  // abandoned before starting: nothing sent
}

// A request that ends before its reply did (abandoned, or cut at the body
// limit) leaves no connection with the rest of that reply in it: the next
// request gets its own reply whole. A reply stalled mid-body cannot be read
// to its end, so its connection is never used again; WinINet may finish
// reading a reply that can be (a held one once it comes, the rest of one
// cut at the limit) and then reuse the connection.
TEST_F(WinInet, AnUnfinishedReplysConnectionIsNeverReusedMidReply) {
  const std::string page = binaryBody(kPageBytes);
  ASSERT_TRUE(get("/next") == page);  // a kept connection to begin with
  const std::size_t first = requests().size();
  Clock::time_point arrived{};
  EXPECT_EQ(fetchUntil("/stall",
                       [&] {
                         if (arrived == Clock::time_point{}) {
                           if (requests().size() == first) return false;
                           arrived = Clock::now();
                         }
                         return Clock::now() - arrived > 500ms;
                       })
                .first.size(),
            kStallSentBytes);
  EXPECT_TRUE(get("/next") == page);
  control("release");
  const auto afterStall = requests();
  ASSERT_EQ(afterStall.size(), first + 2);
  EXPECT_NE(afterStall[first + 1].connection, afterStall[first].connection);

  control("hold");
  const std::size_t held = requests().size();
  EXPECT_EQ(fetchUntil("/held", [&] { return requests().size() > held; }).first, "");
  control("release");
  EXPECT_TRUE(get("/next") == page);
  EXPECT_EQ(get("/huge").size(), luting::maxBodyBytes);
  EXPECT_TRUE(get("/next") == page);
}

TEST_F(WinInet, CookiesAreSharedByEveryRequestOfTheProcess) {
  ASSERT_EQ(get("/cookie/set"), "set");
  std::thread([] { EXPECT_EQ(get("/cookie/check"), "checked"); }).join();
  EXPECT_EQ(get("/elsewhere"), "elsewhere");
  const auto all = requests();
  const Request& check = all[all.size() - 2];
  const auto cookie = check.headers.find("Cookie");
  ASSERT_NE(cookie, check.headers.end());
  EXPECT_NE(cookie->second.find("session=abc123"), std::string::npos) << cookie->second;
  EXPECT_NE(cookie->second.find("lang=zh"), std::string::npos) << cookie->second;
  EXPECT_EQ(all.back().headers.count("Cookie"), 0u);
}

TEST_F(WinInet, ThreadsFetchAtTheSameTime) {
  const std::size_t before = requests().size();
  control("hold");
  auto first = std::async(std::launch::async, [] { return get("/one"); });
  auto second = std::async(std::launch::async, [] { return get("/two"); });
  // Both requests are in flight at once before either is answered.
  EXPECT_EQ(control("wait", static_cast<int>(before + 2)), "yes");
  control("release");
  EXPECT_TRUE(first.get() == binaryBody(150000));
  EXPECT_TRUE(second.get() == std::string(120000, 'x'));
}

}  // namespace
