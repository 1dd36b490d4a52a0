// How the search window fits the desktop it runs on: its size under a window
// manager's frame (frame_fit.h), and text that stays readable on its
// background.
#pragma once

#include "platform/frame_fit.h"

namespace luting {

// The contrast ratio of two colours (0xRRGGBB) as WCAG 2 defines it, 1 to 21.
double contrastRatio(unsigned rgb1, unsigned rgb2);

}  // namespace luting
