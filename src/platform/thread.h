// Detached worker threads that can be told to stop, and waited for.
#pragma once

#include <chrono>
#include <functional>
#include <stop_token>

namespace luting {

// Starts body on a new detached worker; false when no thread could be started.
bool startDetachedThread(void (*body)());

// Asks every live worker to stop. A stopped worker's request is abandoned and
// the control operations it issues from then on are dropped.
void stopAllThreads();

// The calling worker's stop token (a token that never stops on other threads).
// Read it; a std::stop_callback on it could hang (see waitUntil).
std::stop_token currentStopToken();
bool stopRequested();

// Blocks the calling thread until ready() holds (or deadline passes: then
// returns ready()). ready is evaluated under one process-wide lock, and
// again after every stop request and every wakeWaiters, so it may test
// stopRequested(): a stop cannot slip by unseen. Every wait a stop must end
// goes through here. (Not condition_variable_any's stop_token waits, nor a
// stop_callback: with mingw-w64's libstdc++, a stop_callback's end can miss
// the wake-up from its callback running on another thread, and sleep for
// ever.)
void waitUntil(const std::function<bool()>& ready);
bool waitUntil(const std::function<bool()>& ready, std::chrono::steady_clock::time_point deadline);

// Runs change under waitUntil's lock; wakeWaiters then has every waiter
// look again.
void underWaitLock(const std::function<void()>& change);
void wakeWaiters(const std::function<void()>& change);

// Waits for pause unless the calling worker is asked to stop meanwhile;
// false when it was.
bool pauseUnlessStopped(std::chrono::milliseconds pause);

// Blocks the calling worker until every worker started before it has ended,
// or until the caller itself is asked to stop.
void waitForEarlierThreads();

// Waits up to timeout for every worker to end; true when none is left.
bool waitForAllThreads(std::chrono::milliseconds timeout);

// Makes the next starts fail, as when the system has no thread to give.
void setThreadStartFailsForTesting(bool fails);

}  // namespace luting
