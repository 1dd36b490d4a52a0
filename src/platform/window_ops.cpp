// The control operations. On the window's thread they act at once; from a
// worker they are queued to the window's thread and the worker waits until
// they have been applied, or until it is asked to stop.
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QTableView>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "platform/result_list.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "platform/window_controls.h"

namespace luting {

std::array<QWidget*, controlInfo.size()> controlWidgets{};
ResultListModel* resultModel = nullptr;

int controlIndex(std::string_view name) {
  for (std::size_t i = 0; i < controlInfo.size(); ++i)
    if (controlInfo[i].name == name) return static_cast<int>(i);
  return -1;
}

namespace {

std::atomic<std::thread::id> windowThread{};
// Lives on the window's thread; workers queue their operations to it. Never
// deleted: a worker may still be queueing while the process exits.
std::atomic<QObject*> opReceiver{nullptr};

// ---- acting on the window's thread ----

template <typename Widget>
Widget* control(int index, ControlKind kind) {
  if (index < 0 || controlInfo[index].kind != kind) return nullptr;
  return static_cast<Widget*>(controlWidgets[index]);
}

QString toQString(std::string_view gbk) { return QString::fromUtf8(convertGbkToUtf8(gbk)); }

std::string toGbk(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return convertUtf8ToGbk(std::string_view(utf8.constData(), utf8.size()));
}

// Labels and edit boxes lay out the whole of their text at every paint; they
// get what they can usefully show (a caption, a link to read) and no more.
constexpr std::size_t shownCaptionBytes = 256;
constexpr std::size_t shownEditBytes = 64 * 1024;

std::string editTextNow(int index) {
  auto* edit = control<QLineEdit>(index, ControlKind::edit);
  return edit != nullptr ? toGbk(edit->text()) : std::string();
}

void setEditTextNow(int index, std::string_view text) {
  if (auto* edit = control<QLineEdit>(index, ControlKind::edit)) {
    edit->setText(toQString(leadingCharacters(text, shownEditBytes)));
    edit->setCursorPosition(0);  // show the start of a long link, not its end
  }
}

void setLabelCaptionNow(int index, std::string_view text) {
  if (auto* label = control<QLabel>(index, ControlKind::label))
    label->setText(toQString(leadingCharacters(text, shownCaptionBytes)));
}

void setButtonEnabledNow(int index, bool enabled) {
  if (auto* button = control<QPushButton>(index, ControlKind::button)) button->setEnabled(enabled);
}

// The one list's model, when index names it.
ResultListModel* listModel(int index) {
  if (index < 0 || controlInfo[index].kind != ControlKind::list) return nullptr;
  return resultModel;
}

int firstSelectedRowNow(int index) {
  auto* view = control<QTableView>(index, ControlKind::list);
  if (view == nullptr || view->selectionModel() == nullptr) return -1;
  int first = -1;
  for (const QItemSelectionRange& range : view->selectionModel()->selection())
    if (first < 0 || range.top() < first) first = range.top();
  return first;
}

// ---- carrying a worker's operation over ----

// One operation queued by a worker. The window's thread applies it under the
// mutex, and only while the worker has not been asked to stop; the worker
// leaves its wait only with the mutex held. So an operation either runs while
// its worker still waits for it, or not at all, and may use the worker's own
// variables.
struct QueuedOp {
  std::mutex mutex;
  std::condition_variable_any applied;
  bool done = false;
  std::stop_token stop;
  std::function<void()> apply;
};

// Operations waiting for the window's thread, in the order issued. Qt's
// queued call only wakes the window's thread; the operations themselves pass
// through this queue, whose lock orders each worker's writes before the
// window thread's reads where the thread checkers can see it. Never
// destroyed: a worker may still be queueing while the process exits.
struct OpQueue {
  std::mutex mutex;
  std::vector<std::shared_ptr<QueuedOp>> pending;
  bool wakeQueued = false;
};
OpQueue& opQueue() {
  static OpQueue* const queue = new OpQueue;
  return *queue;
}

// Runs on the window's thread, once for each wake-up.
void applyQueuedOps() {
  std::vector<std::shared_ptr<QueuedOp>> ops;
  {
    std::lock_guard lock(opQueue().mutex);
    ops.swap(opQueue().pending);
    opQueue().wakeQueued = false;
  }
  for (const std::shared_ptr<QueuedOp>& op : ops) {
    std::lock_guard lock(op->mutex);
    // A stopped worker's operations are dropped, even ones it queued before
    // the request.
    if (op->stop.stop_requested()) continue;
    op->apply();
    op->done = true;
    op->applied.notify_all();
  }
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
  QObject* receiver = opReceiver.load(std::memory_order_acquire);
  std::stop_token stop = currentStopToken();
  if (receiver == nullptr || stop.stop_requested()) return false;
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
  if (wake)
    QMetaObject::invokeMethod(
        receiver, [] { applyQueuedOps(); }, Qt::QueuedConnection);
  std::unique_lock lock(op->mutex);
  return op->applied.wait(lock, stop, [&op] { return op->done; });
}

}  // namespace

void recordWindowThread() {
  windowThread.store(std::this_thread::get_id());
  if (opReceiver.load() == nullptr && QCoreApplication::instance() != nullptr)
    opReceiver.store(new QObject, std::memory_order_release);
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
  onWindow([&] {
    if (ResultListModel* model = listModel(index)) model->deleteAllRows();
  });
}

int appendRows(std::string_view list, std::vector<ListRow> rows, std::string_view label,
               std::string_view caption) {
  const int listIndex = controlIndex(list), labelIndex = controlIndex(label);
  int first = -1;
  onWindow([&] {
    ResultListModel* model = listModel(listIndex);
    if (model == nullptr) return;
    first = model->appendRows(std::move(rows));
    setLabelCaptionNow(labelIndex, caption);
  });
  return first;
}

std::string cellText(std::string_view name, int row, int cell) {
  const int index = controlIndex(name);
  std::string text;
  onWindow([&] {
    if (ResultListModel* model = listModel(index)) text.assign(model->cell(row, cell));
  });
  return text;
}

int firstSelectedRow(std::string_view name) {
  const int index = controlIndex(name);
  int row = -1;
  onWindow([&] { row = firstSelectedRowNow(index); });
  return row;
}

}  // namespace luting
