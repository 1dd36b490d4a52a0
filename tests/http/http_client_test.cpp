// httpGet against TestSite: the request it sends, redirects, errors, cut and
// stalled bodies, certificates, abandoning, the body limit, cookies, threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <set>
#include <string>
#include <thread>

#include "platform/http.h"
#include "site-server/test_site.h"

namespace {

using namespace std::chrono_literals;
using luting::httpGet;
using luting::site::Reply;
using luting::site::TestSite;
using Clock = std::chrono::steady_clock;

// A proxy from the environment must not come between the tests and 127.0.0.1.
const bool proxiesCleared = [] {
  // Invoked once while the namespace-scope constant is initialised, so the variables are gone
  // before any test runs; only the side effect matters, not the returned value.
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    unsetenv(name);
  return true;
}();

std::string url(const TestSite& site, const std::string& target) {
  return "https://" + site.host() + target;
}

std::string get(const TestSite& site, const std::string& target,
                const std::function<bool()>& abandon = {}) {
  // Keeps only the body, drops worthRetrying, and always verifies against the test CA file; an
  // empty abandon function is passed through as it is.
  return httpGet(url(site, target), luting::site::testCaFile(), abandon).body;
}

// Fields not set here keep Reply's defaults; a multimap lets one header name appear twice, as the
// two Set-Cookie headers in the cookie test do.
Reply reply(int status, std::string body, std::multimap<std::string, std::string> headers = {}) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  r.headers = std::move(headers);
  return r;
}

Reply redirect(int status, const std::string& location) {
  // The fixed body "moved" is one of the two outcomes RedirectLoopEnds accepts.
  return reply(status, "moved", {{"Location", location}});
}

// Every byte value, NULs included, in a pattern that does not repeat soon.
std::string binaryBody(std::size_t size) {
  std::string s(size, '\0');
  // Worked values: i=1 gives 7, i=37 gives 259&0xFF=3, i=256 gives 1793&0xFF=1, so byte 256
  // differs from byte 0 (NUL) and the pattern does not repeat every 256 bytes.
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return s;
}

TEST(HttpGet, SendsTheFixedRequestLineAndOnlyItsHeaders) {
  TestSite site;
  site.setRoute("/path", reply(200, "ok"));
  // The target check below expects these percent escapes to reach the server exactly as written,
  // neither decoded nor encoded again.
  ASSERT_EQ(get(site, "/path?q=%E7%A7%8D&p=2"), "ok");

  const auto requests = site.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.target, "/path?q=%E7%A7%8D&p=2");
  EXPECT_EQ(r.version, "HTTP/1.0");
  // A multiset makes the check independent of order and still catches an extra header or a header
  // sent twice.
  std::multiset<std::string> names;
  for (const auto& [name, value] : r.headers) names.insert(name);
  EXPECT_EQ(names, (std::multiset<std::string>{"Accept", "Connection", "Host", "User-Agent"}));
  auto header = [&](const std::string& name) {
    auto it = r.headers.find(name);
    return it == r.headers.end() ? std::string("<none>") : it->second;
  };
  EXPECT_EQ(header("Host"), site.host());
  EXPECT_EQ(header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
  EXPECT_EQ(header("Accept"), "*/*");
  // HTTP/1.0 keeps a connection only when asked.
  EXPECT_EQ(header("Connection"), "Keep-Alive");
}

TEST(HttpGet, RequestsOneAfterAnotherShareOneConnection) {
  TestSite site;
  const std::string body = binaryBody(70000);
  site.setRoute("/page", reply(200, body));
  // EXPECT_TRUE on == keeps a failure from printing 70000 binary bytes.
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(get(site, "/page") == body);
  // All six requests on one connection means onConnection runs 1 through 6.
  EXPECT_EQ(site.connections(), 1);
  const auto requests = site.requests();
  for (std::size_t i = 0; i < requests.size(); ++i)
    EXPECT_EQ(requests[i].onConnection, static_cast<int>(i) + 1);
}

// Whether the server says so or not, a connection it ends is opened anew,
// the page is not lost and no failure is reported. A request the server
// drops on a reused connection is sent again on a new one by libcurl.
TEST(HttpGet, ConnectionsTheServerEndsAreOpenedAnew) {
  const std::string body = binaryBody(70000);
  const struct {
    const char* name;
    luting::site::KeepAlive keepAlive;
    // Worked numbers for the dropped case: the first request opens a connection; each of the other
    // five is sent on the reused one, dropped, and sent again on a new one, giving 1 + 5×2 = 11
    // requests and 1 + 5 = 6 connections. Closing after every third reply gives 6 / 3 = 2.
    int connections, requests;
  } cases[] = {
      {"closed after every reply, said", {.repliesPerConnection = 1}, 6, 6},
      {"closed after every third, said", {.repliesPerConnection = 3}, 2, 6},
      {"closed after every reply, unsaid", {.closeSilentlyAfter = 1}, 6, 6},
      {"closed after every third, unsaid", {.closeSilentlyAfter = 3}, 2, 6},
      {"a reused connection's request dropped", {.dropReused = true}, 6, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestSite site;
    site.setKeepAlive(c.keepAlive);
    site.setRoute("/page", reply(200, body));
    for (int i = 0; i < 6; ++i) {
      // httpGet is called directly because the case needs worthRetrying as well as the body.
      const luting::HttpReply got = httpGet(url(site, "/page"), luting::site::testCaFile());
      EXPECT_TRUE(got.body == body) << i << ": " << got.body.size() << " bytes";
      EXPECT_FALSE(got.worthRetrying);
    }
    EXPECT_EQ(site.connections(), c.connections);
    const auto requests = site.requests();
    EXPECT_EQ(requests.size(), static_cast<std::size_t>(c.requests));
    // A connection opened anew resumes the TLS session: one round trip, not two.
    for (std::size_t i = 1; i < requests.size(); ++i) {
      if (requests[i].onConnection == 1) EXPECT_TRUE(requests[i].tlsResumed) << i;
    }
  }
}

TEST(HttpGet, AReplyWithoutALengthIsReadToTheConnectionsEnd) {
  TestSite site;
  const std::string body = binaryBody(200000);
  Reply r = reply(200, body);
  // Without a length the body ends only when the connection closes, so /next needs a second
  // connection, hence 2.
  r.noLength = true;
  site.setRoute("/unsized", r);
  site.setRoute("/next", reply(200, "next"));
  EXPECT_TRUE(get(site, "/unsized") == body);
  EXPECT_EQ(get(site, "/next"), "next");
  EXPECT_EQ(site.connections(), 2);
}

TEST(HttpGet, ReturnsTheBodyWhateverTheStatus) {
  TestSite site;
  for (int status : {200, 201, 404, 500, 503}) {
    SCOPED_TRACE(status);
    const std::string body = "body of " + std::to_string(status);
    // The route is replaced each time, and the status appears in the body, so a stale route is
    // caught.
    site.setRoute("/s", reply(status, body));
    EXPECT_EQ(get(site, "/s"), body);
  }
  // An unknown path: 404 with an empty body.
  EXPECT_EQ(get(site, "/nothing-here"), "");
}

TEST(HttpGet, FollowsRedirectsOfEveryKind) {
  TestSite site;
  site.setRoute("/end", reply(200, "arrived"));
  // The last case uses a relative Location, which must resolve against the same site.
  const std::string absolute = url(site, "/end");
  const struct {
    int status;
    std::string location;
  } cases[] = {
      {301, absolute}, {302, absolute}, {303, absolute}, {307, absolute}, {302, "/end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.location);
    // Counting from before checks that each case adds exactly two requests: /start and /end.
    const std::size_t before = site.requests().size();
    site.setRoute("/start", redirect(c.status, c.location));
    EXPECT_EQ(get(site, "/start"), "arrived");
    const auto requests = site.requests();
    ASSERT_EQ(requests.size(), before + 2);
    EXPECT_EQ(requests.back().target, "/end");
    EXPECT_EQ(requests.back().method, "GET");
    // Every status, 303 included, must lead to a GET with no Referer header.
    EXPECT_EQ(requests.back().headers.count("Referer"), 0u);
  }
}

TEST(HttpGet, FollowsTenRedirectsButNotEleven) {
  TestSite site;
  // /r0 -> /r1 -> ... -> /rN, and /rN answers.
  auto chain = [&](int n) {
    // A separate stem per chain keeps the two chains' routes apart; chain(10) sets /c10-0 to
    // /c10-9 as redirects and /c10-10 as the answer, ten redirects in all.
    const std::string stem = "/c" + std::to_string(n) + "-";
    for (int i = 0; i < n; ++i)
      site.setRoute(stem + std::to_string(i), redirect(302, stem + std::to_string(i + 1)));
    site.setRoute(stem + std::to_string(n), reply(200, "end of chain"));
    return stem + "0";
  };
  EXPECT_EQ(get(site, chain(10)), "end of chain");
  // Eleven redirects are one past the limit, so the body comes back empty.
  EXPECT_EQ(get(site, chain(11)), "");
}

TEST(HttpGet, RedirectLoopEnds) {
  TestSite site;
  site.setRoute("/loop", redirect(302, "/loop"));
  // Running on another thread turns a request that never ends into a failed 30 s wait instead of a
  // hung test.
  auto result = std::async(std::launch::async, [&] { return get(site, "/loop"); });
  ASSERT_EQ(result.wait_for(30s), std::future_status::ready);
  const std::string body = result.get();
  // The result may be empty or the last redirect's "moved" body; both are accepted.
  EXPECT_TRUE(body.empty() || body == "moved") << body;
  EXPECT_EQ(site.requests().size(), 11u);  // the first request and ten redirects
}

TEST(HttpGet, OnlySpeaksHttps) {
  TestSite secure;
  // Built with an empty certificate and key, which this file relies on to serve without TLS.
  TestSite plain(0, "", "");
  plain.setRoute("/x", reply(200, "plain text"));
  secure.setRoute("/to-http", redirect(302, "http://" + plain.host() + "/x"));

  // The http redirect must not be followed: the secure site sees only /to-http, and the plain site
  // sees nothing.
  EXPECT_NE(get(secure, "/to-http"), "plain text");
  // An http URL given directly is refused as well.
  EXPECT_EQ(httpGet("http://" + plain.host() + "/x", luting::site::testCaFile()).body, "");
  EXPECT_EQ(secure.requests().size(), 1u);
  EXPECT_TRUE(plain.requests().empty());
}

TEST(HttpGet, ReturnsBinaryBodiesByteExact) {
  TestSite site;
  const std::string body = binaryBody(300000);
  site.setRoute("/bin", reply(200, body, {{"Content-Type", "application/octet-stream"}}));
  const std::string got = get(site, "/bin");
  // Asserting the size first stops before a long byte comparison that is bound to fail.
  ASSERT_EQ(got.size(), body.size());
  EXPECT_TRUE(got == body);
}

TEST(HttpGet, ConnectionClosedMidBodyGivesThePartRead) {
  TestSite site;
  const std::string body = binaryBody(200000);
  // Cut points: nothing of the body, a single byte, and a larger part; each time the returned body
  // is exactly the prefix that was sent.
  for (std::size_t sent : {std::size_t{0}, std::size_t{1}, std::size_t{70001}}) {
    SCOPED_TRACE(sent);
    Reply r = reply(200, body);
    r.sentBytes = sent;
    site.setRoute("/cut", r);
    const std::string got = get(site, "/cut");
    EXPECT_EQ(got.size(), sent);
    EXPECT_TRUE(got == body.substr(0, sent));
  }
}

TEST(HttpGet, BodyIsCutAtTheLimit) {
  TestSite site;
  Reply r = reply(200, binaryBody(1 << 20));
  // A 1 MiB body sent 33 times gives 33 MiB, more than the limit the test expects to cut at.
  r.repeat = 33;  // 33 MiB
  site.setRoute("/huge", r);
  const std::string got = get(site, "/huge");
  ASSERT_EQ(got.size(), luting::maxBodyBytes);
  for (std::size_t at = 0; at < got.size(); at += r.body.size()) {
    // compare on a short final slice never returns 0, so this passes only when maxBodyBytes is a
    // whole number of 1 MiB chunks.
    ASSERT_EQ(got.compare(at, r.body.size(), r.body), 0) << "at " << at;
  }
}

struct CertCase {
  // The certificate and key the site serves, and the CA file the client verifies with.
  const char* name;
  std::string cert, key, caFile;
};

class HttpGetCertificates : public testing::TestWithParam<CertCase> {};

TEST_P(HttpGetCertificates, FailingVerificationGivesEmpty) {
  const CertCase& c = GetParam();
  TestSite site(0, c.cert, c.key);
  site.setRoute("/secret", reply(200, "secret"));
  const luting::HttpReply got = httpGet(url(site, "/secret"), c.caFile);
  EXPECT_EQ(got.body, "");
  EXPECT_FALSE(got.worthRetrying);  // it would fail the same way again
  // Verification fails before the request is written, so the site records nothing.
  EXPECT_TRUE(site.requests().empty());
}

using namespace luting::site;
INSTANTIATE_TEST_SUITE_P(
    Http, HttpGetCertificates,
    testing::Values(CertCase{"untrusted", untrustedCertFile(), untrustedKeyFile(), testCaFile()},
                    CertCase{"expired", expiredCertFile(), expiredKeyFile(), testCaFile()},
                    CertCase{"wrong_host", wrongHostCertFile(), wrongHostKeyFile(), testCaFile()},
                    // The system store does not know the test CA.
                    CertCase{"system_store", serverCertFile(), serverKeyFile(), ""}),
    [](const testing::TestParamInfo<CertCase>& info) { return std::string(info.param.name); });

TEST(HttpGet, NothingListeningGivesEmpty) {
  int port = 0;
  {
    TestSite gone;
    // The site is destroyed when this scope ends, so its port is used afterwards with no site
    // behind it, and the connect failure counts as worth retrying.
    port = gone.port();
  }
  const luting::HttpReply got =
      httpGet("https://127.0.0.1:" + std::to_string(port) + "/", testCaFile());
  EXPECT_EQ(got.body, "");
  EXPECT_TRUE(got.worthRetrying);
}

// A failure before any of the body arrived is worth another try; a body, even
// an error page or a part cut short, is not, and neither is an abandoned one.
TEST(HttpGet, OnlyAFailureBeforeAnyBodyIsWorthRetrying) {
  TestSite site;
  TestSite plain(0, "", "");  // speaks no TLS on the port asked
  plain.setRoute("/x", reply(200, "plain"));
  const std::string body = binaryBody(50000);
  // Copies the 50000-byte base reply and applies one change to it.
  auto withReply = [&](auto change) {
    Reply r = reply(200, body);
    change(r);
    return r;
  };
  const struct {
    const char* name;
    Reply reply;
    bool worthRetrying;
    std::size_t bodySize;
  } cases[] = {
      {"reset before any reply", withReply([](Reply& r) { r.resetAtOnce = true; }), true, 0},
      {"head, then reset", withReply([](Reply& r) {
         // sentBytes 0 sends the head and none of the body.
         r.sentBytes = 0;
         r.resetAfterSent = true;
       }),
       true, 0},
      {"head, then closed", withReply([](Reply& r) { r.sentBytes = 0; }), true, 0},
      {"part of the body, then reset", withReply([](Reply& r) {
         r.sentBytes = 1000;
         r.resetAfterSent = true;
       }),
       false, 1000},
      {"error page", reply(503, "<h1>busy</h1>"), false, 13},
      {"empty page", reply(200, ""), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    site.setRoute("/case", c.reply);
    const luting::HttpReply got = httpGet(url(site, "/case"), testCaFile());
    EXPECT_EQ(got.body.size(), c.bodySize);
    EXPECT_EQ(got.worthRetrying, c.worthRetrying);
  }
  SCOPED_TRACE("no TLS on the port");
  // The TLS handshake fails against a server without TLS, before any body, so it is worth
  // retrying.
  EXPECT_TRUE(httpGet("https://" + plain.host() + "/x", testCaFile()).worthRetrying);
  site.setRoute("/case", reply(200, "never read"));
  // Abandoned from the start: no body, yet not worth retrying.
  EXPECT_FALSE(httpGet(url(site, "/case"), testCaFile(), [] { return true; }).worthRetrying);
}

// Calls httpGet on another thread and gives the result and how long after
// `abandonAt` was first seen true it returned.
struct Abandoned {
  std::string body;
  // Measured from the first time abandonAt returned true until httpGet returned.
  Clock::duration afterAbandon;
};

Abandoned fetchUntil(const TestSite& site, const std::string& target,
                     const std::function<bool()>& abandonAt) {
  // seen latches on the first true, so abandonAt is not called again and seenAt keeps that first
  // moment.
  std::atomic<bool> seen{false};
  std::atomic<Clock::rep> seenAt{0};
  auto result = std::async(std::launch::async, [&] {
    std::string body = get(site, target, [&] {
      if (!seen && abandonAt()) {
        seenAt = Clock::now().time_since_epoch().count();
        seen = true;
      }
      return seen.load();
    });
    // If abandonAt never returned true, seenAt stays 0 and this gives the whole time since the
    // clock's epoch.
    return Abandoned{std::move(body), Clock::now() - Clock::time_point(Clock::duration(seenAt))};
  });
  // A 30 s bound keeps a request that is never abandoned from hanging the suite.
  if (result.wait_for(30s) != std::future_status::ready) {
    ADD_FAILURE() << "httpGet did not return";
    std::abort();  // the future would block forever
  }
  Abandoned got = result.get();
  // Written to stdout so the run's log shows how long the abandon took.
  std::printf("abandoned request ended after %lld ms\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(got.afterAbandon).count()));
  return got;
}

TEST(HttpGet, AbandonedWhileTheServerStallsGivesThePartRead) {
  TestSite site;
  const std::string body = binaryBody(100000);
  Reply r = reply(200, body);
  r.sentBytes = 30000;
  // The site sends the head and 30000 of the 100000 bytes, then stalls.
  r.stallAfterSent = true;
  site.setRoute("/stall", r);
  // Give the bytes sent time to arrive, then abandon.
  Clock::time_point arrived{};
  const Abandoned got = fetchUntil(site, "/stall", [&] {
    // The timer starts only once the site has recorded the request, then abandons 500 ms later.
    if (arrived == Clock::time_point{}) {
      if (site.requests().empty()) return false;
      arrived = Clock::now();
    }
    return Clock::now() - arrived > 500ms;
  });
  EXPECT_LT(got.afterAbandon, 5s);  // polled every 50 ms; unpolled, it waits for ever
  // Exactly the 30000 bytes the site sent before stalling.
  EXPECT_EQ(got.body.size(), 30000u);
  EXPECT_TRUE(got.body == body.substr(0, 30000));
  site.release();
}

TEST(HttpGet, AbandonedWhileHeldGivesEmpty) {
  TestSite site;
  site.setRoute("/held", reply(200, "too late"));
  // The test expects a held site to record the request without answering it until release().
  site.hold();
  const Abandoned got = fetchUntil(site, "/held", [&] { return !site.requests().empty(); });
  EXPECT_LT(got.afterAbandon, 5s);  // polled every 50 ms; unpolled, it waits for ever
  EXPECT_EQ(got.body, "");
  site.release();
}

TEST(HttpGet, AbandonedBeforeStartingSendsNothing) {
  TestSite site;
  // Abandoned before sending, so the site records no request.
  EXPECT_EQ(get(site, "/", [] { return true; }), "");
  EXPECT_TRUE(site.requests().empty());
}

// A transfer that ends before its reply did (abandoned, or cut at the body
// limit) leaves no connection with the rest of that reply in it: the next
// request goes out on a new one and gets its own reply whole.
TEST(HttpGet, AnUnfinishedReplysConnectionIsNeverReused) {
  TestSite site;
  Reply stall = reply(200, binaryBody(100000));
  stall.sentBytes = 30000;
  stall.stallAfterSent = true;
  site.setRoute("/stall", stall);
  site.setRoute("/held", reply(200, "too late"));
  Reply huge = reply(200, binaryBody(1 << 20));
  huge.repeat = 33;
  site.setRoute("/huge", huge);
  const std::string next = binaryBody(70000);
  site.setRoute("/next", reply(200, next));

  ASSERT_TRUE(get(site, "/next") == next);  // a kept connection to begin with
  Clock::time_point arrived{};
  // The stall's timer waits for the site to record a request beyond the /next already made.
  const std::size_t before = site.requests().size();
  EXPECT_EQ(fetchUntil(site, "/stall",
                       [&] {
                         if (arrived == Clock::time_point{}) {
                           if (site.requests().size() == before) return false;
                           arrived = Clock::now();
                         }
                         return Clock::now() - arrived > 500ms;
                       })
                .body.size(),
            30000u);
  EXPECT_TRUE(get(site, "/next") == next);
  site.hold();
  const std::size_t held = site.requests().size();
  EXPECT_EQ(fetchUntil(site, "/held", [&] { return site.requests().size() > held; }).body, "");
  site.release();
  EXPECT_TRUE(get(site, "/next") == next);
  EXPECT_EQ(get(site, "/huge").size(), luting::maxBodyBytes);
  EXPECT_TRUE(get(site, "/next") == next);

  // Each unfinished reply's connection carried nothing after it.
  const auto requests = site.requests();
  // /next is skipped because its connection may be reused; every other request must be followed by
  // a new connection's first request.
  for (std::size_t i = 0; i + 1 < requests.size(); ++i) {
    if (requests[i].target == "/next") continue;
    SCOPED_TRACE(requests[i].target);
    EXPECT_NE(requests[i + 1].connection, requests[i].connection);
    EXPECT_EQ(requests[i + 1].onConnection, 1);
  }
  // Worked count: /next opens 1 and /stall reuses it; /next opens 2 and /held reuses it; /next
  // opens 3 and /huge reuses it; the last /next opens 4.
  EXPECT_EQ(site.connections(), 4);
}

TEST(HttpGet, CookiesAreSharedByEveryRequestOfTheProcess) {
  TestSite site;
  // Path-scoped, so that other tests in this process send no Cookie header.
  site.setRoute("/cookie/set", reply(200, "set",
                                     {{"Set-Cookie", "session=abc123; Path=/cookie"},
                                      {"Set-Cookie", "lang=zh; Path=/cookie"}}));
  site.setRoute("/cookie/check", reply(200, "checked"));
  site.setRoute("/elsewhere", reply(200, "elsewhere"));
  ASSERT_EQ(get(site, "/cookie/set"), "set");
  // Sent from another thread, so the cookie set on the main thread must be shared between threads.
  std::thread([&] { EXPECT_EQ(get(site, "/cookie/check"), "checked"); }).join();
  EXPECT_EQ(get(site, "/elsewhere"), "elsewhere");

  const auto requests = site.requests();
  ASSERT_EQ(requests.size(), 3u);
  // requests[1] is /cookie/check, the only path that Path=/cookie covers.
  const auto cookie = requests[1].headers.find("Cookie");
  ASSERT_NE(cookie, requests[1].headers.end());
  EXPECT_NE(cookie->second.find("session=abc123"), std::string::npos) << cookie->second;
  EXPECT_NE(cookie->second.find("lang=zh"), std::string::npos) << cookie->second;
  EXPECT_EQ(requests[2].headers.count("Cookie"), 0u);
}

TEST(HttpGet, ThreadsFetchAtTheSameTime) {
  TestSite site;
  // Different sizes and contents, so replies that are swapped or mixed are caught.
  const std::string one = binaryBody(150000), two = std::string(120000, 'x');
  site.setRoute("/one", reply(200, one));
  site.setRoute("/two", reply(200, two));
  site.hold();
  auto first = std::async(std::launch::async, [&] { return get(site, "/one"); });
  auto second = std::async(std::launch::async, [&] { return get(site, "/two"); });
  // Both requests are in flight at once before either is answered.
  EXPECT_TRUE(site.waitForRequests(2, 10s));
  site.release();
  EXPECT_TRUE(first.get() == one);
  EXPECT_TRUE(second.get() == two);
}

}  // namespace
