// Whole searches through the real window and handlers, against a local HTTPS
// site: the first page, the paging, stopping, and searches that replace one
// another.
#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <condition_variable>
#include <mutex>

#include "app/handlers.h"
#include "app/search_state.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "support/window_probe.h"
#include "search/site.h"
#include "site-server/test_site.h"

using namespace std::chrono_literals;
using luting::site::PageOptions;
using luting::site::TestSite;

using namespace probe;

namespace {


// Polls waitForAllThreads without blocking, so the window's event loop keeps running between
// checks; true once every worker thread has finished within 20 s.
bool searchEnds() {
  return QTest::qWaitFor([] { return luting::waitForAllThreads(0ms); }, 20000);
}

// Blocks the server's answer to one page until opened.
struct Gate {
  // Holds one page's answer on the server's side until the test calls openUp.
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  void pass() {
    std::unique_lock lock(m);
    // The predicate makes an openUp that comes before pass still let it through, since open stays
    // true. The 10 s limit lets a gate that is never opened give way on its own.
    cv.wait_for(lock, 10s, [this] { return open; });
  }
  void openUp() {
    { std::lock_guard lock(m); open = true; }
    cv.notify_all();
  }
};

}  // namespace

class SearchTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TestSite> site;
  // cleanup opens each of these before resetting the site, so a page handler still blocked in pass
  // is let go rather than waiting out its 10 s limit.
  std::vector<std::shared_ptr<Gate>> gates;  // opened before the site stops

  // The gate is shared between this list and the page lambda that captures it, so it lives as long
  // as either holds it.
  std::shared_ptr<Gate> newGate() { return gates.emplace_back(std::make_shared<Gate>()); }

  // Waits for the site to have seen n requests while the window's thread
  // goes on serving the worker's control operations.
  bool requestsArrive(std::size_t n) {
    // waitForRequests with 0ms only checks the count; qWaitFor processes events between checks.
    return QTest::qWaitFor([&] { return site->waitForRequests(n, 0ms); }, 10000);
  }
  void useSite(const PageOptions& options) {
    site->setPageOptions(options);
  }
  void search(const QString& keyword) {
    keywordBox()->setText(keyword);
    QTest::mouseClick(startButton(), Qt::LeftButton);
  }
  // Rows are numbered from first: with first 1 and last 15 there are 15 rows, and row 0 shows "1"
  // with that result's title and link.
  void checkRows(const QString& keyword, int first, int last) {
    QCOMPARE(rowCount(), last - first + 1);
    for (int n = first; n <= last; ++n) {
      const int row = n - first;
      QCOMPARE(shownCell(row, 0), QString::number(n));
      QCOMPARE(shownCell(row, 1),
               QString::fromStdString(luting::site::resultTitle(keyword.toStdString(), n)));
      QCOMPARE(shownCell(row, 2), QString::fromStdString(luting::site::resultLink(n)));
    }
  }

 private slots:
  void initTestCase() {
    // Clears the proxy variables so the program's requests go straight to the local site.
    for (const char* proxy : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      qunsetenv(proxy);
    luting::setUpSearchWindow();
  }

  void init() {
    // Each test gets a fresh site on a new host, with the program pointed at it and trusting its
    // test CA.
    site = std::make_unique<TestSite>();
    luting::setSiteForTesting(site->host(), luting::site::testCaFile());
  }

  void cleanup() {
    // Searches end before the gates open and the site goes away, so no worker is mid-request when
    // it does; 按钮1 is re-enabled for tests that leave it off, such as noThreadLeavesStartDisabled.
    QVERIFY(luting::endSearches());
    for (auto& gate : gates) gate->openUp();
    site.reset();
    gates.clear();
    luting::setButtonEnabled("按钮1", true);
  }

  // Must run first, on the untouched window.
  void stopBeforeAnySearchChangesNothing() {
    QTest::mouseClick(stopButton(), Qt::LeftButton);
    QCOMPARE(rowCount(), 0);
    QVERIFY(totalLabel().isEmpty() && loadedLabel().isEmpty() && linkBox().isEmpty());
    QVERIFY(startButton()->isEnabled());
    // A stop with no search running leaves the page counter at 1.
    QCOMPARE(luting::searchState.pageNumber.load(), 1);
    QVERIFY(site->requests().empty());
  }

  void firstPageIsListed() {
    useSite({.total = 15});
    search("测试 abc");
    QVERIFY(searchEnds());
    checkRows("测试 abc", 1, 15);
    QCOMPARE(totalLabel(), QString("共搜索到了15项种子资源"));
    QCOMPARE(loadedLabel(), QString("加载了15项资源"));
    QVERIFY(startButton()->isEnabled());
    QCOMPARE(site->requests().at(0).target,
             std::string("/cili/%E6%B5%8B%E8%AF%95%20abc/time-1.html"));
  }

  void startClearsEverythingBeforeTheFirstRequest() {
    useSite({.total = 5});
    search("one");
    QVERIFY(searchEnds());
    luting::setEditText("编辑框2", "x");
    QVERIFY(rowCount() > 0 && !totalLabel().isEmpty());

    // The first search had a single page, so requestsArrive(2) means page 1 of "two" has reached
    // the held site.
    site->hold();
    search("two");
    QCOMPARE(rowCount(), 0);
    QVERIFY(totalLabel().isEmpty() && loadedLabel().isEmpty() && linkBox().isEmpty());
    QVERIFY(!startButton()->isEnabled());
    QVERIFY(requestsArrive(2));
    // Gives the window time to re-enable start too early, if it were going to.
    QTest::qWait(50);
    QVERIFY(!startButton()->isEnabled());  // until page 1 is listed
    site->release();
    QVERIFY(searchEnds());
    QVERIFY(startButton()->isEnabled());
    checkRows("two", 1, 5);
  }

  void emptyKeywordStillRequests() {
    useSite({.total = 3});
    search("");
    QVERIFY(searchEnds());
    // An empty keyword leaves an empty path segment rather than skipping the request.
    QCOMPARE(site->requests().at(0).target, std::string("/cili//time-1.html"));
    QCOMPARE(rowCount(), 3);
  }

  void pageWithoutTotalShowsEmptyTotal() {
    useSite({.total = 100, .totalSentence = false});
    search("k");
    QVERIFY(searchEnds());
    // With no total sentence the count is left empty and paging stops after page 1, although the
    // site holds 100 results.
    QCOMPARE(totalLabel(), QString("共搜索到了项种子资源"));
    QCOMPARE(site->requestedPages(), std::vector<int>{1});
    QCOMPARE(rowCount(), 20);
  }

  void titlesWithoutLinksGetEmptyLinks() {
    // The last two results come without links, so rows 3 and 4 (indices 2 and 3) show empty links
    // but keep their titles.
    useSite({.total = 4, .linksMissing = 2});
    search("k");
    QVERIFY(searchEnds());
    QCOMPARE(rowCount(), 4);
    QVERIFY(!shownCell(1, 2).isEmpty());
    QVERIFY(shownCell(2, 2).isEmpty() && shownCell(3, 2).isEmpty());
    QCOMPARE(shownCell(3, 1), QString::fromStdString(luting::site::resultTitle("k", 4)));
  }

  void keywordIsReadOnceAtTheStart() {
    useSite({.total = 45});
    site->hold();
    search("first");
    QVERIFY(requestsArrive(1));
    // Changed after page 1 is requested; pages 2 and 3 must still use "first".
    keywordBox()->setText("second");
    site->release();
    QVERIFY(searchEnds());
    for (const auto& request : site->requests())
      QVERIFY(request.target.starts_with("/cili/first/"));
    // 45 results at 20 a page need pages 1 to 3.
    QCOMPARE(site->requestedPages(), (std::vector<int>{1, 2, 3}));
  }

  void paging_data() {
    QTest::addColumn<int>("total");
    QTest::addColumn<bool>("totalSentence");
    QTest::addColumn<int>("lastPage");
    QTest::addColumn<std::vector<int>>("pages");
    QTest::addColumn<int>("rows");
    // Expected outcomes: total 0 and a missing total each stop after page 1; totals 20 and 21 also
    // stop there with 20 rows; 45 gives three pages.
    QTest::newRow("total 0") << 0 << true << -1 << std::vector<int>{1} << 0;
    QTest::newRow("no total") << 50 << false << -1 << std::vector<int>{1} << 20;
    QTest::newRow("total 20") << 20 << true << -1 << std::vector<int>{1} << 20;
    QTest::newRow("total 21") << 21 << true << -1 << std::vector<int>{1} << 20;
    QTest::newRow("total 45") << 45 << true << -1 << std::vector<int>{1, 2, 3} << 45;
    // The site serves nothing past page 3, so page 4 is asked for, comes back empty and ends the
    // search at 60 rows.
    QTest::newRow("site runs dry after page 3")
        << 1000 << true << 3 << std::vector<int>{1, 2, 3, 4} << 60;
  }
  void paging() {
    QFETCH(int, total);
    QFETCH(bool, totalSentence);
    QFETCH(int, lastPage);
    QFETCH(std::vector<int>, pages);
    QFETCH(int, rows);
    useSite({.total = total, .lastPage = lastPage, .totalSentence = totalSentence});
    search("page");
    QVERIFY(searchEnds());
    QCOMPARE(site->requestedPages(), pages);
    QCOMPARE(rowCount(), rows);
    if (rows > 0) QCOMPARE(loadedLabel(), QString("加载了%1项资源").arg(rows));
  }

  void fullPagesOfFortyFiveNumberUpToSixty() {
    // 20 results on every page, whatever the total says.
    site->setPageBody([](const std::string& keyword, int page) {
      std::string body = luting::site::buildResultPage(keyword, page, {.total = 1000});
      // The page reports 45 although it holds 20 results.
      const std::string from = "鹭汀种子为你找到 1000 条关于";
      body.replace(body.find(from), from.size(), "鹭汀种子为你找到 45 条关于");
      return body;
    });
    search("k");
    QVERIFY(searchEnds());
    QCOMPARE(site->requestedPages(), (std::vector<int>{1, 2, 3}));
    QCOMPARE(rowCount(), 60);
    // The next row number after the 60 listed.
    QCOMPARE(luting::searchState.rowNumber.load(), 61);
  }

  void unreachableSiteEndsAfterTheFirstPage() {
    const std::string host = site->host();
    // The host is kept after the site is gone, so the search's first request finds nothing
    // listening.
    site.reset();  // nothing listens there any more
    luting::setSiteForTesting(host, luting::site::testCaFile());
    search("k");
    QVERIFY(searchEnds());
    QCOMPARE(totalLabel(), QString("共搜索到了项种子资源"));
    QCOMPARE(rowCount(), 0);
    QVERIFY(startButton()->isEnabled());
    // A fresh site so the test ends with one in place, as the others do.
    site = std::make_unique<TestSite>();
  }

  void stopDuringFirstPageAllowsOneMore() {
    useSite({.total = 100});
    site->hold();
    search("k");
    QVERIFY(requestsArrive(1));
    // Stopping while page 1 is held still lets page 2 be fetched: 40 rows.
    QTest::mouseClick(stopButton(), Qt::LeftButton);
    site->release();
    QVERIFY(searchEnds());
    QCOMPARE(site->requestedPages(), (std::vector<int>{1, 2}));
    QCOMPARE(rowCount(), 40);
  }

  void stopDuringALaterPageEndsAfterIt() {
    auto gate = newGate();
    site->setPageBody([gate](const std::string& keyword, int page) {
      if (page == 3) gate->pass();
      return luting::site::buildResultPage(keyword, page, {.total = 1000});
    });
    search("k");
    // Page 3 is in flight and blocked at its gate when stop is clicked; it still completes, and no
    // page 4 follows.
    QVERIFY(requestsArrive(3));
    QTest::mouseClick(stopButton(), Qt::LeftButton);
    gate->openUp();
    QVERIFY(searchEnds());
    QCOMPARE(site->requestedPages(), (std::vector<int>{1, 2, 3}));
    QCOMPARE(rowCount(), 60);
  }

  void secondSearchBeginsAtPageOne() {
    useSite({.total = 45});
    search("a");
    QVERIFY(searchEnds());
    search("b");
    QVERIFY(searchEnds());
    QCOMPARE(site->requestedPages(), (std::vector<int>{1, 2, 3, 1, 2, 3}));
    checkRows("b", 1, 45);
  }

  void newSearchReplacesOneStillPaging() {
    auto never = newGate();
    site->setPageBody([never](const std::string& keyword, int page) {
      // The old search's page 3 stays blocked until cleanup opens this gate.
      if (keyword == "old" && page == 3) never->pass();  // hangs until the test ends
      return luting::site::buildResultPage(keyword, page,
                                           {.total = keyword == "old" ? 1000 : 25});
    });
    search("old");
    QVERIFY(requestsArrive(3));
    // Page 1 of "old" is listed, so start is already back on while it pages.
    QVERIFY(startButton()->isEnabled());
    search("new");
    QVERIFY(searchEnds());
    checkRows("new", 1, 25);
    QCOMPARE(totalLabel(), QString("共搜索到了25项种子资源"));
    QCOMPARE(loadedLabel(), QString("加载了25项资源"));
    int oldRequests = 0;
    // Counts requests made for the old keyword; exactly 3 means the replaced search asked for
    // nothing more.
    for (const auto& request : site->requests()) oldRequests += request.target.starts_with("/cili/old/");
    QCOMPARE(oldRequests, 3);
  }

  // One connection for every page of a search, and for the next search.
  void aSearchAndTheNextShareOneConnection() {
    useSite({.total = 100});
    search("a");
    QVERIFY(searchEnds());
    search("b");
    QVERIFY(searchEnds());
    // 100 results are five pages each, and all ten go over one kept connection.
    QCOMPARE(site->requestedPages(), (std::vector<int>{1, 2, 3, 4, 5, 1, 2, 3, 4, 5}));
    QCOMPARE(site->connections(), 1);
  }

  // A site that ends its connections, saying so or not, still gives every
  // page once: the ended connection is opened anew, not counted as failed.
  void connectionsTheSiteEndsStillGiveEveryPageOnce_data() {
    QTest::addColumn<int>("repliesPerConnection");
    QTest::addColumn<int>("closeSilentlyAfter");
    QTest::addColumn<int>("connections");
    // Five pages, with repliesPerConnection 1 giving five connections and 3 giving two; with 100
    // replies allowed only the silent close after 1 or 3 replies limits a connection.
    QTest::newRow("closed after every reply") << 1 << 0 << 5;
    QTest::newRow("closed after every third") << 3 << 0 << 2;
    QTest::newRow("closed unsaid after every reply") << 100 << 1 << 5;
    QTest::newRow("closed unsaid after every third") << 100 << 3 << 2;
  }
  void connectionsTheSiteEndsStillGiveEveryPageOnce() {
    QFETCH(int, repliesPerConnection);
    QFETCH(int, closeSilentlyAfter);
    QFETCH(int, connections);
    site->setKeepAlive(
        {.repliesPerConnection = repliesPerConnection, .closeSilentlyAfter = closeSilentlyAfter});
    useSite({.total = 100});
    search("k");
    QVERIFY(searchEnds());
    QCOMPARE(site->requestedPages(), (std::vector<int>{1, 2, 3, 4, 5}));
    checkRows("k", 1, 100);
    QCOMPARE(site->connections(), connections);
  }

  // A page cut short mid-reply by a new search, or by closing (which ends
  // the searches so), leaves its connection to no one: the next search's
  // pages come whole, none on that connection.
  void unfinishedPageLeavesNoConnectionToReuse_data() {
    QTest::addColumn<bool>("closing");
    QTest::newRow("new search") << false;
    QTest::newRow("closing") << true;
  }
  void unfinishedPageLeavesNoConnectionToReuse() {
    QFETCH(bool, closing);
    const PageOptions old{.total = 1000}, fresh{.total = 45};
    site->setPageReply(
        [old](const std::string& keyword, int page) -> std::optional<luting::site::Reply> {
          // Only the old search's page 2 is cut short: half its body is sent, then the reply
          // stalls.
          if (keyword != "old" || page != 2) return std::nullopt;
          luting::site::Reply half;
          half.body = luting::site::buildResultPage(keyword, page, old);
          half.sentBytes = half.body.size() / 2;
          half.stallAfterSent = true;
          return half;
        });
    site->setPageBody([old, fresh](const std::string& keyword, int page) {
      return luting::site::buildResultPage(keyword, page, keyword == "old" ? old : fresh);
    });
    search("old");
    QVERIFY(requestsArrive(2));
    // With closing set, endSearches cuts page 2 off before the new search, as closing the window
    // does.
    if (closing) QVERIFY(luting::endSearches());
    search("new");
    QVERIFY(searchEnds());
    checkRows("new", 1, 45);
    const auto requests = site->requests();
    QCOMPARE(requests.at(1).target, std::string("/cili/old/time-2.html"));
    for (std::size_t i = 2; i < requests.size(); ++i)
      QVERIFY(requests[i].connection != requests[1].connection);
  }

  void burstOfStartsEndsAsOne() {
    useSite({.total = 30});
    keywordBox()->setText("burst");
    // Twenty starts straight through the handler, with events processed between them; the rows
    // must still show one complete search.
    for (int i = 0; i < 20; ++i) {
      luting::onStartClicked();
      QCoreApplication::processEvents();
    }
    QVERIFY(searchEnds());
    checkRows("burst", 1, 30);
    QCOMPARE(loadedLabel(), QString("加载了30项资源"));
    QVERIFY(startButton()->isEnabled());
  }

  void noThreadLeavesStartDisabled() {
    useSite({.total = 5});
    // The flag is cleared right after the click, so only this start fails; cleanup turns 按钮1 back
    // on.
    luting::setThreadStartFailsForTesting(true);
    search("k");
    luting::setThreadStartFailsForTesting(false);
    QTest::qWait(100);
    // No thread ran, so start stays disabled, the window stays cleared and no request is made.
    QVERIFY(!startButton()->isEnabled());
    QCOMPARE(rowCount(), 0);
    QVERIFY(totalLabel().isEmpty());
    QVERIFY(site->requests().empty());
  }
};

QTEST_MAIN(SearchTest)
#include "search_test.moc"
