/*
 * Works out a window's client size from fixed outer and control extents, both scaled by
 * scaledForDpi for the given dpi.
 */
#include "platform/frame_fit.h"

#include <algorithm>

#include "platform/window_controls.h"

namespace luting {

namespace {

constexpr int outerWidth = 861;
constexpr int outerHeight = 600;
constexpr int controlsWidth = 856;
constexpr int controlsHeight = 572;

}  // namespace

// Each axis is the outer size less the frame margins, but never below the controls' size; in
// unscaled units, side margins of 8 each leave 845, so the width becomes 856.
ClientSize fittedClientSize(FrameMargins frame, int dpi) {
  return {std::max(scaledForDpi(outerWidth, dpi) - frame.left - frame.right,
                   scaledForDpi(controlsWidth, dpi)),
          std::max(scaledForDpi(outerHeight, dpi) - frame.top - frame.bottom,
                   scaledForDpi(controlsHeight, dpi))};
}

}  // namespace luting
