// The result list's menu and keys: Ctrl+C and Ctrl+Insert copy the selected
// row's link as a click does; a right click, the Menu key or Shift+F10 opens
// the menu on the row under the pointer or the selected one.
#include "platform/result_menu.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <array>

#include "platform/linux/result_list.h"
#include "platform/linux/window_parts.h"
#include "platform/window_controls.h"

namespace luting {
namespace {

// Goes with the window, which owns it.
QPointer<QMenu> resultMenu;

bool withModifiers(const QKeyEvent* key, Qt::KeyboardModifiers modifiers) {
  return (key->modifiers() & ~Qt::KeypadModifier) == modifiers;
}

void openMenu(const QPoint& globalPos) {
  if (resultMenu == nullptr) return;
  fireWindowEvent(WindowEvent::resultMenuOpening);
  resultMenu->popup(globalPos);
}

// From the keyboard the menu opens on the selected row, or at the list's top.
void openMenuFromKeyboard(QTableView* view) {
  QPoint at(0, 0);
  const QModelIndexList rows = view->selectionModel()->selectedRows(1);
  if (!rows.isEmpty()) {
    const QRect cell = view->visualRect(rows.first());
    if (view->viewport()->rect().intersects(cell)) at = cell.center();
  }
  openMenu(view->viewport()->mapToGlobal(at));
}

}  // namespace

void addResultMenu(QTableView* view) {
  resultMenu = new QMenu(view->window());
  resultMenu->setAccessibleName(QStringLiteral("搜索结果菜单"));
  for (const ResultMenuEntry& item : resultMenuEntries) {
    QAction* action = resultMenu->addAction(
        QString::fromUtf8(item.caption.data(), static_cast<qsizetype>(item.caption.size())));
    const WindowEvent chosen = item.chosen;
    QObject::connect(action, &QAction::triggered, [chosen] { fireWindowEvent(chosen); });
  }
}

bool takeResultListEvent(QTableView* view, QObject* watched, QEvent* event) {
  if (watched == view && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Copy) ||
        (key->key() == Qt::Key_Insert && withModifiers(key, Qt::ControlModifier))) {
      // Taken even with no row selected: the view would copy its current cell.
      if (!view->selectionModel()->selectedRows().isEmpty())
        fireWindowEvent(WindowEvent::copyLinkChosen);
      return true;
    }
    if ((key->key() == Qt::Key_Menu && withModifiers(key, Qt::NoModifier)) ||
        (key->key() == Qt::Key_F10 && withModifiers(key, Qt::ShiftModifier))) {
      openMenuFromKeyboard(view);
      return true;
    }
    return false;
  }
  if ((watched == view || watched == view->viewport()) && event->type() == QEvent::ContextMenu) {
    // The press has selected the row under the pointer, or cleared the
    // selection below the rows. Some platforms also turn the Menu key into a
    // menu request ahead of the key itself; the key opens it.
    const auto* request = static_cast<QContextMenuEvent*>(event);
    if (request->reason() == QContextMenuEvent::Mouse) openMenu(request->globalPos());
    return true;
  }
  return false;
}

void setResultMenuItemEnabled(ResultMenuItem item, bool enabled) {
  if (resultMenu == nullptr) return;
  const QList<QAction*> actions = resultMenu->actions();
  const auto at = static_cast<qsizetype>(item);
  if (at < actions.size()) actions[at]->setEnabled(enabled);
}

int rowCount(std::string_view control) {
  const int index = controlIndex(control);
  if (index < 0 || controlInfo[index].kind != ControlKind::list || resultModel == nullptr ||
      !onWindowThread())
    return 0;
  return resultModel->rowCount();
}

}  // namespace luting
