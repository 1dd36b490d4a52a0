// Searches against a broken or hostile site, through the real window and
// handlers: nothing crashes, the window's thread is never kept from its
// events for long, memory stays within 100 MiB of its resting size, and
// 停止搜索 and 开始搜索 still do what they should while the bad page is in
// progress.
#include <curl/curl.h>

#include <QAbstractItemView>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <algorithm>

#include "app/handlers.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "search/site.h"
#include "support/hostile_site.h"
#include "support/tick_probe.h"
#include "support/window_probe.h"
#include "text/text.h"

using namespace std::chrono_literals;
using hostile::HostileSite;
using hostile::Scenario;
using hostile::ScenarioInfo;
using hostile::waitUntil;

using namespace probe;

namespace {

// A cell's text as the program holds it (the list may show less of it).
QString cell(int row, int column) {
  return QString::fromStdString(luting::utf8FromGbk(luting::cellText("超级列表框1", row, column)));
}

bool searchEnded() { return luting::waitForAllThreads(0ms); }

void search(const QString& keyword) {
  keywordBox()->setText(keyword);
  QTest::mouseClick(startButton(), Qt::LeftButton);
}

void clickRow(int row) {
  QAbstractItemView* list = resultList();
  const QModelIndex index = list->model()->index(row, 1);
  list->scrollTo(index);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

const ScenarioInfo& scenarioOfRow() {
  QFETCH(int, index);
  return hostile::scenarios().at(index);
}

}  // namespace

class HostileTest : public QObject {
  Q_OBJECT

  std::unique_ptr<HostileSite> site;
  hostile::Probe probe;

  void startSite(Scenario scenario) {
    site = hostile::startHostileSite(scenario);
    luting::setSiteForTesting(site->site.host(), luting::site::testCaFile());
  }
  bool badPageAsked() {
    return waitUntil([this] { return site->hostileReplies > 0; }, 20000);
  }
  // A search on the scenario's site, held at its bad page.
  const ScenarioInfo& searchHeldAtBadPage() {
    const ScenarioInfo& s = scenarioOfRow();
    startSite(s.scenario);
    site->gate.set(true);
    probe.start();
    search(hostile::keyword);
    return s;
  }
  // Waits for the search to end; a stalled page is let go meanwhile.
  bool searchEnds(Scenario scenario, int timeoutMs) {
    return waitUntil(
        [&] {
          if (scenario == Scenario::stallMidBody) site->site.release();
          return searchEnded();
        },
        timeoutMs);
  }
  // The window's thread stayed responsive and memory bounded since start().
  void checkProbe() {
    probe.stop();
    qInfo(
        "largest tick gap %ld ms (%ld ms of it on a CPU; %ld ms by the clock), "
        "most CPU time in a gap %ld ms, peak %ld MiB above rest",
        probe.maxGapMs(), probe.maxGapOnCpuMs(), probe.maxRawGapMs(), probe.maxOnCpuMs(),
        probe.peakAboveRestMib());
    if (hostile::sanitized) return;  // sanitizers slow everything and keep freed memory
    checkGap();
    checkMemory();
  }
  // A healthy window thread works at most ~90 ms between two ticks (the
  // 10,000 rows of one page, beside two busy processes), and its gaps stay
  // well under 100 ms on a quiet machine (bench_hostile prints those
  // figures). The limits here are five times and more above that, and
  // below a block: a wait on a stalled page lasts a minute, a 1 MiB link
  // laid out whole at each paint costs up to a second of work (the shown
  // texts are checked to be bounded as well).
  void checkGap() {
    QVERIFY2(probe.maxOnCpuMs() < 500,
             qPrintable(QString("%1 ms of work between two ticks").arg(probe.maxOnCpuMs())));
    QVERIFY2(probe.maxGapMs() < 1000, qPrintable(QString("gap %1 ms").arg(probe.maxGapMs())));
  }
  void checkMemory() {
    QVERIFY2(probe.peakAboveRestMib() < 100,
             qPrintable(QString("%1 MiB above rest").arg(probe.peakAboveRestMib())));
  }
  // Rows numbered 1..n with the count in 标签2, and 开始搜索 usable again.
  void checkRowsNumbered() {
    const int rows = rowCount();
    for (int r = 0; r < rows; ++r) QCOMPARE(cell(r, 0), QString::number(r + 1));
    if (rows > 0) QCOMPARE(loadedLabel(), QString("加载了%1项资源").arg(rows));
    QVERIFY(startButton()->isEnabled());
  }
  // The search for "new" just started lists its own rows soon, and nothing
  // more is asked for the old keyword.
  void checkNewSearchAlone() {
    QElapsedTimer sinceStart;
    sinceStart.start();
    QVERIFY(waitUntil([] { return searchEnded(); }, 30000));
    const qint64 listedAfter = sinceStart.elapsed();
    qInfo("new search listed %lld ms after 开始搜索", listedAfter);
    checkProbe();
    QCOMPARE(rowCount(), hostile::otherTotal);
    for (int n = 1; n <= hostile::otherTotal; ++n) {
      QCOMPARE(cell(n - 1, 1), QString::fromStdString(luting::site::resultTitle("new", n)));
      QCOMPARE(cell(n - 1, 2), QString::fromStdString(luting::site::resultLink(n)));
    }
    QCOMPARE(totalLabel(), QString("共搜索到了%1项种子资源").arg(hostile::otherTotal));
    QCOMPARE(loadedLabel(), QString("加载了%1项资源").arg(hostile::otherTotal));
    QVERIFY(startButton()->isEnabled());
    const auto requests = site->site.requests();
    const auto firstNew = std::find_if(requests.begin(), requests.end(), [](const auto& r) {
      return r.target.starts_with("/cili/new/");
    });
    QVERIFY(firstNew != requests.end());
    for (auto it = firstNew; it != requests.end(); ++it)
      QVERIFY2(!it->target.starts_with("/cili/k/"), it->target.c_str());
    // Under a second on a quiet machine; an old request still waited for
    // would take a minute (the silent-transfer limit).
    if (!hostile::sanitized)
      QVERIFY2(listedAfter < 15000, qPrintable(QString::number(listedAfter)));
  }

  static void scenarioTable() {
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < hostile::scenarios().size(); ++i)
      QTest::newRow(hostile::scenarios()[i].name) << static_cast<int>(i);
  }

 private slots:
  void initTestCase() {
    for (const char* proxy : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      qunsetenv(proxy);
    luting::setUpSearchWindow();
    // One ordinary search first: the fonts for Chinese text and for the
    // replacement marks are looked up and loaded the first time they are
    // painted, once per process, whatever the site sends.
    luting::site::TestSite warm;
    warm.setPageOptions({.total = 5});
    luting::setSiteForTesting(warm.host(), luting::site::testCaFile());
    search("预热 浀?");
    QVERIFY(waitUntil([] { return searchEnded(); }, 20000));
    QCOMPARE(rowCount(), 5);
  }

  void cleanup() {
    probe.stop();
    QVERIFY(luting::endSearches());
    site.reset();
    luting::setButtonEnabled("按钮1", true);
  }

  // The reset scenario really resets: the client gets the first half of the
  // page, then ECONNRESET rather than an early end.
  void siteResetsMidBody() {
    auto h = hostile::startHostileSite(Scenario::resetMidBody);
    std::size_t received = 0;
    CURL* curl = curl_easy_init();
    QVERIFY(curl);
    const std::string url = "https://" + h->site.host() + "/cili/k/time-2.html";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, luting::site::testCaFile().c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char*, std::size_t size, std::size_t n, void* count) {
          *static_cast<std::size_t*>(count) += size * n;
          return size * n;
        });
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    QCOMPARE(result, CURLE_RECV_ERROR);
    const std::string page =
        luting::site::buildResultPage(hostile::keyword, 2, {.total = hostile::keywordTotal});
    QCOMPARE(received, page.size() / 2);
  }

  // Must run before any other large page: the 1 GiB page late in a session,
  // once large buffers freed before (a long list, earlier pages) have raised
  // malloc's mmap threshold to 8 MiB.
  void hugeBodyLateInASession() {
    void* volatile earlier = std::malloc(8u << 20);
    std::free(earlier);
    startSite(Scenario::hugeBody);
    probe.start();
    search(hostile::keyword);
    QVERIFY(searchEnds(Scenario::hugeBody, 60000));
    checkProbe();
    QCOMPARE(rowCount(), 20 + 512);
  }

  // The whole search, then a click on the bad page's first row.
  void wholeSearch_data() { scenarioTable(); }
  void wholeSearch() {
    const ScenarioInfo& s = scenarioOfRow();
    startSite(s.scenario);
    probe.start();
    search(hostile::keyword);
    if (s.scenario == Scenario::stallMidBody) {
      QVERIFY(badPageAsked());
      waitUntil([] { return false; }, 1000);
      QVERIFY(!searchEnded());  // still waiting on the stalled page
      QCOMPARE(rowCount(), 20);
    }
    QVERIFY2(searchEnds(s.scenario, 60000), qPrintable(QString("%1 rows").arg(rowCount())));
    const int firstBadRow = (s.page - 1) * 20;
    if (firstBadRow < rowCount()) {
      clickRow(firstBadRow);
      waitUntil([] { return false; }, 50);  // a tick after the click
    }
    checkProbe();

    checkRowsNumbered();
    // Asked again only when its request failed before any reply.
    QCOMPARE(site->hostileReplies.load(), s.asks);
    const int rows = rowCount();
    if (s.rows >= 0) {
      QCOMPARE(rows, s.rows);
      for (int r = 0; r < rows; ++r)
        QCOMPARE(cell(r, 2), QString::fromStdString(hostile::expectedLink(s.scenario, r + 1)));
    } else {
      QVERIFY(rows >= 20);
      for (int r = 0; r < 20; ++r)
        QCOMPARE(cell(r, 2), QString::fromStdString(luting::site::resultLink(r + 1)));
    }
    if (firstBadRow < rows) {
      // The box may show only the start of a huge link; the clipboard has it all.
      const QString link = cell(firstBadRow, 2);
      if (link.size() < 1000) QCOMPARE(linkBox(), link);
      QVERIFY(!linkBox().isEmpty() && link.startsWith(linkBox()));
      QCOMPARE(QGuiApplication::clipboard()->text(), link);
    }

    switch (s.scenario) {
      case Scenario::expiredCert:
      case Scenario::untrustedCert:
      case Scenario::redirectToHttp:
        QVERIFY(site->other->requests().empty());  // nothing was asked of it
        break;
      case Scenario::redirectLoop: {
        const auto requests = site->site.requests();
        const auto loops = std::count_if(requests.begin(), requests.end(),
                                         [](const auto& r) { return r.target == "/loop"; });
        QVERIFY2(loops >= 1 && loops <= 11, qPrintable(QString::number(loops)));
        break;
      }
      // Huge texts are kept whole and shown only in part.
      case Scenario::hugeTitle:
        QVERIFY(cell(20, 1).size() > static_cast<qsizetype>(hostile::hugeSize / 3));
        QVERIFY(shownCell(20, 1).size() <= 1024);
        break;
      case Scenario::hugeLink:
        QVERIFY(shownCell(20, 2).size() <= 1024);
        QVERIFY(linkBox().size() <= 64 * 1024);
        break;
      case Scenario::hugeTotal:
        QVERIFY(totalLabel().startsWith("共搜索到了98765432109876543210"));
        QVERIFY(totalLabel().size() <= 256);
        break;
      case Scenario::invalidUtf8:
      case Scenario::percentNul:
        for (int r = 20; r < 40; ++r) {
          QVERIFY(cell(r, 1).contains('?'));
          QVERIFY(!cell(r, 1).contains(QChar(0)));
        }
        break;
      default:
        break;
    }
  }

  // 停止搜索 while the bad page is held back: no page after it.
  void stopDuringBadPage_data() { scenarioTable(); }
  void stopDuringBadPage() {
    const ScenarioInfo& s = searchHeldAtBadPage();
    QVERIFY(badPageAsked());
    QTest::mouseClick(stopButton(), Qt::LeftButton);
    site->gate.set(false);
    QElapsedTimer sinceStop;
    sinceStop.start();
    QVERIFY(searchEnds(s.scenario, 60000));
    qInfo("ended %lld ms after the bad page was let through", sinceStop.elapsed());
    checkProbe();
    // A stop during page 1 still lets page 2 be listed.
    const int lastPage = std::max(s.page, 2);
    const std::vector<int> pages = site->site.requestedPages();
    QVERIFY2(*std::max_element(pages.begin(), pages.end()) <= lastPage,
             qPrintable(QString("page %1 was asked for").arg(pages.back())));
    QCOMPARE(site->hostileReplies.load(), s.asksWhenStopped);  // no retry after 停止搜索
    checkRowsNumbered();
  }

  // 开始搜索 while the bad page is held back: the new search's rows only.
  void startDuringBadPage_data() { scenarioTable(); }
  void startDuringBadPage() {
    const ScenarioInfo& s = searchHeldAtBadPage();
    QVERIFY(badPageAsked());
    if (!startButton()->isEnabled()) {
      // The bad page is page 1, and 开始搜索 comes back once it is listed.
      site->gate.set(false);
      QVERIFY(waitUntil([] { return startButton()->isEnabled(); }, 30000));
    }
    search("new");
    site->gate.set(false);
    checkNewSearchAlone();
    QCOMPARE(site->hostileReplies.load(), 1);  // never again after 开始搜索
    if (s.page == 1) return;  // page 1 was let through before 开始搜索
    // The connection that carried the page held back carries nothing of the
    // new search: its reply would come in place of the new search's.
    const auto requests = site->site.requests();
    const std::string badTarget = "/cili/k/time-" + std::to_string(s.page) + ".html";
    const auto bad = std::find_if(requests.begin(), requests.end(),
                                  [&](const auto& r) { return r.target == badTarget; });
    QVERIFY(bad != requests.end());
    for (const auto& r : requests)
      if (r.target.starts_with("/cili/new/")) QVERIFY(r.connection != bad->connection);
  }

  // A page's rows go into the list together, even 10,000 of them; a new
  // search right after lists its own rows alone.
  void manyRowsArriveTogether() {
    startSite(Scenario::manyResults);
    std::vector<std::pair<int, int>> inserted;
    const QMetaObject::Connection watch =
        QObject::connect(resultList()->model(), &QAbstractItemModel::rowsInserted,
                         [&inserted](const QModelIndex&, int first, int last) {
                           inserted.emplace_back(first, last);
                         });
    probe.start();
    search(hostile::keyword);
    QVERIFY(waitUntil([] { return rowCount() >= 20 + hostile::manyResultsCount; }, 30000));
    QObject::disconnect(watch);
    const std::vector<std::pair<int, int>> pages = {{0, 19}, {20, 19 + hostile::manyResultsCount}};
    QCOMPARE(inserted, pages);
    search("new");
    checkNewSearchAlone();
  }
};

QTEST_MAIN(HostileTest)
#include "hostile_test.moc"
