// How promptly the program answers while a site misbehaves: the figures the
// tests check only with wide margins, each beside the same measure on an
// ordinary site in the same run, in rounds that alternate the two.
//
//   window thread's longest gap (less its waits for a core) during a whole
//     search whose page holds a 1 MiB title, link or total, or 10,000 results
//   停止搜索 while paging, and 开始搜索 and closing the window while a page
//     stalls mid-body: how long until the search (or the program, a child
//     process) ended
//
// Usage: bench_hostile [gaps|stalls] (on Qt's offscreen platform)
#include <QPushButton>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/handlers.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "report.h"
#include "search/site.h"
#include "support/driver_process.h"
#include "support/hostile_site.h"
#include "support/tick_probe.h"
#include "support/window_probe.h"

namespace {

using namespace luting::bench;
using namespace std::chrono_literals;
using hostile::Scenario;
using hostile::waitUntil;

constexpr int rounds = 5;
const QString other = "new";  // a keyword the hostile sites serve ordinarily

bool searchEnded() { return luting::waitForAllThreads(0ms); }

void search(const std::string& host, const QString& keyword) {
  luting::setSiteForTesting(host, luting::site::testCaFile());
  probe::keywordBox()->setText(keyword);
  probe::startButton()->click();
}

double msSince(Clock::time_point from) { return msBetween(from, Clock::now()); }

// A whole search; the window thread's longest gap in it.
double longestGap(hostile::HostileSite& site, const QString& keyword) {
  hostile::Probe ticks;
  ticks.start();
  search(site.site.host(), keyword);
  waitUntil(searchEnded, 60000);
  waitUntil([] { return false; }, 50);  // a few ticks after it, however quick the search
  ticks.stop();
  return std::chrono::duration<double, std::milli>(ticks.maxGap).count();
}

// A search for "k" on a stalled-page site, held at the stall: the bad page's
// first half has been sent.
bool heldAtStall(hostile::HostileSite& site) {
  const int before = site.hostileReplies;
  site.gate.set(true);
  search(site.site.host(), hostile::keyword);
  if (!waitUntil([&] { return site.hostileReplies > before; }, 20000)) return false;
  site.gate.set(false);
  waitUntil([] { return false; }, 100);  // the half page arrives
  return !searchEnded();
}

// 停止搜索, and how long until the search ended. (During a stalled page the
// search ends only when that page does: a stop is seen between pages.)
double stopMs() {
  const Clock::time_point at = Clock::now();
  probe::stopButton()->click();
  waitUntil(searchEnded, 60000);
  return msSince(at);
}

// 开始搜索 for another keyword, and how long until its 25 rows were listed.
double newSearchMs(hostile::HostileSite& site) {
  const Clock::time_point at = Clock::now();
  search(site.site.host(), other);
  waitUntil(searchEnded, 60000);
  return msSince(at);
}

// The program in a child process, its window closed 200 ms after held()
// holds; how long it took to end after closing.
double closeMs(const std::string& host, const std::function<bool()>& held) {
  driver::Program program;
  program.start(host, hostile::keyword, "stdin");
  if (!program.process.waitForStarted()) return -1;
  for (int i = 0; i < 20000 && !held(); ++i) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(200ms);
  program.process.write("close\n");
  if (!program.waitForEnd(60000) || !program.end().isEmpty()) return -1;
  return static_cast<double>(program.msSinceClosed());
}

void row(const std::string& measure, const std::vector<double>& values,
         const std::vector<double>& references, const std::string& reference, double goalMs) {
  const double value = median(values), ref = median(references);
  printRow(measure, fixed(value, 1), fixed(ref, 1) + " " + reference, value / ref,
           "<= " + fixed(goalMs, 0) + " ms", value <= goalMs);
}

void gaps() {
  const std::pair<Scenario, const char*> pages[] = {
      {Scenario::hugeTitle, "a 1 MiB title"},
      {Scenario::hugeLink, "a 1 MiB link"},
      {Scenario::hugeTotal, "a 1 MiB total"},
      {Scenario::manyResults, "10,000 results"},
  };
  for (const auto& [scenario, what] : pages) {
    auto site = hostile::startHostileSite(scenario);
    std::vector<double> bad, ordinary;
    for (int round = 0; round < rounds; ++round) {
      const bool badFirst = round % 2 == 0;
      for (int turn = 0; turn < 2; ++turn) {
        if ((turn == 0) == badFirst)
          bad.push_back(longestGap(*site, hostile::keyword));
        else
          ordinary.push_back(longestGap(*site, other));
      }
    }
    row(std::string("window thread's longest gap, page with ") + what + " (ms)", bad, ordinary,
        "ordinary search", 100);
  }
}

void stalls() {
  auto site = hostile::startHostileSite(Scenario::stallMidBody);
  luting::site::TestSite endless;
  endless.setPageOptions({.total = 1000000});
  endless.setDelay(5ms);
  std::vector<double> stop, firstPage, start, startRef, close, closeRef;
  for (int round = 0; round < rounds; ++round) {
    const Clock::time_point clicked = Clock::now();
    search(endless.host(), other);
    waitUntil([] { return probe::rowCount() > 0; }, 20000);
    firstPage.push_back(msSince(clicked));
    waitUntil([] { return probe::rowCount() >= 100; }, 20000);
    stop.push_back(stopMs());

    if (heldAtStall(*site)) start.push_back(newSearchMs(*site));
    startRef.push_back(newSearchMs(*site));

    const int asked = site->hostileReplies;
    close.push_back(closeMs(site->site.host(), [&] { return site->hostileReplies > asked; }));
    luting::site::TestSite idle;
    idle.setPageOptions({.total = 5});
    closeRef.push_back(closeMs(idle.host(), [&] { return idle.waitForRequests(1, 0ms); }));
  }
  row("停止搜索 while paging: search ended after (ms)", stop, firstPage, "first page listed", 1000);
  row("开始搜索 during a stalled page: new search listed after (ms)", start, startRef,
      "on an idle window", 1000);
  row("window closed during a stalled page: program ended after (ms)", close, closeRef,
      "closed with nothing pending", 1000);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  for (const char* proxy : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    qunsetenv(proxy);
  luting::initPlatform(argc, argv);
  luting::setUpSearchWindow();
  // One unmeasured search: fonts load on first paint.
  {
    auto warm = hostile::startHostileSite(Scenario::hugeTitle);
    longestGap(*warm, other);
  }
  const std::string only = argc > 1 ? argv[1] : "";
  if (only.empty() || only == "gaps") gaps();
  if (only.empty() || only == "stalls") stalls();
  luting::endSearches();
  return 0;
}
