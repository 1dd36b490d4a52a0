/*
 * Holds the result list's rows as three byte strings each, converting a cell from GBK to UTF-8
 * only when the view asks to show it. Rows are only appended, with insert notifications, or all
 * dropped through a model reset.
 */
#include "platform/linux/result_list.h"

#include "platform/codepage.h"
#include "platform/window_controls.h"

namespace luting {

ResultListModel::ResultListModel(QObject* parent) : QAbstractTableModel(parent) {}

int ResultListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ResultListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : cellCount;
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  // Only the part leadingCharacters keeps within shownCellBytes is converted; an empty cell skips
  // the conversion.
  const std::string_view text =
      leadingCharacters(cell(index.row(), index.column()), shownCellBytes);
  if (text.empty()) return QString();
  return QString::fromUtf8(convertGbkToUtf8(text));
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case 0:
      return QStringLiteral("ID");
    case 1:
      return QStringLiteral("标题");
    case 2:
      return QStringLiteral("种子下载地址");
    default:
      return {};
  }
}

Qt::ItemFlags ResultListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

int ResultListModel::appendRows(std::vector<Row> rows) {
  if (rows.empty()) return -1;
  const int first = static_cast<int>(rows_.size());
  // The view must hear of the rows before rows_ changes: with 10 rows held and 5 appended, first
  // is 10 and the last new row is 14.
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
  // An empty list takes the whole vector instead of moving each row.
  if (rows_.empty())
    rows_ = std::move(rows);
  else
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
  endInsertRows();
  return first;
}

std::string_view ResultListModel::cell(int row, int cell) const {
  if (row < 0 || row >= static_cast<int>(rows_.size()) || cell < 0 || cell >= cellCount) return {};
  return rows_[row][cell];
}

void ResultListModel::deleteAllRows() {
  // A reset rather than a row removal, so ResultCellDelegate drops its texts keyed by row and
  // column; shrink_to_fit frees a large list's memory.
  beginResetModel();
  rows_.clear();
  rows_.shrink_to_fit();
  endResetModel();
}

}  // namespace luting
