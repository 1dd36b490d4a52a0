// Stops that come while a worker waits, many times over, at varying moments:
// while it waits for a window operation, in the retry pause, or behind an
// earlier worker. Each round allows a few seconds; a worker that misses its
// stop fails the round, and ends the run, since nothing can end it then.
// Shared by the Linux (Qt) and the Windows (Wine) thread tests; the calling
// thread acts as the window's thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "platform/thread.h"
#include "platform/window.h"
#include "platform/window_controls.h"

namespace stop_stress {

enum class Wait { operation, pause, earlier };

namespace detail {

using Clock = std::chrono::steady_clock;
constexpr auto roundBound = std::chrono::seconds(5);

inline std::atomic<bool> arrived{false};  // the worker is about to wait
// A gate that no stop opens.
inline std::mutex gateMutex;
inline std::condition_variable gateOpened;
inline bool gateOpen = false;
inline std::atomic<bool> passedEarlier{false};
inline std::atomic<bool> pauseRanOut{false};

// Issues window operations, each waited for, until stopped.
inline void operationsBody() {
  arrived = true;
  while (!luting::stopRequested()) luting::editText("编辑框1");
}

inline void pauseBody() {
  arrived = true;
  if (luting::pauseUnlessStopped(std::chrono::minutes(1))) pauseRanOut = true;
}

inline void setGate(bool open) {
  {
    std::lock_guard lock(gateMutex);
    gateOpen = open;
  }
  gateOpened.notify_all();
}

// Ignores stops: the worker behind it can leave only by its own.
inline void gatedBody() {
  std::unique_lock lock(gateMutex);
  gateOpened.wait(lock, [] { return gateOpen; });
}

inline void behindBody() {
  arrived = true;
  luting::waitForEarlierThreads();
  passedEarlier = true;
}

// Busy for a while, turning the window's events when pump is given.
inline void spend(std::chrono::microseconds span, void (*pump)()) {
  const auto end = Clock::now() + span;
  do {
    if (pump != nullptr) pump();
  } while (Clock::now() < end);
}

// Waits for done, turning the window's events when pump is given; false after
// the round's bound.
template <typename Done>
bool waitFor(Done done, void (*pump)()) {
  const auto end = Clock::now() + roundBound;
  while (!done()) {
    if (Clock::now() > end) return false;
    if (pump != nullptr) pump();
    std::this_thread::yield();
  }
  return true;
}

}  // namespace detail

// Runs rounds of one kind of wait; pump turns the calling thread's pending
// window events. Returns what failed first, or "" when every round passed.
inline std::string run(Wait wait, int rounds, void (*pump)()) {
  using namespace detail;
  static const char* const waits[] = {"for its window operation", "in the retry pause",
                                      "behind an earlier worker"};
  void (*const body)() = wait == Wait::operation ? operationsBody
                         : wait == Wait::pause   ? pauseBody
                                                 : behindBody;
  luting::recordWindowThread();
  std::minstd_rand random(12345);
  // Mostly within microseconds of the worker's arrival at its wait, where
  // the races are; now and then before it, or well after.
  std::uniform_int_distribution<int> micros(0, 60);
  for (int round = 0; round < rounds; ++round) {
    const std::string where = "round " + std::to_string(round) + ": ";
    const bool early = round % 8 == 7;
    const auto delay = std::chrono::microseconds(round % 16 == 15 ? 2000 : micros(random));
    // Even rounds turn no window events from the stop on, so only the stop
    // can end a wait for an operation; odd ones stop from another thread
    // while this one applies operations.
    void (*const pumpNow)() = wait == Wait::operation ? pump : nullptr;
    const bool stopElsewhere = wait == Wait::operation && round % 2 == 1;
    arrived = passedEarlier = pauseRanOut = false;
    setGate(false);
    if ((wait == Wait::earlier && !luting::startDetachedThread(gatedBody)) ||
        !luting::startDetachedThread(body))
      return where + "no worker";
    std::thread stopper;
    if (stopElsewhere) {
      stopper = std::thread([early, delay] {
        if (!early) detail::waitFor([] { return arrived.load(); }, nullptr);
        spend(delay, nullptr);
        luting::stopAllThreads();
      });
    } else {
      if (!early && !waitFor([] { return arrived.load(); }, pumpNow))
        return where + "the worker did not begin";
      spend(delay, pumpNow);
      luting::stopAllThreads();
    }
    const bool ended =
        wait == Wait::earlier
            ? waitFor([] { return passedEarlier.load(); }, nullptr)
            : waitFor([] { return luting::waitForAllThreads(std::chrono::milliseconds(0)); },
                      stopElsewhere ? pump : nullptr);
    if (stopper.joinable()) stopper.join();
    setGate(true);
    if (!ended)
      return where + "a worker waiting " + waits[static_cast<int>(wait)] + " missed its stop";
    if (!luting::waitForAllThreads(roundBound)) return where + "a worker did not end";
    if (pauseRanOut) return where + "the pause ran out instead of ending at the stop";
    if (pump != nullptr) pump();  // the dropped operations' wakes
  }
  return {};
}

}  // namespace stop_stress
