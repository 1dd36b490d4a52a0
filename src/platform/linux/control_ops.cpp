// The control operations acting on the Qt widgets, on the window's thread,
// and the wake that has the window's thread apply a worker's operations.
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QTableView>
#include <atomic>

#include "platform/codepage.h"
#include "platform/linux/result_list.h"
#include "platform/linux/window_parts.h"
#include "platform/window_controls.h"

namespace luting {

std::array<QWidget*, controlInfo.size()> controlWidgets{};
ResultListModel* resultModel = nullptr;

namespace {

// Lives on the window's thread; workers queue their wakes to it. Never
// deleted: a worker may still be queueing while the process exits.
std::atomic<QObject*> opReceiver{nullptr};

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

// The one list's model, when index names it.
ResultListModel* listModel(int index) {
  if (index < 0 || controlInfo[index].kind != ControlKind::list) return nullptr;
  return resultModel;
}

}  // namespace

bool readyWindowThreadWake() {
  if (opReceiver.load() == nullptr && QCoreApplication::instance() != nullptr)
    opReceiver.store(new QObject, std::memory_order_release);
  return opReceiver.load() != nullptr;
}

void wakeWindowThread() {
  QMetaObject::invokeMethod(
      opReceiver.load(std::memory_order_acquire), [] { applyQueuedOps(); }, Qt::QueuedConnection);
}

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

void deleteAllRowsNow(int index) {
  if (ResultListModel* model = listModel(index)) model->deleteAllRows();
}

int appendRowsNow(int index, std::vector<ListRow> rows) {
  ResultListModel* model = listModel(index);
  return model != nullptr ? model->appendRows(std::move(rows)) : -1;
}

std::string cellTextNow(int index, int row, int cell) {
  ResultListModel* model = listModel(index);
  return model != nullptr ? std::string(model->cell(row, cell)) : std::string();
}

int firstSelectedRowNow(int index) {
  auto* view = control<QTableView>(index, ControlKind::list);
  if (view == nullptr || view->selectionModel() == nullptr) return -1;
  int first = -1;
  for (const QItemSelectionRange& range : view->selectionModel()->selection())
    if (first < 0 || range.top() < first) first = range.top();
  return first;
}

}  // namespace luting
