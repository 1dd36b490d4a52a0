// The real program as a child process (search_driver, a scripted user), as
// the tests that close its window run it: offscreen, without proxies, and
// timed from the moment it says it closed its window, so that its start-up
// on a busy machine is not counted.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <string>

#include "site-server/test_site.h"

namespace driver {

// How long a closed program may take to end. A healthy one ends within a
// fraction of a second (the benchmarks time it); one that waited for a hung
// request would take its 30 s connect or 60 s silence limit.
inline constexpr int endsWithinMs = 10000;

struct Program {
  QElapsedTimer sinceClosed;  // valid once "closed" was read
  QProcess process;           // ends before sinceClosed, which its reads set

  // Starts search_driver on the site's host: it searches for keyword and
  // closes its window after close ms, or on a line on its input ("stdin").
  void start(const std::string& host, const QString& keyword, const QString& close) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    for (const char* proxy : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      env.remove(proxy);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
      if (process.readAllStandardOutput().contains("closed") && !sinceClosed.isValid())
        sinceClosed.start();
    });
    process.start(SEARCH_DRIVER,
                  {QString::fromStdString(host), QString::fromStdString(luting::site::testCaFile()),
                   keyword, close});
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
