// Closing the window of the real program (a child process) while a broken or
// hostile page is in progress, and at 100 random moments of a search: the
// program ends with status 0, soon after the close.
#include <QEventLoop>
#include <QTimer>
#include <QtTest>
#include <map>
#include <memory>
#include <random>
#include <thread>

#include "support/driver_process.h"
#include "support/hostile_site.h"

using namespace std::chrono_literals;
using hostile::Scenario;

class CloseTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(QFile::exists(SEARCH_DRIVER)); }

  // Closed as soon as the bad page has been asked for, while it is served.
  void closeDuringBadPage_data() {
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < hostile::scenarios().size(); ++i)
      QTest::newRow(hostile::scenarios()[i].name) << static_cast<int>(i);
  }
  void closeDuringBadPage() {
    QFETCH(int, index);
    const hostile::ScenarioInfo& s = hostile::scenarios().at(index);
    auto site = hostile::startHostileSite(s.scenario);
    driver::Program program;
    program.start(site->site.host(), hostile::keyword, "stdin");
    QVERIFY(program.process.waitForStarted());
    for (int waited = 0; site->hostileReplies == 0 && waited < 20000 &&
                         program.process.state() == QProcess::Running;
         ++waited)
      std::this_thread::sleep_for(1ms);
    QVERIFY2(site->hostileReplies > 0, "the bad page was never asked for");
    program.process.write("close\n");
    const bool ended = program.waitForEnd(driver::endsWithinMs + 20000);
    const qint64 lived = program.msSinceClosed();
    qInfo("ended %lld ms after the close", lived);
    QVERIFY2(ended, "still running long after the close");
    QCOMPARE(program.end(), QString());
    QVERIFY2(lived >= 0, "the window was never closed");
    QVERIFY2(lived < driver::endsWithinMs, qPrintable(QString::number(lived)));
  }

  // 100 fresh processes, two at a time, each closed at a random moment
  // between 0 and 1.5 s of a search on an ordinary or a hostile site.
  // HOSTILE_SEED repeats a run.
  void closeAtRandomMoments() {
    const unsigned seed = qEnvironmentVariableIsSet("HOSTILE_SEED")
                              ? qEnvironmentVariableIntValue("HOSTILE_SEED")
                              : std::random_device{}();
    qInfo("HOSTILE_SEED=%u", seed);
    std::mt19937 random(seed);

    // One site per scenario, and one that pages on for ever (index -1).
    std::map<int, std::unique_ptr<hostile::HostileSite>> hostileSites;
    luting::site::TestSite endless;
    endless.setPageOptions({.total = 1000000});
    endless.setDelay(5ms);
    const int kinds = static_cast<int>(hostile::scenarios().size()) + 1;

    // Sanitized processes start and end several times slower.
    constexpr int total = hostile::sanitized ? 30 : 100, atOnce = 2;
    int started = 0, finished = 0;
    QStringList failures;
    QEventLoop loop;
    std::vector<std::unique_ptr<driver::Program>> programs;  // kept to the end

    std::function<void()> startNext = [&] {
      if (started == total) return;
      const int kind = static_cast<int>(random() % kinds) - 1;
      const int closeAfterMs = static_cast<int>(random() % 1501);
      std::string host = endless.host();
      QString what = "endless paging";
      if (kind >= 0) {
        auto& site = hostileSites[kind];
        if (!site) site = hostile::startHostileSite(hostile::scenarios()[kind].scenario);
        host = site->site.host();
        what = hostile::scenarios()[kind].name;
      }
      what = QString("#%1 %2, closed after %3 ms").arg(started).arg(what).arg(closeAfterMs);
      ++started;
      driver::Program* program = programs.emplace_back(new driver::Program).get();
      // Start-up on a busy machine may take seconds; the close is timed alone.
      auto* limit = new QTimer(&loop);
      limit->setSingleShot(true);
      QObject::connect(limit, &QTimer::timeout, &loop, [program, what, &failures] {
        failures << what + ": still running long after the close";
        program->process.kill();
      });
      QObject::connect(&program->process, &QProcess::finished, &loop, [&, program, what, limit] {
        limit->stop();
        const qint64 afterClose = program->msSinceClosed();
        const QString end = program->end();
        if (!end.isEmpty())
          failures << what + ": " + end;
        else if (afterClose < 0)
          failures << what + ": ended without closing its window";
        else if (afterClose >= driver::endsWithinMs)
          failures << what + QString(": ended %1 ms after").arg(afterClose);
        if (++finished == total) loop.quit();
        startNext();
      });
      program->start(host, hostile::keyword, QString::number(closeAfterMs));
      limit->start(closeAfterMs + driver::endsWithinMs + 20000);
    };
    for (int i = 0; i < atOnce; ++i) startNext();
    QTimer::singleShot(240000, &loop, &QEventLoop::quit);
    loop.exec();
    QCOMPARE(finished, total);
    QVERIFY2(failures.isEmpty(),
             qPrintable(QString("HOSTILE_SEED=%1\n").arg(seed) + failures.join('\n')));
  }
};

QTEST_GUILESS_MAIN(CloseTest)
#include "hostile_close_test.moc"
