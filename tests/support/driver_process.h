// The real program as a child process (search_driver, a scripted user), as
// the tests that close its window run it: offscreen, without proxies or a
// desktop's settings unless given, and timed from the moment it says it
// closed its window, so that its start-up on a busy machine is not counted.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <string>

#include "site-server/test_site.h"
#include "support/desktop_proxy.h"

namespace driver {

// How long a closed program may take to end. A healthy one ends within a
// fraction of a second (the benchmarks time it); one that waited for a hung
// request would take its 30 s connect or 60 s silence limit.
inline constexpr int endsWithinMs = 10000;

struct Program {
  QElapsedTimer sinceClosed;  // valid once "closed" was read
  QStringList lines;          // what it wrote, line by line
  QByteArray partial;         // the start of a line still being written
  QProcess process;           // ends before the fields its reads set

  // Starts search_driver on the site's host: it searches for keyword and
  // closes its window after close ms, once the search ended ("ended"), or on
  // a line on its input ("stdin"). extra is added to its environment.
  void start(const std::string& host, const QString& keyword, const QString& close,
             const QProcessEnvironment& extra = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    proxytest::removeProxySettings(env);
    env.insert(extra);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
      partial += process.readAllStandardOutput();
      for (qsizetype end; (end = partial.indexOf('\n')) >= 0; partial.remove(0, end + 1)) {
        lines << QString::fromUtf8(partial.left(end));
        if (lines.back() == "closed" && !sinceClosed.isValid()) sinceClosed.start();
      }
    });
    process.start(SEARCH_DRIVER,
                  {QString::fromStdString(host), QString::fromStdString(luting::site::testCaFile()),
                   keyword, close});
  }
  // Waits (without an event loop) until it has written a line starting with
  // prefix after the first `after` lines, at most timeoutMs; the line, or an
  // empty string.
  QString waitForLine(const QString& prefix, int timeoutMs, qsizetype after = 0) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
      for (qsizetype i = after; i < lines.size(); ++i)
        if (lines[i].startsWith(prefix)) return lines[i];
      const qint64 left = timeoutMs - waited.elapsed();
      if (left <= 0 || process.state() == QProcess::NotRunning) return {};
      process.waitForReadyRead(static_cast<int>(left));
    }
  }
  // Tells the scripted user to do something (see search_driver).
  void tell(const QByteArray& line) {
    process.write(line + '\n');
    process.waitForBytesWritten();
  }
  // Waits (without an event loop) until the program has ended, at most
  // timeoutMs; kills it if it has not. Returns whether it ended by itself.
  bool waitForEnd(int timeoutMs) {
    if (process.waitForFinished(timeoutMs)) return true;
    process.kill();
    process.waitForFinished();
    return false;
  }
  // Milliseconds from "closed" to now (the end, once the program has ended);
  // -1 if it never said it closed.
  qint64 msSinceClosed() const { return sinceClosed.isValid() ? sinceClosed.elapsed() : -1; }
  // How it ended: "" for status 0, else what went wrong.
  QString end() const {
    if (process.exitStatus() != QProcess::NormalExit) return "crashed";
    if (process.exitCode() != 0) return QString("exit status %1").arg(process.exitCode());
    return {};
  }
};

}  // namespace driver
