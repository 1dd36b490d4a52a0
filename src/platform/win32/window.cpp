// The search window over USER32 and the common controls: its seven controls,
// their settings, the message loop and the events the program's handlers are
// bound to. Texts enter the controls through the wide-character API.
#include "platform/window.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on
#include <windowsx.h>

#include <algorithm>
#include <cwchar>

#include "platform/codepage.h"
#include "platform/frame_fit.h"
#include "platform/win32/dpi.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/window_parts.h"

namespace luting {
namespace {

constexpr int windowWidth = 861;
constexpr int windowHeight = 600;

bool inMessageLoop = false;
HWND focusBeforeDeactivation = nullptr;
HFONT windowFont = nullptr;  // the controls' font, made for the window's DPI

void layOutForDpi(int dpi);

bool noModifiers() {
  return GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_MENU) >= 0;
}

// The list's rows are held here and shown through a virtual list, each cell
// turned into UTF-16 only when it is painted.
void fillCell(NMLVDISPINFOW& info) {
  LVITEMW& item = info.item;
  if (!(item.mask & LVIF_TEXT) || item.pszText == nullptr || item.cchTextMax <= 0) return;
  std::wstring text;
  if (item.iItem >= 0 && static_cast<std::size_t>(item.iItem) < listRows.size() &&
      item.iSubItem >= 0 && item.iSubItem < 3)
    text = convertGbkToWide(leadingCharacters(listRows[item.iItem][item.iSubItem], shownCellBytes));
  const std::size_t n = std::min<std::size_t>(text.size(), item.cchTextMax - 1);
  std::wmemcpy(item.pszText, text.data(), n);
  item.pszText[n] = L'\0';
}

LRESULT onNotify(const NMHDR& header) {
  if (header.hwndFrom != controlHandles[listIndex]) return 0;
  switch (header.code) {
    case LVN_GETDISPINFOW:
      fillCell(*reinterpret_cast<NMLVDISPINFOW*>(const_cast<NMHDR*>(&header)));
      break;
    case NM_CLICK:  // anywhere in the list; the selection has followed already
      fireWindowEvent(WindowEvent::resultClicked);
      break;
    case NM_DBLCLK:
      if (reinterpret_cast<const NMITEMACTIVATE&>(header).iItem >= 0)
        fireWindowEvent(WindowEvent::resultDoubleClicked);
      break;
    default:
      break;
  }
  return 0;
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) {
        if (LOWORD(wParam) == firstControlId + 1) fireWindowEvent(WindowEvent::startClicked);
        if (LOWORD(wParam) == firstControlId + 2) fireWindowEvent(WindowEvent::stopClicked);
      }
      return 0;  // Enter and Esc (IDOK, IDCANCEL) do nothing here
    case WM_NOTIFY:
      return onNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_CONTEXTMENU:
      if (reinterpret_cast<HWND>(wParam) == controlHandles[listIndex]) {
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        openResultMenu(lParam == -1 ? nullptr : &at);
        return 0;
      }
      break;
    case WM_ACTIVATE:
      // The control that had the focus gets it back.
      if (LOWORD(wParam) == WA_INACTIVE) {
        focusBeforeDeactivation = GetFocus();
      } else if (focusBeforeDeactivation != nullptr && IsChild(window, focusBeforeDeactivation)) {
        SetFocus(focusBeforeDeactivation);
        return 0;
      }
      break;
    case WM_DPICHANGED: {
      // Moved to a screen of another DPI: the controls follow, and the
      // window takes the place and size the system suggests.
      layOutForDpi(LOWORD(wParam));
      const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(window, nullptr, suggested.left, suggested.top,
                   suggested.right - suggested.left, suggested.bottom - suggested.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      destroyResultMenu();
      controlHandles.fill(nullptr);
      listRows.clear();
      searchWindowHandle = nullptr;
      focusBeforeDeactivation = nullptr;
      if (inMessageLoop) PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:  // the controls are gone, and with them the font's users
      if (windowFont != nullptr) DeleteObject(windowFont);
      windowFont = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND addControl(int index, const wchar_t* windowClass, DWORD style, DWORD exStyle,
                const wchar_t* text = L"") {
  HWND control = CreateWindowExW(exStyle, windowClass, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0,
                                 0, searchWindowHandle,
                                 reinterpret_cast<HMENU>(INT_PTR{firstControlId + index}),
                                 GetModuleHandleW(nullptr), nullptr);
  controlHandles[index] = control;
  return control;
}

void addList(int index) {
  HWND list = addControl(index, WC_LISTVIEWW,
                         WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_OWNERDATA, WS_EX_CLIENTEDGE);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT,
               LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  const wchar_t* const headers[] = {L"ID", L"标题", L"种子下载地址"};
  for (int i = 0; i < 3; ++i) {
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.cx = resultColumnWidths[i];
    column.pszText = const_cast<wchar_t*>(headers[i]);
    column.iSubItem = i;
    SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
  }
}

// Creates a control of its kind with its settings and first text; its place
// and font come with layOutForDpi.
void createControl(int index) {
  switch (controlInfo[index].kind) {
    case ControlKind::edit:
      SendMessageW(
          addControl(index, L"EDIT", WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE),
          EM_SETLIMITTEXT, 0, 0);  // as long as the system allows
      break;
    case ControlKind::button:
      addControl(index, L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER, 0,
                 index == 1 ? L"开始搜索" : L"停止搜索");
      break;
    case ControlKind::label:
      addControl(index, L"STATIC", SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX, 0);
      break;
    case ControlKind::list:
      addList(index);
      break;
  }
}

// Lays the controls out for a DPI: their places, the list's columns and the
// GUI font made for it.
void layOutForDpi(int dpi) {
  HFONT font = makeGuiFont(dpi);
  SendMessageW(searchWindowHandle, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  for (std::size_t i = 0; i < controlInfo.size(); ++i) {
    const ControlPlace at = scaledPlace(controlInfo[i].place, dpi);
    SetWindowPos(controlHandles[i], nullptr, at.left, at.top, at.width, at.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(controlHandles[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
  for (int i = 0; i < 3; ++i)
    SendMessageW(controlHandles[listIndex], LVM_SETCOLUMNWIDTH, i,
                 scaledForDpi(resultColumnWidths[i], dpi));
  if (windowFont != nullptr) DeleteObject(windowFont);
  windowFont = font;
}

// Sizes the window so that its client area fits the controls under the
// frame this system draws, centred on the screen by its outer frame.
void fitFrame(int dpi) {
  RECT outer, client;
  GetWindowRect(searchWindowHandle, &outer);
  GetClientRect(searchWindowHandle, &client);
  POINT origin{0, 0};
  ClientToScreen(searchWindowHandle, &origin);
  const FrameMargins frame{origin.x - outer.left, outer.right - origin.x - client.right,
                           origin.y - outer.top, outer.bottom - origin.y - client.bottom};
  const ClientSize fitted = fittedClientSize(frame, dpi);
  const int width = fitted.width + frame.left + frame.right;
  const int height = fitted.height + frame.top + frame.bottom;
  SetWindowPos(searchWindowHandle, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// One message for the window: Esc closes it, the list's keys go to its
// menu, Tab moves through the controls. With no control focused the system
// hands keys to the active window as system keys; Esc closes it then too.
void dispatch(MSG& message) {
  if (searchWindowHandle != nullptr &&
      (message.hwnd == searchWindowHandle || IsChild(searchWindowHandle, message.hwnd))) {
    if ((message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) &&
        message.wParam == VK_ESCAPE && noModifiers()) {
      PostMessageW(searchWindowHandle, WM_CLOSE, 0, 0);
      return;
    }
    if (message.hwnd == controlHandles[listIndex] && takeResultListKey(message)) return;
    if (IsDialogMessageW(searchWindowHandle, &message)) return;
  }
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

}  // namespace

void passFocusOn(HWND control) {
  if (searchWindowHandle == nullptr) return;
  HWND next = GetNextDlgTabItem(searchWindowHandle, control, FALSE);
  if (next == nullptr || next == control) return;
  if (GetFocus() == control) SetFocus(next);
  if (focusBeforeDeactivation == control) focusBeforeDeactivation = next;
}

void initPlatform(int&, char**) {
  becomeDpiAware();
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  recordWindowThread();
}

void createSearchWindow() {
  if (searchWindowHandle != nullptr) return;
  recordWindowThread();
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = searchWindowClass;
  RegisterClassExW(&windowClass);

  // A fixed single border with caption, system menu and close box; no
  // minimise and no maximise box.
  searchWindowHandle = CreateWindowExW(
      WS_EX_APPWINDOW | WS_EX_CONTROLPARENT, windowClass.lpszClassName, L"鹭汀种子搜索/澜屿软件",
      WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
      windowWidth, windowHeight, nullptr, nullptr, instance, nullptr);
  if (searchWindowHandle == nullptr) return;
  fitFrame(dpiOfWindow(searchWindowHandle));

  // Created in Tab order, the labels (no Tab stops) last.
  for (const int index : tabRing) createControl(index);
  for (std::size_t index = 0; index < controlInfo.size(); ++index)
    if (controlInfo[index].kind == ControlKind::label) createControl(static_cast<int>(index));
  layOutForDpi(dpiOfWindow(searchWindowHandle));  // where fitting may have moved it
  createResultMenu();

  ShowWindow(searchWindowHandle, SW_SHOW);
  UpdateWindow(searchWindowHandle);
  SetForegroundWindow(searchWindowHandle);
  SetFocus(controlHandles[1]);  // 按钮1
  fireWindowEvent(WindowEvent::created);
}

int runMessageLoop() {
  if (searchWindowHandle == nullptr || !IsWindowVisible(searchWindowHandle)) return 0;
  inMessageLoop = true;
  MSG message;
  int status = 0;
  while (true) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      status = static_cast<int>(message.wParam);
      break;
    }
    if (got == -1) break;
    dispatch(message);
  }
  inMessageLoop = false;
  return status;
}

void destroySearchWindow() {
  if (searchWindowHandle != nullptr) DestroyWindow(searchWindowHandle);
}

void processPendingMessages() {
  // Only the window's thread has messages to process. On a worker each
  // PeekMessageW would still be a call into the system (under Wine, a round
  // trip to its server) for nothing.
  if (!onWindowThread()) return;
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {  // left for the message loop to see
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    dispatch(message);
  }
}

}  // namespace luting
