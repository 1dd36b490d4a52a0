// luting-wine-site COMMAND...: serves the Windows client test from the Linux
// side. Starts the test sites on 127.0.0.1 with fixed routes (and sites
// that end their connections in the ways KeepAlive knows), runs COMMAND
// (the test under Wine) with their ports in LUTING_WINE_SITES, and exits
// with its status. The control site answers /cili/<word>/time-<n>.html:
// a site's name gives its recorded requests, "hold" and "release" hold and
// release the main site, "wait" waits until it has n requests ("yes"/"no").
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "site-server/test_site.h"
#include "windows/wine_site_routes.h"

using namespace luting::site;
using namespace luting::wine_site;

namespace {

Reply body(std::string text, int status = 200) {
  Reply r;
  r.status = status;
  r.body = std::move(text);
  return r;
}

Reply redirect(int status, const std::string& location) {
  Reply r = body("moved", status);
  r.headers.emplace("Location", location);
  return r;
}

// Wine matches no IP address against certificate names: the sites are
// reached as localhost.
std::string origin(const TestSite& site, const char* scheme) {
  return std::string(scheme) + "://localhost:" + std::to_string(site.port());
}

void setRoutes(TestSite& main, const TestSite& plain) {
  main.setRoute("/path", body("ok"));
  for (int status : {200, 404, 500})
    main.setRoute("/s" + std::to_string(status), body("body of " + std::to_string(status), status));
  main.setRoute("/end", body("arrived"));
  for (int status : {301, 302, 303, 307, 308})
    main.setRoute("/r" + std::to_string(status), redirect(status, origin(main, "https") + "/end"));
  main.setRoute("/relative", redirect(302, "/end"));
  for (int n : {10, 11}) {  // /c<n>-0 -> /c<n>-1 -> ... -> /c<n>-<n>, which answers
    const std::string stem = "/c" + std::to_string(n) + "-";
    for (int i = 0; i < n; ++i)
      main.setRoute(stem + std::to_string(i), redirect(302, stem + std::to_string(i + 1)));
    main.setRoute(stem + std::to_string(n), body("end of chain"));
  }
  main.setRoute("/to-http", redirect(302, origin(plain, "http") + "/x"));
  main.setRoute("/bin", body(binaryBody(kBinaryBytes)));
  for (std::size_t sent : {0, 1, 70001}) {
    Reply r = body(binaryBody(kCutBodyBytes));
    r.sentBytes = sent;
    main.setRoute("/cut" + std::to_string(sent), r);
  }
  Reply huge = body(binaryBody(1 << 20));
  huge.repeat = kHugeRepeats;
  main.setRoute("/huge", huge);
  Reply stall = body(binaryBody(kStallBodyBytes));
  stall.sentBytes = kStallSentBytes;
  stall.stallAfterSent = true;
  main.setRoute("/stall", stall);
  main.setRoute("/held", body("too late"));
  Reply cookies = body("set");
  cookies.headers = {{"Set-Cookie", "session=abc123; Path=/cookie"},
                     {"Set-Cookie", "lang=zh; Path=/cookie"}};
  main.setRoute("/cookie/set", cookies);
  main.setRoute("/cookie/check", body("checked"));
  main.setRoute("/elsewhere", body("elsewhere"));
  main.setRoute("/one", body(binaryBody(150000)));
  main.setRoute("/two", body(std::string(120000, 'x')));
  main.setRoute("/next", body(binaryBody(kPageBytes)));
  Reply unsized = body(binaryBody(kUnsizedBytes));
  unsized.noLength = true;
  main.setRoute("/unsized", unsized);
}

// The sites that end their connections, each its own way.
std::map<std::string, KeepAlive> connectionEnders() {
  return {{"said1", {.repliesPerConnection = 1}},
          {"said3", {.repliesPerConnection = 3}},
          {"unsaid1", {.closeSilentlyAfter = 1}},
          {"unsaid3", {.closeSilentlyAfter = 3}},
          {"dropped", {.dropReused = true}}};
}

// A site's requests as text: the request line, a header a line, then
// kConnectionLine with the connection's number, the request's on it and
// whether its TLS session was resumed (1) or new (0), a blank line.
std::string log(const TestSite& site) {
  std::string out;
  for (const RecordedRequest& r : site.requests()) {
    out += r.method + " " + r.target + " " + r.version + "\n";
    for (const auto& [name, value] : r.headers) out += name + ": " + value + "\n";
    out += std::string(kConnectionLine) + ": " + std::to_string(r.connection) + " " +
           std::to_string(r.onConnection) + " " + (r.tlsResumed ? "1" : "0") + "\n\n";
  }
  return out;
}

int run(char** command) {
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    execvp(command[0], command);
    std::perror(command[0]);
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) < 0) return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s COMMAND...\n", argv[0]);
    return 2;
  }
  int gone = 0;
  { gone = TestSite().port(); }
  std::map<std::string, std::unique_ptr<TestSite>> sites;
  sites["main"] = std::make_unique<TestSite>();
  sites["plain"] = std::make_unique<TestSite>(0, "", "");
  sites["untrusted"] = std::make_unique<TestSite>(0, untrustedCertFile(), untrustedKeyFile());
  sites["expired"] = std::make_unique<TestSite>(0, expiredCertFile(), expiredKeyFile());
  sites["wronghost"] = std::make_unique<TestSite>(0, wrongHostCertFile(), wrongHostKeyFile());
  for (const auto& [name, keepAlive] : connectionEnders()) {
    auto& site = sites[name] = std::make_unique<TestSite>();
    site->setKeepAlive(keepAlive);
    site->setRoute("/next", body(binaryBody(kPageBytes)));
  }
  TestSite& mainSite = *sites["main"];
  setRoutes(mainSite, *sites["plain"]);
  sites["plain"]->setRoute("/x", body("plain text"));
  for (const char* name : {"untrusted", "expired", "wronghost"})
    sites[name]->setRoute("/secret", body("secret"));

  TestSite control;
  control.setPageReply([&](const std::string& word, int n) -> std::optional<Reply> {
    if (word == "hold") mainSite.hold();
    if (word == "release") mainSite.release();
    if (word == "wait")
      return body(mainSite.waitForRequests(n, std::chrono::seconds(10)) ? "yes" : "no");
    const auto site = sites.find(word);
    return body(site == sites.end() ? "done" : log(*site->second));
  });

  std::string ports = "gone=" + std::to_string(gone) + " control=" + std::to_string(control.port());
  for (const auto& [name, site] : sites) ports += " " + name + "=" + std::to_string(site->port());
  setenv(kPortsVariable, ports.c_str(), 1);
  const int status = run(argv + 1);
  mainSite.release();
  return status;
}
