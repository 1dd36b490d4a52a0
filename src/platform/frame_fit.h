// The search window's size under the frame a window system draws around it,
// for both window layers.
#pragma once

namespace luting {

// A window manager's frame around the window's client area, in pixels.
struct FrameMargins {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
};

struct ClientSize {
  int width = 0;
  int height = 0;
};

// The client area under a frame: the outer frame is 861 x 600 wherever that
// leaves the controls their 856 x 572; otherwise the client area grows, in
// each direction, just enough to show every control whole. At another DPI
// than 96 all of these figures are scaled (scaledForDpi, window_controls.h).
ClientSize fittedClientSize(FrameMargins frame, int dpi = 96);

}  // namespace luting
