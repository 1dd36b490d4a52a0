// The Win32 window under Wine: GBK texts through the wide-character
// controls, a worker's operations applied in order while the window's thread
// turns its messages, a stopped worker's dropped, both clipboard formats and
// a clipboard another holds for a moment or for long,
// the focus when a focused button is disabled, Esc with no control focused,
// and the layout at the window's DPI and after a change of DPI.
// LUTING_EXPECT_DPI, when set, is the DPI the prefix is meant to give.
#include "platform/window.h"

#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clipboard.h"
#include "platform/frame_fit.h"
#include "platform/thread.h"
#include "platform/win32/dpi.h"
#include "platform/win32/window_parts.h"

namespace {

using namespace luting;
using namespace std::chrono_literals;

class Win32Window : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    int argc = 0;
    initPlatform(argc, nullptr);
    createSearchWindow();
    ASSERT_NE(searchWindowHandle, nullptr);
  }
  static void TearDownTestSuite() { destroySearchWindow(); }
  void SetUp() override { deleteAllRows("超级列表框1"); }

  // Turns the window's messages until done is set (a guard against a hang,
  // not a measure).
  static void pumpUntil(const std::atomic<bool>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done && std::chrono::steady_clock::now() < deadline) {
      processPendingMessages();
      Sleep(1);
    }
  }
};

std::wstring windowText(HWND window) {
  std::wstring text(GetWindowTextLengthW(window) + 1, L'\0');
  text.resize(GetWindowTextW(window, text.data(), static_cast<int>(text.size())));
  return text;
}

// GBK bytes, what the control shows, and what reading it back gives.
struct TextCase {
  const char* gbk;
  const wchar_t* shown;
  const char* readBack;
};
const TextCase textCases[] = {
    {"magnet:?xt=urn:btih:AB&amp;dn=x", L"magnet:?xt=urn:btih:AB&amp;dn=x",
     "magnet:?xt=urn:btih:AB&amp;dn=x"},
    {"\xF0\xD8\xCD\xA1", L"鹭汀", "\xF0\xD8\xCD\xA1"},             // two-byte characters
    {"\x80", L"€", "\x80"},                                        // the euro byte
    {"a\x81", L"a?", "a?"},                                        // a lead byte cut off
    {"\xA1\xA1x\xFE\xFE", L"\x3000x\xE4C5", "\xA1\xA1x\xFE\xFE"},  // private use kept
};

TEST_F(Win32Window, GbkTextsCrossTheWideControls) {
  for (const TextCase& c : textCases) {
    setEditText("编辑框2", c.gbk);
    EXPECT_EQ(windowText(controlHandles[6]), c.shown) << c.gbk;
    EXPECT_EQ(editText("编辑框2"), c.readBack) << c.gbk;
    setLabelCaption("标签1", c.gbk);
    EXPECT_EQ(windowText(controlHandles[3]), c.shown) << c.gbk;
  }
}

const char* const gbkTitle = "\xB1\xEA\xCC\xE2\xD2\xBB";  // 标题一

std::atomic<bool> workerDone{false};
std::vector<std::string> workerSaw;
int firstOfSecondPage = 0;

void pagingWorker() {
  appendRows("超级列表框1", {{"1", gbkTitle, "magnet:?a"}, {"2", "t2", "magnet:?b"}}, "标签2",
             "two");
  firstOfSecondPage = appendRows("超级列表框1", {{"3", "t3", "magnet:?c"}}, "标签2", "three");
  workerSaw = {cellText("超级列表框1", 0, 1), cellText("超级列表框1", 2, 2),
               cellText("超级列表框1", 3, 2), editText("编辑框1"),
               std::to_string(firstSelectedRow("超级列表框1"))};
  workerDone = true;
}

TEST_F(Win32Window, WorkersOperationsAreAppliedInOrder) {
  setEditText("编辑框1", "kw");
  workerDone = false;
  ASSERT_TRUE(startDetachedThread(pagingWorker));
  pumpUntil(workerDone);
  ASSERT_TRUE(workerDone);
  EXPECT_EQ(firstOfSecondPage, 2);
  EXPECT_EQ(workerSaw, (std::vector<std::string>{gbkTitle, "magnet:?c", "", "kw", "-1"}));
  HWND list = controlHandles[listIndex];
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(windowText(controlHandles[4]), L"three");
  // The virtual list shows the cell converted from GBK.
  wchar_t shown[64] = {};
  LVITEMW item{};
  item.iSubItem = 1;
  item.pszText = shown;
  item.cchTextMax = 64;
  SendMessageW(list, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
  EXPECT_STREQ(shown, L"标题一");
  ASSERT_TRUE(waitForAllThreads(std::chrono::milliseconds(10000)));
}

std::string stoppedRead = "unset";
int stoppedAppend = 0;
std::atomic<bool> opsReturned{false}, release{false};

void stoppedWorker() {
  stoppedAppend = appendRows("超级列表框1", {{"9", "t", "l"}}, "标签2", "dropped");
  stoppedRead = editText("编辑框1");
  opsReturned = true;
  while (!release) Sleep(1);  // alive while the window's thread turns its messages
}

TEST_F(Win32Window, StoppedWorkersOperationsAreDropped) {
  setEditText("编辑框1", "kw");
  setLabelCaption("标签2", "kept");
  opsReturned = release = false;
  ASSERT_TRUE(startDetachedThread(stoppedWorker));
  // Its first operation is queued once its wake-up waits in this thread's
  // queue; the stop comes before the message is turned.
  MSG wake;
  while (!PeekMessageW(&wake, nullptr, WM_APP, WM_APP, PM_NOREMOVE)) Sleep(1);
  stopAllThreads();
  while (!opsReturned) Sleep(1);
  processPendingMessages();
  release = true;
  ASSERT_TRUE(waitForAllThreads(std::chrono::milliseconds(10000)));
  EXPECT_EQ(stoppedAppend, -1);
  EXPECT_EQ(stoppedRead, "");
  EXPECT_EQ(SendMessageW(controlHandles[listIndex], LVM_GETITEMCOUNT, 0, 0), 0);
  EXPECT_EQ(windowText(controlHandles[4]), L"kept");
}

// Tries until attempt succeeds (a guard against a hang, not a measure).
// Wine's clipboard manager, in another process, opens the clipboard for a
// moment now and then to follow the X selection; Windows' clipboard viewers
// do the same. (putClipboardText waits out such moments itself.)
template <typename Attempt>
bool retried(Attempt attempt) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!attempt()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Sleep(1);
  }
  return true;
}

// The clipboard's text as 8-bit (CF_TEXT) and as Unicode.
std::pair<std::string, std::wstring> clipboardTexts() {
  std::pair<std::string, std::wstring> texts;
  if (!retried([] { return OpenClipboard(nullptr) != FALSE; })) return texts;
  if (HANDLE text = GetClipboardData(CF_TEXT)) {
    texts.first = static_cast<const char*>(GlobalLock(text));
    GlobalUnlock(text);
  }
  if (HANDLE wide = GetClipboardData(CF_UNICODETEXT)) {
    texts.second = static_cast<const wchar_t*>(GlobalLock(wide));
    GlobalUnlock(wide);
  }
  CloseClipboard();
  return texts;
}

// Another holder of the clipboard, as a clipboard manager or a remote-desktop
// client is: a thread that has it open from construction for `hold`, or
// until release().
class ClipboardHolder {
 public:
  explicit ClipboardHolder(std::chrono::milliseconds hold) {
    holder_ = std::thread([this, hold] {
      opened_ = retried([] { return OpenClipboard(nullptr) != FALSE; });
      SetEvent(openedEvent_);
      WaitForSingleObject(releasedEvent_, static_cast<DWORD>(hold.count()));
      if (opened_) CloseClipboard();
    });
    WaitForSingleObject(openedEvent_, INFINITE);
  }
  ~ClipboardHolder() {
    release();
    holder_.join();
    CloseHandle(openedEvent_);
    CloseHandle(releasedEvent_);
  }
  bool opened() const { return opened_; }
  void release() { SetEvent(releasedEvent_); }

 private:
  HANDLE openedEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE releasedEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> opened_{false};
  std::thread holder_;
};

const std::string clipGbk = "\xB4\xC5\xC1\xA6 \x80 magnet:?xt";  // 磁力 € magnet:?xt
const std::wstring clipWide = L"磁力 € magnet:?xt";

TEST_F(Win32Window, ClipboardHoldsGbkBytesAndUnicode) {
  ASSERT_TRUE(putClipboardText(clipGbk));
  EXPECT_EQ(clipboardTexts(), std::make_pair(clipGbk, clipWide));
}

// Held for a moment by another, the clipboard still takes the copy: the
// holder lets go well within the time putClipboardText keeps trying.
TEST_F(Win32Window, ACopyWaitsOutAMomentaryHolder) {
  ASSERT_TRUE(putClipboardText("before"));
  {
    ClipboardHolder other(20ms);
    ASSERT_TRUE(other.opened());
    EXPECT_TRUE(putClipboardText(clipGbk));
  }
  EXPECT_EQ(clipboardTexts(), std::make_pair(clipGbk, clipWide));
}

// Held for long, the copy gives up after its short bound (about 100 ms,
// checked with a wide margin: unbounded, it would wait the holder's 10 s
// out) and leaves the clipboard as it was.
TEST_F(Win32Window, ACopyGivesUpOnALongHolderSoon) {
  ASSERT_TRUE(putClipboardText("before"));
  ClipboardHolder other(10s);
  ASSERT_TRUE(other.opened());
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(putClipboardText(clipGbk));
  const auto took = std::chrono::steady_clock::now() - started;
  other.release();
  EXPECT_GE(took, 80ms) << "gave up without waiting";
  EXPECT_LT(took, 2s);
  EXPECT_EQ(clipboardTexts().first, "before");
}

// Turns the window's messages for a moment, for what a call posted.
void settle() {
  for (int i = 0; i < 20; ++i) {
    processPendingMessages();
    Sleep(5);
  }
}

TEST_F(Win32Window, DisablingTheFocusedButtonPassesTheFocusOn) {
  HWND start = controlHandles[1], list = controlHandles[listIndex];
  SetForegroundWindow(searchWindowHandle);
  SetFocus(start);
  ASSERT_EQ(GetFocus(), start);
  setButtonEnabled("按钮1", false);
  EXPECT_EQ(GetFocus(), list);
  setButtonEnabled("按钮1", true);

  // Disabled while another window is active: the window gets the next
  // control's focus back when it is activated again.
  SetFocus(start);
  HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                               100, nullptr, nullptr, nullptr, nullptr);
  SetForegroundWindow(other);
  settle();
  ASSERT_EQ(GetActiveWindow(), other);
  setButtonEnabled("按钮1", false);
  DestroyWindow(other);
  SetForegroundWindow(searchWindowHandle);
  settle();
  EXPECT_EQ(GetActiveWindow(), searchWindowHandle);
  EXPECT_EQ(GetFocus(), list);
  setButtonEnabled("按钮1", true);
}

// A control's rectangle in the window's client area.
RECT placeOf(HWND control) {
  RECT at;
  GetWindowRect(control, &at);
  MapWindowPoints(nullptr, searchWindowHandle, reinterpret_cast<POINT*>(&at), 2);
  return at;
}

LOGFONTW fontOf(HWND control) {
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
  return font;
}

int textHeight(HWND control) {
  HDC dc = GetDC(control);
  HGDIOBJ before =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, before);
  ReleaseDC(control, dc);
  return metrics.tmHeight;
}

int columnWidth(int column) {
  return static_cast<int>(SendMessageW(controlHandles[listIndex], LVM_GETCOLUMNWIDTH, column, 0));
}

// Every control in its place for a DPI, each column as wide, each control's
// text no taller than the control, within slack pixels.
void expectLaidOutFor(int dpi, int slack) {
  for (std::size_t i = 0; i < controlInfo.size(); ++i) {
    SCOPED_TRACE(std::string(controlInfo[i].name) + " at " + std::to_string(dpi) + " DPI");
    const ControlPlace want = scaledPlace(controlInfo[i].place, dpi);
    const RECT got = placeOf(controlHandles[i]);
    EXPECT_NEAR(got.left, want.left, slack);
    EXPECT_NEAR(got.top, want.top, slack);
    EXPECT_NEAR(got.right - got.left, want.width, slack);
    EXPECT_NEAR(got.bottom - got.top, want.height, slack);
    RECT inside;
    GetClientRect(controlHandles[i], &inside);
    EXPECT_LE(textHeight(controlHandles[i]), inside.bottom);
  }
  for (int column = 0; column < 3; ++column)
    EXPECT_NEAR(columnWidth(column), scaledForDpi(resultColumnWidths[column], dpi), slack);
}

TEST_F(Win32Window, LayoutIsMadeForTheWindowsDpi) {
  const int dpi = dpiOfWindow(searchWindowHandle);
  if (const char* expected = std::getenv("LUTING_EXPECT_DPI")) {
    ASSERT_EQ(dpi, std::atoi(expected)) << "the prefix's LogPixels did not reach the window";
  }
  // Per-monitor aware (v2 from the manifest on Windows, v1 under Wine 8).
  using GetContext = DPI_AWARENESS_CONTEXT(WINAPI*)();
  using AwarenessOf = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);
  HMODULE user = GetModuleHandleW(L"user32.dll");
  const auto context = reinterpret_cast<GetContext>(
      reinterpret_cast<void*>(GetProcAddress(user, "GetThreadDpiAwarenessContext")));
  const auto awareness = reinterpret_cast<AwarenessOf>(
      reinterpret_cast<void*>(GetProcAddress(user, "GetAwarenessFromDpiAwarenessContext")));
  ASSERT_TRUE(context != nullptr && awareness != nullptr);
  EXPECT_EQ(awareness(context()), DPI_AWARENESS_PER_MONITOR_AWARE);

  const int slack = dpi == 96 ? 0 : 1;  // nothing moves at 96 DPI
  expectLaidOutFor(dpi, slack);
  // The outer frame 861 x 600 scaled where the controls fit under the
  // frame, the client area at least the controls' 856 x 572.
  RECT outer, client;
  GetWindowRect(searchWindowHandle, &outer);
  GetClientRect(searchWindowHandle, &client);
  EXPECT_GE(client.right, scaledForDpi(856, dpi));
  EXPECT_GE(client.bottom, scaledForDpi(572, dpi));
  if (outer.right - outer.left - client.right <= scaledForDpi(5, dpi)) {
    EXPECT_NEAR(outer.right - outer.left, scaledForDpi(861, dpi), slack);
    EXPECT_NEAR(outer.bottom - outer.top, scaledForDpi(600, dpi), slack);
  }
  // The font is the system's GUI font, made for this DPI.
  LOGFONTW gui{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui);
  EXPECT_EQ(std::wstring(fontOf(controlHandles[0]).lfFaceName), gui.lfFaceName);
  if (dpi == 96) {
    EXPECT_EQ(fontOf(controlHandles[0]).lfHeight, gui.lfHeight);
  }
}

TEST_F(Win32Window, DpiChangeRescalesAndTakesTheSuggestedRectangle) {
  HWND window = searchWindowHandle;
  const int from = dpiOfWindow(window), to = from == 96 ? 144 : 96;
  RECT before;
  GetWindowRect(window, &before);
  std::vector<RECT> placesBefore;
  for (HWND control : controlHandles) placesBefore.push_back(placeOf(control));
  const int heightBefore = textHeight(controlHandles[0]);

  RECT suggested{before.left + 10, before.top + 20,
                 before.left + 10 + MulDiv(before.right - before.left, to, from),
                 before.top + 20 + MulDiv(before.bottom - before.top, to, from)};
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(to, to), reinterpret_cast<LPARAM>(&suggested));
  RECT now;
  GetWindowRect(window, &now);
  EXPECT_TRUE(EqualRect(&now, &suggested));
  expectLaidOutFor(to, 1);
  EXPECT_NEAR(textHeight(controlHandles[0]), MulDiv(heightBefore, to, from), 2);

  // And back, pixel for pixel.
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(from, from), reinterpret_cast<LPARAM>(&before));
  GetWindowRect(window, &now);
  EXPECT_TRUE(EqualRect(&now, &before));
  for (std::size_t i = 0; i < controlHandles.size(); ++i) {
    const RECT place = placeOf(controlHandles[i]);
    EXPECT_TRUE(EqualRect(&place, &placesBefore[i])) << controlInfo[i].name;
  }
  EXPECT_EQ(textHeight(controlHandles[0]), heightBefore);
}

// Last: it closes the window, and makes a new one for any test after it.
TEST_F(Win32Window, EscClosesTheWindowWithNoControlFocused) {
  SetForegroundWindow(searchWindowHandle);
  SetFocus(nullptr);
  settle();
  ASSERT_EQ(GetFocus(), nullptr);
  INPUT keys[2]{};
  for (INPUT& key : keys) {
    key.type = INPUT_KEYBOARD;
    key.ki.wVk = VK_ESCAPE;
  }
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  ASSERT_EQ(SendInput(2, keys, sizeof(INPUT)), 2u);
  const auto deadline = std::chrono::steady_clock::now() + 10s;  // a guard, not a measure
  while (searchWindowHandle != nullptr && std::chrono::steady_clock::now() < deadline) {
    processPendingMessages();
    Sleep(1);
  }
  EXPECT_EQ(searchWindowHandle, nullptr);
  createSearchWindow();
  ASSERT_NE(searchWindowHandle, nullptr);
}

}  // namespace
