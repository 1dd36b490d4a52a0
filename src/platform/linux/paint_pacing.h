// Paces a window's painting to the frames of its screen.
#pragma once

class QWidget;

namespace luting {

// Has window paint at most once a frame. Qt repaints a window as soon as
// anything in it changes; a fast site changes the list and its caption
// hundreds of times a second, and painting each change would take a core
// from the search for frames the screen never shows.
void pacePaints(QWidget* window);

}  // namespace luting
