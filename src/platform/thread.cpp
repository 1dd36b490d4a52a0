// Detached workers over std::thread, each with its own stop source, kept in
// one process-wide registry so they can be stopped and waited for. The
// registry's lock and condition variable also serve every wait a stop must
// end: a stop is requested under the lock and wakes them all.
#include "platform/thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace luting {
namespace {

struct LiveWorker {
  std::uint64_t sequence;
  std::stop_source stop;
};

struct Registry {
  std::mutex mutex;
  std::condition_variable changed;  // a worker ended or was stopped; wakeWaiters
  std::vector<LiveWorker> live;     // in start order, so by rising sequence
  std::uint64_t nextSequence = 1;
};

// Never destroyed: a detached worker still ending while the process exits
// must find it intact.
Registry& registry() {
  static Registry* const instance = new Registry;
  return *instance;
}

std::atomic<bool> startFails{false};

// The worker's own token, held by its thread function. A pointer, since
// mingw-w64 may run a thread_local's destructor after the thread's storage
// is gone (a crash at a worker's end under Windows).
thread_local const std::stop_token* currentToken = nullptr;  // null outside workers
thread_local std::uint64_t currentSequence = 0;              // 0 outside workers

void removeWorker(std::uint64_t sequence) {
  wakeWaiters([sequence] {
    std::erase_if(registry().live,
                  [sequence](const LiveWorker& w) { return w.sequence == sequence; });
  });
}

}  // namespace

bool startDetachedThread(void (*body)()) {
  if (body == nullptr || startFails.load()) return false;
  Registry& r = registry();
  std::uint64_t sequence;
  std::stop_token token;
  {
    std::lock_guard lock(r.mutex);
    sequence = r.nextSequence++;
    std::stop_source stop;
    token = stop.get_token();
    r.live.push_back({sequence, std::move(stop)});
  }
  try {
    std::thread([body, sequence, token] {
      currentToken = &token;
      currentSequence = sequence;
      try {
        body();
      } catch (...) {
        // A body's failure ends only that worker.
      }
      currentToken = nullptr;
      currentSequence = 0;
      removeWorker(sequence);
    }).detach();
  } catch (const std::system_error&) {
    removeWorker(sequence);
    return false;
  }
  return true;
}

void stopAllThreads() {
  // No stop callbacks are registered, so the requests run nothing.
  wakeWaiters([] {
    for (LiveWorker& w : registry().live) w.stop.request_stop();
  });
}

std::stop_token currentStopToken() {
  return currentToken != nullptr ? *currentToken : std::stop_token();
}

bool stopRequested() { return currentToken != nullptr && currentToken->stop_requested(); }

void waitUntil(const std::function<bool()>& ready) {
  Registry& r = registry();
  std::unique_lock lock(r.mutex);
  r.changed.wait(lock, ready);
}

bool waitUntil(const std::function<bool()>& ready, std::chrono::steady_clock::time_point deadline) {
  Registry& r = registry();
  std::unique_lock lock(r.mutex);
  return r.changed.wait_until(lock, deadline, ready);
}

void underWaitLock(const std::function<void()>& change) {
  std::lock_guard lock(registry().mutex);
  change();
}

void wakeWaiters(const std::function<void()>& change) {
  underWaitLock(change);
  registry().changed.notify_all();
}

bool pauseUnlessStopped(std::chrono::milliseconds pause) {
  waitUntil(stopRequested, std::chrono::steady_clock::now() + pause);
  return !stopRequested();
}

void waitForEarlierThreads() {
  const std::uint64_t mine = currentSequence;
  if (mine == 0) return;
  Registry& r = registry();
  waitUntil(
      [&r, mine] { return stopRequested() || r.live.empty() || r.live.front().sequence >= mine; });
}

bool waitForAllThreads(std::chrono::milliseconds timeout) {
  Registry& r = registry();
  std::unique_lock lock(r.mutex);
  return r.changed.wait_for(lock, timeout, [&r] { return r.live.empty(); });
}

void setThreadStartFailsForTesting(bool fails) { startFails.store(fails); }

}  // namespace luting
