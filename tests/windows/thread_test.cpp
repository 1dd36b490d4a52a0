// The worker registry (thread.cpp) on mingw's posix threads: a stop reaches
// workers blocked on their stop token, and later workers wait for earlier.
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace luting;

std::atomic<int> stopsSeen{0}, order{0}, firstDoneAt{-1}, lastPassedAt{-1};

void blockedUntilStopped() {
  std::mutex mutex;
  std::condition_variable_any wakes;
  std::unique_lock lock(mutex);
  wakes.wait(lock, currentStopToken(), [] { return false; });
  stopsSeen += stopRequested();
}

// Long enough that a later worker that did not wait would pass first.
void slowFirst() {
  std::this_thread::sleep_for(200ms);
  firstDoneAt = order++;
}

void waitsForEarlier() {
  waitForEarlierThreads();
  lastPassedAt = order++;
}

TEST(WorkerThreads, StopReachesEveryBlockedWorker) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(startDetachedThread(blockedUntilStopped));
  EXPECT_FALSE(waitForAllThreads(100ms));  // none can end without a stop
  stopAllThreads();
  EXPECT_TRUE(waitForAllThreads(10s));
  EXPECT_EQ(stopsSeen, 3);
}

TEST(WorkerThreads, ALaterWorkerWaitsForEarlierOnes) {
  ASSERT_TRUE(startDetachedThread(slowFirst));
  ASSERT_TRUE(startDetachedThread(waitsForEarlier));
  EXPECT_TRUE(waitForAllThreads(10s));
  EXPECT_EQ(firstDoneAt, 0);
  EXPECT_EQ(lastPassedAt, 1);
}

}  // namespace
