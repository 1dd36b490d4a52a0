// luting-window-probe.exe: reads the running search window from outside
// through the Win32 API, for window_check.sh (xdotool sees Wine's top-level
// windows only, not its controls or the keyboard focus).
//   focus  the name of the control with the keyboard focus (UTF-8), "none"
//          when the window's thread has no focus, "window" for the window
//   rows   the result list's row count
//   ready  "yes" when 按钮1 is enabled, "no" when not
//   layout the window's DPI, outer and client size, each control's
//          rectangle in the client area and the list's column widths
// Exits with 1 when there is no search window.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// clang-format off
#include <commctrl.h>
// clang-format on

#include <cstdio>
#include <string_view>

#include "platform/win32/dpi.h"
#include "platform/win32/window_parts.h"

namespace {

using namespace luting;

void print(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

std::string_view focusName(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return "unknown";
  if (info.hwndFocus == nullptr) return "none";
  if (info.hwndFocus == window) return "window";
  for (std::size_t i = 0; i < controlInfo.size(); ++i)
    if (GetDlgItem(window, firstControlId + static_cast<int>(i)) == info.hwndFocus)
      return controlInfo[i].name;
  return "other";
}

void printLayout(HWND window) {
  RECT outer, client;
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  std::printf("dpi %d\nouter %ldx%ld\nclient %ldx%ld\n", dpiOfWindow(window),
              outer.right - outer.left, outer.bottom - outer.top, client.right, client.bottom);
  for (std::size_t i = 0; i < controlInfo.size(); ++i) {
    RECT at;
    GetWindowRect(GetDlgItem(window, firstControlId + static_cast<int>(i)), &at);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&at), 2);
    std::printf("%.*s %ld,%ld %ldx%ld\n", static_cast<int>(controlInfo[i].name.size()),
                controlInfo[i].name.data(), at.left, at.top, at.right - at.left, at.bottom - at.top);
  }
  HWND list = GetDlgItem(window, firstControlId + listIndex);
  std::printf("columns");
  for (int column = 0; column < 3; ++column)
    std::printf(" %d", static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, column, 0)));
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // UTF-8 names, plain line ends
  becomeDpiAware();  // the window's own pixels, as it is aware too
  HWND window = FindWindowW(searchWindowClass, nullptr);
  if (window == nullptr || argc < 2) return 1;
  const std::string_view command = argv[1];
  if (command == "focus") {
    print(focusName(window));
  } else if (command == "rows") {
    HWND list = GetDlgItem(window, firstControlId + listIndex);
    std::printf("%d\n", static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)));
  } else if (command == "ready") {
    print(IsWindowEnabled(GetDlgItem(window, firstControlId + controlIndex("按钮1"))) ? "yes" : "no");
  } else if (command == "layout") {
    printLayout(window);
  } else {
    return 1;
  }
  return 0;
}
