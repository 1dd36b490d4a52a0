// What choosing the proxy costs a search: proxyRouteFor without desktop
// settings, with GNOME's manual settings and with GNOME's PAC script (a
// private session bus and dconf), for a search's first page (on a thread of
// its own, as each search runs) and for its further pages, beside a page
// fetched from a loopback site through httpGet in the same process. libproxy
// reads the desktop once per process, so each setting is measured in a
// child process of its own.
//
// Usage: bench_proxy            (runs the children, prints the table rows)
//        bench_proxy measure    (a child: prints "first-ms search-us page-us fetch-us")
#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/http.h"
#include "platform/linux/proxy.h"
#include "report.h"
#include "support/desktop_proxy.h"

namespace {

using namespace luting::bench;
using luting::site::TestSite;

constexpr int lookups = 2000, fetches = 50;

int measure() {
  TestSite site;
  site.setPageOptions({.total = 1000});
  const std::string page = "https://" + site.host() + "/cili/k/time-1.html";
  Clock::time_point start = Clock::now();
  luting::proxyRouteFor(page, {});  // starts the lookup thread, makes the factory
  const double firstMs = msBetween(start, Clock::now());
  const std::string nextPage = "https://" + site.host() + "/cili/k/time-2.html";
  std::vector<double> searchUs, pageUs, fetchUs;
  for (int i = 0; i < lookups; ++i) {
    std::thread([&] {
      Clock::time_point at = Clock::now();
      luting::proxyRouteFor(page, {});
      const Clock::time_point asked = Clock::now();
      luting::proxyRouteFor(nextPage, {});
      searchUs.push_back(msBetween(at, asked) * 1000);
      pageUs.push_back(msBetween(asked, Clock::now()) * 1000);
    }).join();
  }
  for (int i = 0; i < fetches; ++i) {
    start = Clock::now();
    if (luting::httpGet(page, luting::site::testCaFile()).body.empty()) return 1;
    fetchUs.push_back(msBetween(start, Clock::now()) * 1000);
  }
  std::printf("%.2f %.2f %.2f %.1f\n", firstMs, median(searchUs), median(pageUs), median(fetchUs));
  return 0;
}

// Runs `bench_proxy measure` with env; false when it failed.
bool runChild(const QString& self, const QProcessEnvironment& env, double& firstMs,
              double& searchUs, double& pageUs, double& fetchUs) {
  QProcess child;
  QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
  proxytest::removeProxySettings(all);
  all.insert(env);
  child.setProcessEnvironment(all);
  child.start(self, {"measure"});
  if (!child.waitForFinished(120000) || child.exitCode() != 0) return false;
  return std::sscanf(child.readAllStandardOutput().constData(), "%lf %lf %lf %lf", &firstMs,
                     &searchUs, &pageUs, &fetchUs) == 4;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "measure") == 0) return measure();
  QCoreApplication app(argc, argv);
  // The proxies named are never reached: the lookups alone are timed, and
  // the fetches beside them go direct (no_proxy, which libcurl applies to
  // every proxy).
  TestSite pac(0, "", "");
  pac.setRoute("/proxy.pac", proxytest::pacReply("PROXY 127.0.0.1:3128; DIRECT"));
  proxytest::GnomeSession manual, automatic;
  const bool sessions = manual.start() && manual.set("", "mode", "'manual'") &&
                        manual.set("", "ignore-hosts", "['example.invalid']") &&
                        manual.set(".https", "host", "'127.0.0.1'") &&
                        manual.set(".https", "port", "1") && automatic.start() &&
                        automatic.set("", "mode", "'auto'") &&
                        automatic.set("", "ignore-hosts", "[]") &&
                        automatic.set("", "autoconfig-url",
                                      QString("'http://127.0.0.1:%1/proxy.pac'").arg(pac.port()));
  if (!sessions) {
    std::fprintf(stderr, "bench_proxy: no GNOME session\n");
    return 1;
  }
  const struct {
    const char* name;
    QProcessEnvironment env;
  } cases[] = {
      {"no desktop settings", {}}, {"GNOME manual", manual.env}, {"GNOME PAC", automatic.env}};
  for (const auto& c : cases) {
    QProcessEnvironment env = c.env;
    env.insert("no_proxy", "127.0.0.1");
    double firstMs = 0, searchUs = 0, pageUs = 0, fetchUs = 0;
    if (!runChild(argv[0], env, firstMs, searchUs, pageUs, fetchUs)) {
      std::fprintf(stderr, "bench_proxy: %s failed\n", c.name);
      return 1;
    }
    printRow(std::string("proxy lookup per search, ") + c.name + " (us)", fixed(searchUs, 1),
             fixed(fetchUs, 0) + " fetch of a page", searchUs / fetchUs, "(info)", true);
    printRow(std::string("  each further page, ") + c.name + " (us)", fixed(pageUs, 2),
             fixed(fetchUs, 0) + " fetch of a page", pageUs / fetchUs, "(info)", true);
    printRow(std::string("  the first lookup, ") + c.name + " (ms)", fixed(firstMs, 1),
             fixed(fetchUs / 1000, 2) + " fetch of a page", firstMs * 1000 / fetchUs, "(info)",
             true);
  }
  return 0;
}
