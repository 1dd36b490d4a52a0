// The search window over Qt Widgets, and the control operations on it.
//
// Controls are addressed by their names ("编辑框1", "按钮1", "超级列表框1", ...),
// which are also their Qt object names. Every text that enters or leaves a
// control is a GBK Text. Called on the window's thread an operation acts at
// once; called from a worker it is carried out on the window's thread, in the
// order issued, and the worker waits until it has been applied (a stopped
// worker's operations are dropped and reading ones give empty / -1).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace luting {

enum class WindowEvent {
  created,
  startClicked,
  stopClicked,
  resultClicked,
  // In the result list: Ctrl+C or Ctrl+Insert with a row selected, or the
  // menu's 复制链接; the menu's other items; a double click on a row; and the
  // menu about to open (its items enabled or not by the handler).
  copyLinkChosen,
  copyTitleChosen,
  copyAllLinksChosen,
  openLinkChosen,
  resultDoubleClicked,
  resultMenuOpening,
};

// Sets up the toolkit (a QApplication unless one exists already).
void initPlatform(int& argc, char** argv);

void bindEvent(WindowEvent event, void (*handler)());

// Creates and shows the window; its creation runs the created handler.
void createSearchWindow();
// The window's widget, for tests and tools (null before creation).
QWidget* searchWindowWidget();
// Runs the message loop until the window is closed; returns the exit code.
int runMessageLoop();
// Deletes the window; control operations then do nothing.
void destroySearchWindow();

// Gives the calling thread's pending events one turn (nothing to do on a
// thread that owns no window).
void processPendingMessages();

std::string editText(std::string_view control);
void setEditText(std::string_view control, std::string_view text);
void setLabelCaption(std::string_view control, std::string_view text);
void setButtonEnabled(std::string_view control, bool enabled);
void deleteAllRows(std::string_view control);
// A list row's three cells: number, title, link.
using ListRow = std::array<std::string, 3>;
// Appends the rows, each filled, at the end of the list and sets the label's
// caption, as one operation; returns the index (from 0) of the first row
// appended, -1 when nothing was appended.
int appendRows(std::string_view list, std::vector<ListRow> rows, std::string_view label,
               std::string_view caption);
std::string cellText(std::string_view control, int row, int cell);
// Index of the first selected row, -1 when none is selected.
int firstSelectedRow(std::string_view control);

}  // namespace luting
