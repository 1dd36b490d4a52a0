// Whole searches through the real window on Qt's offscreen platform.
//
//   bench_search whole         50 pages of 20 results from an in-process
//                              TestSite, against a bare libcurl fetch of the
//                              same pages; and the first row's delay after
//                              page 1's body was sent.
//   bench_search long DEMO     100,000 rows (500 a page) from the demo site
//                              DEMO run as a child process: rows per second,
//                              the window thread's longest block, memory.
//   bench_search ops           rows listed by a worker that fetches nothing:
//                              the cost of carrying control operations over.
#include <curl/curl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/handlers.h"
#include "page_work.h"
#include "platform/http.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "report.h"
#include "search/site.h"
#include "site-server/test_site.h"
#include "text/text.h"

namespace {

using namespace luting::bench;
using namespace std::chrono_literals;

QAbstractItemModel* listModel() {
  return luting::searchWindowWidget()
      ->findChild<QAbstractItemView*>(QString::fromUtf8("超级列表框1"))
      ->model();
}

QPushButton* startButton() {
  return luting::searchWindowWidget()->findChild<QPushButton*>(QString::fromUtf8("按钮1"));
}

// Runs the window's event loop until done() holds or timeoutMs pass.
bool serveUntil(const std::function<bool()>& done, int timeoutMs) {
  if (done()) return true;
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  poll.start();
  loop.exec();
  return done();
}

// When rows arrive, seen from the window's thread.
struct Listing {
  int target = 0;
  bool started = false, gotFirst = false, gotLast = false;
  Clock::time_point start, firstRow, lastRow;
  std::vector<Clock::time_point> rowAt;  // insertion time of rows 0, step, 2*step ...
  int step = 0;
};
Listing listing;

void watchRows() {
  QAbstractItemModel* model = listModel();
  QObject::connect(model, &QAbstractItemModel::rowsInserted,
                   [model](const QModelIndex&, int first, int last) {
                     const Clock::time_point now = Clock::now();
                     if (!listing.started) return;
                     if (!listing.gotFirst) listing.firstRow = now, listing.gotFirst = true;
                     if (listing.step > 0)
                       for (int row = first; row <= last; ++row)
                         if (row % listing.step == 0) listing.rowAt.push_back(now);
                     if (!listing.gotLast && model->rowCount() >= listing.target)
                       listing.lastRow = now, listing.gotLast = true;
                   });
}

// Presses 开始搜索 and serves the window until target rows are listed and the
// worker has ended. False on timeout.
bool runSearch(int target, int step, int timeoutMs) {
  listing = Listing{};
  listing.target = target;
  listing.step = step;
  listing.started = true;
  listing.start = Clock::now();
  startButton()->click();
  const bool ok =
      serveUntil([] { return listing.gotLast && luting::waitForAllThreads(0ms); }, timeoutMs);
  listing.started = false;
  return ok;
}

// ---- the bare fetch: libcurl with httpGet's request settings ----

std::size_t keepBody(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

struct BareClient {
  CURLSH* share = curl_share_init();
  curl_slist* headers = curl_slist_append(nullptr, "Accept: */*");
  BareClient() {
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  ~BareClient() {
    curl_slist_free_all(headers);
    curl_share_cleanup(share);
  }
  BareClient(const BareClient&) = delete;
  BareClient& operator=(const BareClient&) = delete;

  // A new easy handle per request, as the program does.
  std::string get(const std::string& url, const std::string& caFile) {
    std::string body;
    CURL* h = curl_easy_init();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(h, CURLOPT_CAPATH, static_cast<char*>(nullptr));
    curl_easy_setopt(h, CURLOPT_SHARE, share);
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, keepBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(h);
    curl_easy_cleanup(h);
    return body;
  }
};

const std::string keywordGbk = luting::gbkFromUtf8(pageKeyword);

// The pages one after another; ms, or -1 when a page came back empty.
double bareFetchMs(BareClient& client, const std::string& host, int pages) {
  const std::string encoded = luting::percentEncode(keywordGbk);
  const Clock::time_point start = Clock::now();
  for (int page = 1; page <= pages; ++page) {
    const std::string url = luting::buildPageUrl(host, encoded, page);
    if (client.get(url, luting::site::testCaFile()).empty()) return -1;
  }
  return msBetween(start, Clock::now());
}

// The same pages through the program's own client, still without listing.
double httpGetFetchMs(const std::string& host, int pages) {
  const std::string encoded = luting::percentEncode(keywordGbk);
  const Clock::time_point start = Clock::now();
  for (int page = 1; page <= pages; ++page) {
    const std::string url = luting::buildPageUrl(host, encoded, page);
    if (luting::httpGet(url, luting::site::testCaFile()).body.empty()) return -1;
  }
  return msBetween(start, Clock::now());
}

int wholeSearch() {
  constexpr int pages = 50, perPage = 20, rounds = 7;
  luting::site::TestSite site;
  site.setPageOptions({.total = pages * perPage, .perPage = perPage});
  luting::setSiteForTesting(site.host(), luting::site::testCaFile());

  // When each page's body was sent, while the program is the client.
  std::mutex sentMutex;
  std::vector<Clock::time_point> sentAt(pages + 1);
  std::atomic<bool> programFetching{false};
  site.setPageSentHook([&](int page) {
    if (!programFetching || page < 1 || page > pages) return;
    std::lock_guard lock(sentMutex);
    sentAt[page] = Clock::now();
  });

  BareClient client;
  luting::setEditText("编辑框1", keywordGbk);
  watchRows();
  std::vector<double> searchMs, bareMs, httpGetMs, firstRowMs, pageRowMs;
  // One unmeasured round of each first: certificates, sessions, caches.
  bareFetchMs(client, site.host(), pages);
  if (!runSearch(pages * perPage, perPage, 60000)) return 1;
  for (int round = 0; round < rounds; ++round) {
    // Alternate which goes first, so that neither always meets a warmer machine.
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == (round % 2 == 0)) {
        const double ms = bareFetchMs(client, site.host(), pages);
        const double viaHttpGet = httpGetFetchMs(site.host(), pages);
        if (ms < 0 || viaHttpGet < 0) return 1;
        bareMs.push_back(ms);
        httpGetMs.push_back(viaHttpGet);
        continue;
      }
      programFetching = true;
      const bool ok = runSearch(pages * perPage, perPage, 60000);
      programFetching = false;
      if (!ok || static_cast<int>(listing.rowAt.size()) != pages) return 1;
      searchMs.push_back(msBetween(listing.start, listing.lastRow));
      std::lock_guard lock(sentMutex);
      firstRowMs.push_back(msBetween(sentAt[1], listing.firstRow));
      for (int page = 2; page <= pages; ++page)
        pageRowMs.push_back(msBetween(sentAt[page], listing.rowAt[page - 1]));
    }
  }
  const double search = median(searchMs), bare = median(bareMs);
  printRow("whole search, 50 pages x 20 results (ms)", fixed(search, 1),
           fixed(bare, 1) + " bare fetch", search / bare, "<= 1.10 x ref", search <= 1.10 * bare);
  const double viaHttpGet = median(httpGetMs);
  printRow("  the same 50 pages through httpGet, nothing listed (ms)", fixed(viaHttpGet, 1),
           fixed(bare, 1) + " bare fetch", viaHttpGet / bare, "(info)", true);
  const double first = median(firstRowMs), perPageBare = bare / pages;
  printRow("first row after page 1's body was sent (ms)", fixed(first, 2),
           fixed(perPageBare, 2) + " bare fetch of a page", first / perPageBare, "<= 20 ms",
           first <= 20);
  const double later = median(pageRowMs);
  printRow("  the same for pages 2-50, median (ms)", fixed(later, 2),
           fixed(perPageBare, 2) + " bare fetch of a page", later / perPageBare, "(info)", true);
  return 0;
}

// ---- the long list ----

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// How long the calling thread has waited, runnable, for a core (the second
// field of /proc/thread-self/schedstat); 0 when the kernel does not say.
double threadCpuWaitMs() {
  std::FILE* file = std::fopen("/proc/thread-self/schedstat", "r");
  if (file == nullptr) return 0;
  unsigned long long running = 0, waiting = 0;
  const bool read = std::fscanf(file, "%llu %llu", &running, &waiting) == 2;
  std::fclose(file);
  return read ? waiting / 1e6 : 0;
}

// Starts the demo site on an ephemeral port; its host, or empty.
std::string startDemoSite(const char* program, pid_t& pid, long long total, int perPage) {
  const std::string totalText = std::to_string(total), perPageText = std::to_string(perPage);
  const char* args[] = {
      program, "--port", "0", "--total", totalText.c_str(), "--per-page", perPageText.c_str(),
      nullptr};
  const int out = spawnWithOutput(args, pid);
  if (out < 0) return {};
  std::string line;
  char c;
  while (read(out, &c, 1) == 1 && c != '\n') line += c;
  close(out);
  const std::string prefix = "serving on https://";
  if (line.rfind(prefix, 0) != 0) return {};
  return line.substr(prefix.size());
}

// Lists rows first.. of a page as the worker does: one operation a page.
void listPage(int first, const PageWork& work, std::size_t count) {
  std::vector<luting::ListRow> rows(count);
  for (std::size_t k = 0; k < count; ++k)
    rows[k] = {std::to_string(first + static_cast<int>(k)), work.titles[k], work.links[k]};
  luting::appendRows("超级列表框1", std::move(rows), "标签2",
                     luting::loadedCaption(first + static_cast<int>(count) - 1));
}

// The same rows put into the list on the window's thread itself, with a turn
// of the event loop after each page; rows per second.
double directRowsPerSecond(int rows, int perPage) {
  PageWork work;
  doPageWork(resultPageBody(perPage), work);
  luting::deleteAllRows("超级列表框1");
  QCoreApplication::processEvents();
  const Clock::time_point start = Clock::now();
  for (int row = 0; row < rows; row += perPage) {
    listPage(row + 1, work, static_cast<std::size_t>(perPage));
    QCoreApplication::processEvents();
  }
  const double ms = msBetween(start, Clock::now());
  luting::deleteAllRows("超级列表框1");
  return rows / (ms / 1000);
}

// ---- the control operations alone ----

// The rows a worker lists in the ops measure, and whether it has finished.
PageWork opsPage;
int opsRows = 0;
std::atomic<bool> opsDone{false};

// A worker listing opsRows rows a page at a time with the worker's own
// operation, without fetching anything.
void listRowsFromWorker() {
  const int perPage = static_cast<int>(opsPage.titles.size());
  for (int row = 0; row < opsRows; row += perPage)
    listPage(row + 1, opsPage, opsPage.titles.size());
  opsDone = true;
}

int controlOps() {
  constexpr int rows = 20000, perPage = 20, rounds = 5;
  doPageWork(resultPageBody(perPage), opsPage);
  opsRows = rows;
  std::vector<double> workerRates, directRates;
  for (int round = 0; round < rounds; ++round) {
    luting::deleteAllRows("超级列表框1");
    opsDone = false;
    const Clock::time_point start = Clock::now();
    if (!luting::startDetachedThread(listRowsFromWorker)) return 1;
    if (!serveUntil([] { return opsDone.load() && luting::waitForAllThreads(0ms); }, 120000))
      return 1;
    workerRates.push_back(rows / (msBetween(start, Clock::now()) / 1000));
    directRates.push_back(directRowsPerSecond(rows, perPage));
  }
  const double worker = median(workerRates), direct = median(directRates);
  printRow("rows listed by a worker's control operations, no fetching (per s)", fixed(worker, 0),
           fixed(direct, 0) + " set on the window's thread", worker / direct, "(info)", true);

  // How long the window's thread is kept from input and painting while a
  // page of 500 rows goes in, up to 100,000 rows, against a page of 20.
  PageWork bigPage;
  doPageWork(resultPageBody(500), bigPage);
  std::vector<double> smallMs;
  double longestMs = 0;
  luting::deleteAllRows("超级列表框1");
  for (int row = 0; row < 100000; row += 500) {
    Clock::time_point start = Clock::now();
    listPage(row + 1, bigPage, bigPage.titles.size());
    longestMs = std::max(longestMs, msBetween(start, Clock::now()));
    start = Clock::now();
    listPage(row + 1, opsPage, opsPage.titles.size());
    smallMs.push_back(msBetween(start, Clock::now()));
    QCoreApplication::processEvents();
  }
  luting::deleteAllRows("超级列表框1");
  printRow("longest insertion of a 500-row page, up to 100,000 rows (ms)", fixed(longestMs, 2),
           fixed(median(smallMs), 3) + " a page of 20", longestMs / median(smallMs),
           "<= 16 ms (a frame)", longestMs <= 16);
  return 0;
}

int longList(const char* demoSite) {
  constexpr int rows = 100000, perPage = 500;
  pid_t pid = -1;
  const std::string host = startDemoSite(demoSite, pid, rows, perPage);
  if (host.empty()) return 1;
  luting::setSiteForTesting(host, luting::site::testCaFile());
  luting::setEditText("编辑框1", keywordGbk);
  watchRows();

  serveUntil([] { return false; }, 300);
  const double restMiB = residentMiB();

  // The window thread's ticks while the rows come in: the longest gap, how
  // much of it the thread ran, and the longest gap less the thread's waits
  // for a core (what the program itself kept the thread from the loop).
  double longestGapMs = 0, longestGapCpuMs = 0, longestOwnGapMs = 0;
  Clock::time_point lastTick;
  double lastTickCpuMs = 0, lastTickWaitMs = 0;
  const bool verbose = qEnvironmentVariableIsSet("LUTING_BENCH_VERBOSE");
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  ticker.setInterval(10);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const Clock::time_point now = Clock::now();
    const double cpuMs = threadCpuMs(), waitMs = threadCpuWaitMs();
    if (listing.started && !listing.gotLast && lastTick != Clock::time_point()) {
      const double gap = msBetween(lastTick, now), own = gap - (waitMs - lastTickWaitMs);
      if (verbose && gap > 30)
        std::fprintf(
            stderr,
            "gap %.1f ms (%.1f ms running, %.1f ms waiting for a core) at %.0f ms, %d rows\n", gap,
            cpuMs - lastTickCpuMs, waitMs - lastTickWaitMs, msBetween(listing.start, now),
            listModel()->rowCount());
      if (gap > longestGapMs) longestGapMs = gap, longestGapCpuMs = cpuMs - lastTickCpuMs;
      longestOwnGapMs = std::max(longestOwnGapMs, own);
    }
    lastTick = now;
    lastTickCpuMs = cpuMs;
    lastTickWaitMs = waitMs;
  });
  ticker.start();
  const bool ok = runSearch(rows, 0, 180000);
  ticker.stop();
  serveUntil([] { return false; }, 300);
  const double fullMiB = residentMiB();
  // What fetching alone takes: the same pages one after another, no listing.
  BareClient client;
  const double fetchMs = ok ? bareFetchMs(client, host, rows / perPage) : -1;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  if (!ok) return 1;
  const double rate = rows / (msBetween(listing.start, listing.lastRow) / 1000);
  const double direct = directRowsPerSecond(rows, perPage);

  // Under load (tools/bench.sh --load) the long list has a lower goal.
  const bool loaded = qEnvironmentVariableIntValue("LUTING_BENCH_LOADED") == 1;
  const double rateGoal = loaded ? 20000 : 50000;
  printRow("long list: rows listed per second", fixed(rate, 0),
           fixed(direct, 0) + " set on the window's thread", rate / direct,
           ">= " + fixed(rateGoal, 0), rate >= rateGoal);
  printRow("long list: fetching its 200 pages alone, bare (ms)", fixed(fetchMs, 0),
           fixed(msBetween(listing.start, listing.lastRow), 0) + " the whole search",
           fetchMs / msBetween(listing.start, listing.lastRow), "(info)", true);
  printRow("long list: window thread's longest gap between 10 ms ticks (ms)",
           fixed(longestGapMs, 1) + " (" + fixed(longestGapCpuMs, 1) + " running)", "10 (tick)",
           longestGapMs / 10, "(info)", true);
  printRow("  the longest gap less the thread's waits for a core (ms)", fixed(longestOwnGapMs, 1),
           "10 (tick)", longestOwnGapMs / 10, "<= 50 ms", longestOwnGapMs <= 50);
  printRow("long list: resident memory with 100,000 rows (MiB)", fixed(fullMiB, 1),
           fixed(restMiB, 1) + " before the search", fullMiB / restMiB, "<= 100 MiB",
           fullMiB <= 100);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  for (const char* proxy : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    qunsetenv(proxy);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  int qtArgc = 1;
  luting::initPlatform(qtArgc, argv);
  luting::setUpSearchWindow();
  int status = 2;
  if (mode == "whole")
    status = wholeSearch();
  else if (mode == "long" && argc == 3)
    status = longList(argv[2]);
  else if (mode == "ops")
    status = controlOps();
  if (!luting::endSearches()) std::_Exit(status);
  luting::destroySearchWindow();
  return status;
}
