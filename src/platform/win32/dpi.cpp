#include "platform/win32/dpi.h"

namespace luting {
namespace {

// The DPI functions of USER32 (Windows 10), null where it has none.
template <typename Function>
Function userFunction(const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

// The DPI the system's stock objects are made for.
int systemDpi() {
  static const auto forSystem = userFunction<UINT(WINAPI*)()>("GetDpiForSystem");
  if (forSystem != nullptr) return static_cast<int>(forSystem());
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

}  // namespace

void becomeDpiAware() {
  // Windows takes per-monitor (v2) awareness from the manifest and then
  // refuses both requests. Wine 8 understands neither "PerMonitorV2" there
  // nor the v2 context and leaves the process unaware, which Windows and a
  // later Wine stretch as a bitmap; it takes per-monitor awareness (v1).
  using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
  if (const auto set = userFunction<SetContext>("SetProcessDpiAwarenessContext")) {
    if (!set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) && GetLastError() != ERROR_ACCESS_DENIED)
      set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
  }
}

int dpiOfWindow(HWND window) {
  static const auto forWindow = userFunction<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  const int dpi = forWindow != nullptr ? static_cast<int>(forWindow(window)) : 0;
  return dpi > 0 ? dpi : systemDpi();
}

HFONT makeGuiFont(int dpi) {
  LOGFONTW font{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
  font.lfHeight = MulDiv(font.lfHeight, dpi, systemDpi());
  font.lfWidth = MulDiv(font.lfWidth, dpi, systemDpi());
  return CreateFontIndirectW(&font);
}

}  // namespace luting
