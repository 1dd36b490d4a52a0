// The Win32 window's control operations and clipboard, under Wine: GBK texts
// through the wide-character controls, a worker's operations applied in
// order while the window's thread turns its messages, a stopped worker's
// dropped, and both clipboard formats.
#include "platform/window.h"

#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/thread.h"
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
// do the same.
template <typename Attempt>
bool retried(Attempt attempt) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!attempt()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Sleep(1);
  }
  return true;
}

TEST_F(Win32Window, ClipboardHoldsGbkBytesAndUnicode) {
  const std::string gbk = "\xB4\xC5\xC1\xA6 \x80 magnet:?xt";  // 磁力 € magnet:?xt
  ASSERT_TRUE(retried([&gbk] { return putClipboardText(gbk); }));
  ASSERT_TRUE(retried([] { return OpenClipboard(nullptr) != FALSE; }));
  HANDLE text = GetClipboardData(CF_TEXT);
  HANDLE wide = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(text, nullptr);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(text))), gbk);
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(GlobalLock(wide))), L"磁力 € magnet:?xt");
  GlobalUnlock(text);
  GlobalUnlock(wide);
  CloseClipboard();
}

}  // namespace
