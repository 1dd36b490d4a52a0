#include "platform/frame_fit.h"

#include <algorithm>

namespace luting {

namespace {

constexpr int outerWidth = 861;
constexpr int outerHeight = 600;
constexpr int controlsWidth = 856;
constexpr int controlsHeight = 572;

}  // namespace

ClientSize fittedClientSize(FrameMargins frame) {
  return {std::max(outerWidth - frame.left - frame.right, controlsWidth),
          std::max(outerHeight - frame.top - frame.bottom, controlsHeight)};
}

}  // namespace luting
