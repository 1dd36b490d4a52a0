// Closing the window ends the program promptly with status 0, even while a
// request hangs on a server that never answers.
#include <QtTest>

#include "site-server/test_site.h"
#include "support/driver_process.h"

using namespace std::chrono_literals;

class CloseTest : public QObject {
  Q_OBJECT

  // Runs the program, which closes its window after closeAfterMs, and checks
  // that it ends with status 0 soon after.
  void runAndClose(luting::site::TestSite& site, int closeAfterMs) {
    driver::Program program;
    program.start(site.host(), "k", QString::number(closeAfterMs));
    const bool ended = program.waitForEnd(closeAfterMs + 30000);
    const qint64 lived = program.msSinceClosed();
    qInfo("ended %lld ms after closing", lived);
    QVERIFY2(ended, "still running long after closing");
    QCOMPARE(program.end(), QString());
    QVERIFY2(lived >= 0, "the window was never closed");
    QVERIFY2(lived < driver::endsWithinMs,
             qPrintable(QString("ended %1 ms after closing").arg(lived)));
  }

 private slots:
  void closeWhileARequestHangs() {
    luting::site::TestSite site;
    site.hold();  // page 1 is never answered
    runAndClose(site, 1500);
    QVERIFY(site.waitForRequests(1, 0ms));
  }

  void closeWhilePaging() {
    luting::site::TestSite site;
    site.setPageOptions({.total = 100000});
    site.setDelay(20ms);
    runAndClose(site, 1500);
    QVERIFY(site.requestedPages().size() > 1);
  }
};

QTEST_GUILESS_MAIN(CloseTest)
#include "close_test.moc"
