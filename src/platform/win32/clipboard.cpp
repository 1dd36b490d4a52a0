// The clipboard: a GBK Text as 8-bit text (its own bytes, the locale that
// reads them) and the same text as Unicode, so that every program pastes it
// right whatever its own code page.
#include "platform/clipboard.h"

#include <windows.h>

#include <chrono>
#include <cstring>

#include "platform/win32/wide_text.h"
#include "platform/win32/window_parts.h"

namespace luting {
namespace {

// Another program may hold the clipboard open for a moment: a clipboard
// manager or viewer reading what was just put there, a remote-desktop client
// passing it on, a paste in progress. Such holds last milliseconds, so the
// open is tried again every few; it gives up after about 100 ms, under which
// a click still feels immediate, since this runs on the window's thread.
constexpr std::chrono::milliseconds kOpenRetryPause{5};
constexpr std::chrono::milliseconds kOpenGiveUpAfter{100};

bool openClipboard() {
  const auto giveUpAt = std::chrono::steady_clock::now() + kOpenGiveUpAfter;
  while (!OpenClipboard(searchWindowHandle)) {
    if (std::chrono::steady_clock::now() + kOpenRetryPause > giveUpAt) return false;
    Sleep(static_cast<DWORD>(kOpenRetryPause.count()));
  }
  return true;
}

// Puts bytes on the open clipboard in a format; false when it cannot.
bool put(UINT format, const void* bytes, std::size_t size) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  if (memory == nullptr) return false;
  void* at = GlobalLock(memory);
  std::memcpy(at, bytes, size);
  GlobalUnlock(memory);
  if (SetClipboardData(format, memory) != nullptr) return true;
  GlobalFree(memory);
  return false;
}

}  // namespace

bool putClipboardText(std::string_view gbkText) {
  if (!openClipboard()) return false;
  EmptyClipboard();
  const std::string bytes(gbkText);  // with its terminating NUL
  const std::wstring wide = convertGbkToWide(gbkText);
  const LCID chineseSimplified = MAKELCID(MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED),
                                          SORT_DEFAULT);  // code page 936
  put(CF_TEXT, bytes.c_str(), bytes.size() + 1);
  put(CF_UNICODETEXT, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  put(CF_LOCALE, &chineseSimplified, sizeof chineseSimplified);
  CloseClipboard();
  return true;
}

}  // namespace luting
