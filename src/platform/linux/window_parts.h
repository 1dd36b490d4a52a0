// Parts of the search window kept in files of their own, for window.cpp.
// All run on the window's thread.
#pragma once

#include <QPalette>
#include <array>

#include "platform/window.h"
#include "platform/window_controls.h"

class QEvent;
class QObject;
class QTableView;
class QWidget;

namespace luting {

class ResultListModel;

// The controls' widgets by index, and the list's rows: set while the window
// exists, null otherwise.
extern std::array<QWidget*, controlInfo.size()> controlWidgets;
extern ResultListModel* resultModel;

// The window's palette on a desktop with the given one.
QPalette searchWindowPalette(const QPalette& desktop);

// Gives the result list its menu.
void addResultMenu(QTableView* view);
// The list's keys and menu requests, seen by the window's event filter on the
// view and its viewport; true when the event was taken.
bool takeResultListEvent(QTableView* view, QObject* watched, QEvent* event);

// Whether the window draws its own caption (on Wayland), and that caption;
// returns its height, the top of the controls' area.
bool drawsOwnCaption();
int addOwnCaption(QWidget* window);

}  // namespace luting
