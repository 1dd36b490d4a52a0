// The worker registry (thread.cpp) on mingw's posix threads: a stop reaches
// waiting workers, every time, and later workers wait for earlier.
#include "platform/thread.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/stop_stress.h"

namespace {

using namespace std::chrono_literals;
using namespace luting;

std::atomic<int> stopsSeen{0}, order{0}, firstDoneAt{-1}, lastPassedAt{-1};

void blockedUntilStopped() {
  pauseUnlessStopped(std::chrono::hours(1));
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

// This thread's messages: the wakes that apply the workers' operations.
void pumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

class StopWhileWaiting : public testing::TestWithParam<stop_stress::Wait> {};

TEST_P(StopWhileWaiting, AlwaysEndsTheWait) {
  EXPECT_EQ(stop_stress::run(GetParam(), 1000, pumpMessages), "");
}

INSTANTIATE_TEST_SUITE_P(WorkerThreads, StopWhileWaiting,
                         testing::Values(stop_stress::Wait::operation, stop_stress::Wait::pause,
                                         stop_stress::Wait::earlier));

}  // namespace
