// The control operations acting on the Win32 controls, on the window's
// thread, and the wake that has the window's thread apply a worker's
// operations: a message to a message-only window of its own, which every
// message loop (menus and moves included) dispatches.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <atomic>

#include "platform/codepage.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/window_parts.h"

namespace luting {

HWND searchWindowHandle = nullptr;
std::array<HWND, controlInfo.size()> controlHandles{};
std::vector<ListRow> listRows;

namespace {

constexpr UINT applyOpsMessage = WM_APP;
constexpr UINT listLengthMessage = WM_APP + 1;
// Never destroyed: a worker may still be posting while the process exits.
std::atomic<HWND> opWindow{nullptr};
bool listLengthDue = false;  // listRows has grown; the list learns it at listLengthMessage

// Gives the list the length of listRows: it repaints its scroll bars and
// the new rows in view.
void updateListLength() {
  listLengthDue = false;
  if (HWND list = controlHandles[listIndex])
    SendMessageW(list, LVM_SETITEMCOUNT, listRows.size(), LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
}

LRESULT CALLBACK opWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == applyOpsMessage) {
    applyQueuedOps();
    return 0;
  }
  if (message == listLengthMessage) {
    updateListLength();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND control(int index, ControlKind kind) {
  if (index < 0 || controlInfo[index].kind != kind) return nullptr;
  return controlHandles[index];
}

void setText(HWND window, std::string_view gbk) {
  SetWindowTextW(window, convertGbkToWide(gbk).c_str());
}

}  // namespace

bool readyWindowThreadWake() {
  if (opWindow.load() == nullptr) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = opWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"LutingSearchOps";
    RegisterClassW(&windowClass);
    opWindow.store(CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                   nullptr, windowClass.hInstance, nullptr));
  }
  return opWindow.load() != nullptr;
}

void wakeWindowThread() { PostMessageW(opWindow.load(), applyOpsMessage, 0, 0); }

std::string editTextNow(int index) {
  HWND edit = control(index, ControlKind::edit);
  if (edit == nullptr) return {};
  std::wstring text(GetWindowTextLengthW(edit) + 1, L'\0');
  text.resize(GetWindowTextW(edit, text.data(), static_cast<int>(text.size())));
  return convertWideToGbk(text);
}

void setEditTextNow(int index, std::string_view text) {
  if (HWND edit = control(index, ControlKind::edit)) {
    setText(edit, leadingCharacters(text, shownEditBytes));
    SendMessageW(edit, EM_SETSEL, 0, 0);  // show the start of a long link, not its end
    SendMessageW(edit, EM_SCROLLCARET, 0, 0);
  }
}

void setLabelCaptionNow(int index, std::string_view text) {
  if (HWND label = control(index, ControlKind::label))
    setText(label, leadingCharacters(text, shownCaptionBytes));
}

void setButtonEnabledNow(int index, bool enabled) {
  if (HWND button = control(index, ControlKind::button)) {
    if (!enabled) passFocusOn(button);
    EnableWindow(button, enabled);
  }
}

void deleteAllRowsNow(int index) {
  if (HWND list = control(index, ControlKind::list)) {
    listRows.clear();
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  }
}

int appendRowsNow(int index, std::vector<ListRow> rows) {
  HWND list = control(index, ControlKind::list);
  if (list == nullptr || rows.empty()) return -1;
  const int first = static_cast<int>(listRows.size());
  listRows.insert(listRows.end(), std::make_move_iterator(rows.begin()),
                  std::make_move_iterator(rows.end()));
  // The list is told its new length when the window's thread next turns to
  // its queue, once for the pages that came meanwhile: it repaints both its
  // scroll bars then (about 12 ms under Wine on Xvfb), which the worker that
  // added the rows, gone on to its next request, does not wait for.
  if (!listLengthDue)
    listLengthDue = PostMessageW(opWindow.load(), listLengthMessage, 0, 0) != FALSE;
  if (!listLengthDue) updateListLength();
  return first;
}

std::string cellTextNow(int index, int row, int cell) {
  if (control(index, ControlKind::list) == nullptr || row < 0 ||
      static_cast<std::size_t>(row) >= listRows.size() || cell < 0 || cell >= 3)
    return {};
  return listRows[row][cell];
}

int firstSelectedRowNow(int index) {
  HWND list = control(index, ControlKind::list);
  if (list == nullptr) return -1;
  return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_SELECTED));
}

}  // namespace luting
