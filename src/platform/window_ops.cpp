// The control operations, for both window layers. On the window's thread
// they act at once; from a worker they are queued to the window's thread and
// the worker waits until they have been applied, or until it is asked to
// stop.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/thread.h"
#include "platform/window.h"
#include "platform/window_controls.h"

namespace luting {

int controlIndex(std::string_view name) {
  for (std::size_t i = 0; i < controlInfo.size(); ++i)
    if (controlInfo[i].name == name) return static_cast<int>(i);
  return -1;
}

namespace {

void (*handlers[static_cast<int>(WindowEvent::resultMenuOpening) + 1])() = {};

}  // namespace

void bindEvent(WindowEvent event, void (*handler)()) {
  handlers[static_cast<int>(event)] = handler;
}

void fireWindowEvent(WindowEvent event) {
  if (void (*handler)() = handlers[static_cast<int>(event)]) handler();
}

namespace {

std::atomic<std::thread::id> windowThread{};
std::atomic<bool> wakeReady{false};

// One operation queued by a worker. The window's thread applies it only
// while the worker has not been asked to stop, and marks it applying first;
// the worker, waiting, leaves at a stop only while it is not. So an operation
// either runs while its worker still waits for it, or not at all, and may use
// the worker's own variables. The flags are under waitUntil's lock.
struct QueuedOp {
  std::stop_token stop;
  std::function<void()> apply;
  bool applying = false;
  bool done = false;
};

// Operations waiting for the window's thread, in the order issued. The wake
// only rouses the window's thread; the operations themselves pass through
// this queue, whose lock orders each worker's writes before the window
// thread's reads where the thread checkers can see it. Never destroyed: a
// worker may still be queueing while the process exits.
struct OpQueue {
  std::mutex mutex;
  std::vector<std::shared_ptr<QueuedOp>> pending;
  bool wakeQueued = false;
};
OpQueue& opQueue() {
  static OpQueue* const queue = new OpQueue;
  return *queue;
}

// Runs act on the window's thread: at once when called there, otherwise
// queued there (in the order issued) while the caller waits. False when it
// was dropped: the caller was asked to stop, or there is no window's thread.
template <typename Act>
bool onWindow(Act&& act) {
  if (onWindowThread()) {
    act();
    return true;
  }
  std::stop_token stop = currentStopToken();
  if (!wakeReady.load(std::memory_order_acquire) || stop.stop_requested()) return false;
  auto op = std::make_shared<QueuedOp>();
  op->stop = stop;
  op->apply = std::ref(act);
  bool wake;
  {
    std::lock_guard lock(opQueue().mutex);
    opQueue().pending.push_back(op);
    wake = !opQueue().wakeQueued;
    opQueue().wakeQueued = true;
  }
  if (wake) wakeWindowThread();
  bool applied = false;
  waitUntil([&op, &applied] {
    applied = op->done;
    return applied || (!op->applying && stopRequested());
  });
  return applied;
}

}  // namespace

void applyQueuedOps() {
  std::vector<std::shared_ptr<QueuedOp>> ops;
  {
    std::lock_guard lock(opQueue().mutex);
    ops.swap(opQueue().pending);
    opQueue().wakeQueued = false;
  }
  for (const std::shared_ptr<QueuedOp>& op : ops) {
    // A stopped worker's operations are dropped, even ones it queued before
    // the request. The operation itself runs outside the lock: a handler it
    // sets off may stop or start workers.
    underWaitLock([&op] { op->applying = !op->stop.stop_requested(); });
    if (!op->applying) continue;
    op->apply();
    wakeWaiters([&op] { op->done = true; });
  }
}

void recordWindowThread() {
  windowThread.store(std::this_thread::get_id());
  if (!wakeReady.load() && readyWindowThreadWake())
    wakeReady.store(true, std::memory_order_release);
}

bool onWindowThread() {
  return windowThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

std::string editText(std::string_view name) {
  const int index = controlIndex(name);
  std::string text;
  onWindow([&] { text = editTextNow(index); });
  return text;
}

void setEditText(std::string_view name, std::string_view text) {
  const int index = controlIndex(name);
  onWindow([&] { setEditTextNow(index, text); });
}

void setLabelCaption(std::string_view name, std::string_view text) {
  const int index = controlIndex(name);
  onWindow([&] { setLabelCaptionNow(index, text); });
}

void setButtonEnabled(std::string_view name, bool enabled) {
  const int index = controlIndex(name);
  onWindow([&] { setButtonEnabledNow(index, enabled); });
}

void deleteAllRows(std::string_view name) {
  const int index = controlIndex(name);
  onWindow([&] { deleteAllRowsNow(index); });
}

int appendRows(std::string_view list, std::vector<ListRow> rows, std::string_view label,
               std::string_view caption) {
  const int listIndex = controlIndex(list), labelIndex = controlIndex(label);
  int first = -1;
  onWindow([&] {
    if (listIndex < 0 || controlInfo[listIndex].kind != ControlKind::list) return;
    first = appendRowsNow(listIndex, std::move(rows));
    setLabelCaptionNow(labelIndex, caption);
  });
  return first;
}

std::string cellText(std::string_view name, int row, int cell) {
  const int index = controlIndex(name);
  std::string text;
  onWindow([&] { text = cellTextNow(index, row, cell); });
  return text;
}

int firstSelectedRow(std::string_view name) {
  const int index = controlIndex(name);
  int row = -1;
  onWindow([&] { row = firstSelectedRowNow(index); });
  return row;
}

}  // namespace luting
