// The search window's controls by index, and the control operations shared
// by both window layers: window_ops.cpp carries a worker's operations over to
// the window's thread; each layer provides the acting part declared below.
// The names are constant and may be looked up anywhere.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/window.h"

namespace luting {

enum class ControlKind { edit, button, label, list };

// A control's place in the window's client area, in pixels at 96 DPI.
struct ControlPlace {
  int left, top, width, height;
};

struct ControlInfo {
  std::string_view name;  // UTF-8, also the widget's object name
  ControlKind kind;
  ControlPlace place;
};

inline constexpr std::array<ControlInfo, 7> controlInfo{{
    {"编辑框1", ControlKind::edit, {0, 0, 400, 24}},
    {"按钮1", ControlKind::button, {400, 0, 60, 24}},
    {"按钮2", ControlKind::button, {460, 0, 60, 24}},
    {"标签1", ControlKind::label, {520, 0, 165, 24}},
    {"标签2", ControlKind::label, {685, 0, 165, 24}},
    {"超级列表框1", ControlKind::list, {0, 24, 856, 528}},
    {"编辑框2", ControlKind::edit, {0, 552, 856, 20}},
}};

// A length in pixels at 96 DPI at another DPI, rounded to the nearest pixel
// with halves away from zero, as MulDiv rounds.
constexpr int scaledForDpi(int pixels, int dpi) {
  const long long product = static_cast<long long>(pixels) * dpi;
  return static_cast<int>((product < 0 ? product - 48 : product + 48) / 96);
}

// A place at another DPI. Its edges are scaled, not its size, so that
// controls that meet at 96 DPI meet at every DPI.
constexpr ControlPlace scaledPlace(ControlPlace place, int dpi) {
  const int left = scaledForDpi(place.left, dpi), top = scaledForDpi(place.top, dpi);
  return {left, top, scaledForDpi(place.left + place.width, dpi) - left,
          scaledForDpi(place.top + place.height, dpi) - top};
}

// The Tab ring by control index (按钮1, 超级列表框1, 编辑框1, 按钮2, 编辑框2);
// the labels take no focus.
inline constexpr std::array<int, 5> tabRing{1, 5, 0, 2, 6};

// The result list's column widths, left to right, in pixels at 96 DPI.
inline constexpr std::array<int, 3> resultColumnWidths{50, 400, 400};

// The result list's menu, top to bottom: each item's caption (UTF-8) and the
// event it fires.
struct ResultMenuEntry {
  std::string_view caption;
  WindowEvent chosen;
};
inline constexpr std::array<ResultMenuEntry, 4> resultMenuEntries{{
    {"复制链接", WindowEvent::copyLinkChosen},
    {"复制标题", WindowEvent::copyTitleChosen},
    {"复制全部链接", WindowEvent::copyAllLinksChosen},
    {"打开链接", WindowEvent::openLinkChosen},
}};

// Runs the handler bound to an event (bindEvent), if any; window's thread.
void fireWindowEvent(WindowEvent event);

// Index into controlInfo, -1 for an unknown name.
int controlIndex(std::string_view name);

// Makes the calling thread the window's thread (the one owning the toolkit).
void recordWindowThread();
bool onWindowThread();

// Applies the operations workers have queued; run on the window's thread
// after a wakeWindowThread.
void applyQueuedOps();

// ---- provided by each layer ----

// Readies what wakeWindowThread posts to, on the window's thread; false when
// that cannot be done yet (no toolkit).
bool readyWindowThreadWake();
// From any thread: has the window's thread run applyQueuedOps soon.
void wakeWindowThread();

// The operations themselves, on the window's thread, by control index (-1 or
// a control of another kind: nothing done, empty / -1 read). Texts are GBK.
std::string editTextNow(int index);
void setEditTextNow(int index, std::string_view text);
void setLabelCaptionNow(int index, std::string_view text);
void setButtonEnabledNow(int index, bool enabled);
void deleteAllRowsNow(int index);
int appendRowsNow(int list, std::vector<ListRow> rows);
std::string cellTextNow(int index, int row, int cell);
int firstSelectedRowNow(int index);

// Labels and edit boxes lay out the whole of their text at every paint; they
// get what they can usefully show (a caption, a link to read) and no more.
constexpr std::size_t shownCaptionBytes = 256;
constexpr std::size_t shownEditBytes = 64 * 1024;
// A list cell shows at most this much of its text: no column is wide enough
// for more.
constexpr std::size_t shownCellBytes = 1024;

}  // namespace luting
