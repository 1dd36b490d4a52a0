// Parts of the Win32 search window kept in files of their own. All run on
// the window's thread.
#pragma once

#include <windows.h>

#include <array>
#include <vector>

#include "platform/window.h"
#include "platform/window_controls.h"

namespace luting {

// The controls' handles by index, the window's and the list's rows (GBK,
// shown through a virtual list): set while the window exists, null or empty
// otherwise.
extern HWND searchWindowHandle;
extern std::array<HWND, controlInfo.size()> controlHandles;
extern std::vector<ListRow> listRows;
inline constexpr int listIndex = 5;

// The window's class, and its controls' identifiers: firstControlId plus the
// control's index (clear of IDOK and IDCANCEL). Tools that look at the
// window from outside find it by these.
inline constexpr const wchar_t* searchWindowClass = L"LutingSearchWindow";
inline constexpr int firstControlId = 100;

// Before a control is disabled: the focus, or the focus kept for the
// window's next activation, moves from it to the next control of the Tab
// ring. (Windows would leave the keyboard with no control at all.)
void passFocusOn(HWND control);

// The list's menu: made with the window, destroyed with it.
void createResultMenu();
void destroyResultMenu();
// Opens it at a point on the screen, or for the keyboard (at the selected
// row or the list's top) when at is null.
void openResultMenu(const POINT* at);
// The list's keys (Ctrl+C, Ctrl+Insert, the Menu key, Shift+F10), seen before
// the list does; true when the message was taken.
bool takeResultListKey(const MSG& message);

}  // namespace luting
