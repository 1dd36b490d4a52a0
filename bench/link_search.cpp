// One whole search by the real program, window and all, for the benchmark
// through the link emulator (bench_link), on Linux and, cross-built, under
// Wine: a fresh process per search, so that it starts as a user's would,
// with no connection or TLS session kept from before.
//
// Usage: luting-link-search [--at-once] HOST[:PORT] KEYWORD [CA_FILE]
// 开始搜索 is pressed a second after the window is up, the least a user
// takes to type a keyword, during which the program's start-up work goes on
// (--at-once: as soon as the window is up). Prints "<ms> <rows>":
// milliseconds from 开始搜索 to the worker's end, and the rows listed.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "app/handlers.h"
#include "platform/http.h"
#include "platform/result_menu.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "search/site.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <QEventLoop>
#include <QTimer>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Lets the window's thread carry out the worker's operations for a while.
void serveWindow() {
#ifdef _WIN32
  MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  luting::processPendingMessages();
#else
  QEventLoop loop;
  QTimer::singleShot(5, &loop, &QEventLoop::quit);
  loop.exec();
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const bool atOnce = argc > 1 && std::string(argv[1]) == "--at-once";
  char** args = argv + (atOnce ? 1 : 0);
  const int count = argc - (atOnce ? 1 : 0);
  if (count < 3) {
    std::fprintf(stderr, "usage: %s [--at-once] HOST[:PORT] KEYWORD [CA_FILE]\n", argv[0]);
    return 2;
  }
  const std::string host = args[1], keyword = args[2], caFile = count > 3 ? args[3] : "";
  int toolkitArgc = 1;
  luting::initPlatform(toolkitArgc, argv);
  luting::prepareHttpClient();  // as the program's start-up does
  luting::setUpSearchWindow();
  luting::setSiteForTesting(host, caFile);
  luting::setEditText("编辑框1", keyword);
  const Clock::time_point typed = Clock::now() + std::chrono::seconds(atOnce ? 0 : 1);
  while (Clock::now() < typed) serveWindow();

  std::atomic<bool> ended{false};
  Clock::time_point end;
  const Clock::time_point start = Clock::now();
  luting::onStartClicked();
  // The worker is registered by now; its end is seen the moment it comes.
  std::thread watcher([&] {
    luting::waitForAllThreads(std::chrono::minutes(10));
    end = Clock::now();
    ended = true;
  });
  while (!ended) serveWindow();
  watcher.join();
  std::printf("%.1f %d\n", std::chrono::duration<double, std::milli>(end - start).count(),
              luting::rowCount("超级列表框1"));
  std::fflush(stdout);
  luting::destroySearchWindow();
  return 0;
}
