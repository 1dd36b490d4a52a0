// The window's DPI and what follows from it, over the functions the running
// Windows has: the per-monitor ones are looked up at run time, so that the
// program still starts where they are missing (before Windows 10).
#pragma once

#include <windows.h>

namespace luting {

// Makes the process per-monitor DPI aware unless its manifest has already
// settled its awareness.
void becomeDpiAware();

// The DPI the window is shown at; the system's where it cannot be told.
int dpiOfWindow(HWND window);

// The system's default GUI font made for a DPI; the caller deletes it.
HFONT makeGuiFont(int dpi);

}  // namespace luting
