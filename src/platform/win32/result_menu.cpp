// The result list's menu and keys: Ctrl+C and Ctrl+Insert copy the selected
// row's link as a click does; a right click, the Menu key or Shift+F10 opens
// the menu on the row under the pointer or the selected one.
#include "platform/result_menu.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <array>

#include "platform/codepage.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/window_parts.h"

namespace luting {
namespace {

HMENU resultMenu = nullptr;

bool down(int key) { return GetKeyState(key) < 0; }

}  // namespace

void createResultMenu() {
  resultMenu = CreatePopupMenu();
  for (std::size_t i = 0; i < resultMenuEntries.size(); ++i)
    AppendMenuW(resultMenu, MF_STRING, i + 1,
                convertGbkToWide(convertUtf8ToGbk(resultMenuEntries[i].caption)).c_str());
}

void destroyResultMenu() {
  if (resultMenu != nullptr) DestroyMenu(resultMenu);
  resultMenu = nullptr;
}

void openResultMenu(const POINT* at) {
  HWND list = controlHandles[listIndex];
  if (resultMenu == nullptr || list == nullptr) return;
  POINT where{0, 0};
  if (at != nullptr) {
    where = *at;
  } else {  // from the keyboard: at the selected row when it shows, else the top
    const int row = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_SELECTED));
    RECT cell{LVIR_BOUNDS, 0, 0, 0}, client, shown;
    GetClientRect(list, &client);
    if (row >= 0 && SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&cell)) &&
        IntersectRect(&shown, &cell, &client))
      where = {(shown.left + shown.right) / 2, (shown.top + shown.bottom) / 2};
    ClientToScreen(list, &where);
  }
  fireWindowEvent(WindowEvent::resultMenuOpening);
  const UINT chosen = TrackPopupMenu(resultMenu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                     where.x, where.y, 0, searchWindowHandle, nullptr);
  if (chosen >= 1 && chosen <= resultMenuEntries.size())
    fireWindowEvent(resultMenuEntries[chosen - 1].chosen);
}

bool takeResultListKey(const MSG& message) {
  const bool ctrl = down(VK_CONTROL), shift = down(VK_SHIFT), alt = down(VK_MENU);
  switch (message.message) {
    case WM_KEYDOWN:
      if ((message.wParam == 'C' || message.wParam == VK_INSERT) && ctrl && !shift && !alt) {
        if (SendMessageW(message.hwnd, LVM_GETNEXTITEM, -1, LVNI_SELECTED) >= 0)
          fireWindowEvent(WindowEvent::copyLinkChosen);
        return true;
      }
      if (message.wParam == VK_APPS && !ctrl && !shift && !alt) {
        openResultMenu(nullptr);
        return true;
      }
      return false;
    case WM_KEYUP:  // the system would turn its release into a second request
      return message.wParam == VK_APPS;
    case WM_SYSKEYDOWN:
      if (message.wParam == VK_F10 && shift && !ctrl) {
        openResultMenu(nullptr);
        return true;
      }
      return false;
    default:
      return false;
  }
}

void setResultMenuItemEnabled(ResultMenuItem item, bool enabled) {
  if (resultMenu != nullptr)
    EnableMenuItem(resultMenu, static_cast<UINT>(item),
                   MF_BYPOSITION | (enabled ? MF_ENABLED : MF_GRAYED));
}

int rowCount(std::string_view control) {
  const int index = controlIndex(control);
  if (index < 0 || controlInfo[index].kind != ControlKind::list || !onWindowThread()) return 0;
  return static_cast<int>(listRows.size());
}

}  // namespace luting
