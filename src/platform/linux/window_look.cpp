#include "platform/linux/window_look.h"

#include <QColor>
#include <QPalette>
#include <algorithm>
#include <cmath>

#include "platform/linux/window_parts.h"

namespace luting {
namespace {

constexpr double readableContrast = 4.5;

double relativeLuminance(unsigned rgb) {
  const auto channel = [](unsigned value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel((rgb >> 16) & 0xFF) + 0.7152 * channel((rgb >> 8) & 0xFF) +
         0.0722 * channel(rgb & 0xFF);
}

double contrast(const QColor& a, const QColor& b) {
  return contrastRatio(a.rgb() & 0xFFFFFF, b.rgb() & 0xFFFFFF);
}

// Keeps a text colour readable on its background: where the palette's own
// falls short, black or white, whichever stands out more.
void keepReadable(QPalette& palette, QPalette::ColorGroup group, QPalette::ColorRole text,
                  QPalette::ColorRole background) {
  const QColor behind = palette.color(group, background);
  if (contrast(palette.color(group, text), behind) >= readableContrast) return;
  const QColor black(Qt::black);
  const QColor white(Qt::white);
  palette.setColor(group, text, contrast(black, behind) >= contrast(white, behind) ? black : white);
}

}  // namespace

double contrastRatio(unsigned rgb1, unsigned rgb2) {
  const double l1 = relativeLuminance(rgb1);
  const double l2 = relativeLuminance(rgb2);
  return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

QPalette searchWindowPalette(const QPalette& desktop) {
  // A light desktop writes dark text on its windows. There the window keeps
  // its classic look, black on white and black on the button face; on a dark
  // one every control follows the desktop, so the window reads as one piece.
  const bool light = relativeLuminance(desktop.color(QPalette::WindowText).rgb()) <
                     relativeLuminance(desktop.color(QPalette::Window).rgb());
  QPalette palette = desktop;
  for (const QPalette::ColorGroup group :
       {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setBrush(group, QPalette::Window, palette.brush(group, QPalette::Button));
    if (group == QPalette::Disabled) continue;  // greyed out on purpose
    if (light) {
      palette.setColor(group, QPalette::Base, Qt::white);
      palette.setColor(group, QPalette::Text, Qt::black);
      palette.setColor(group, QPalette::WindowText, Qt::black);
    }
    keepReadable(palette, group, QPalette::Text, QPalette::Base);
    keepReadable(palette, group, QPalette::WindowText, QPalette::Window);
    keepReadable(palette, group, QPalette::ButtonText, QPalette::Button);
    keepReadable(palette, group, QPalette::HighlightedText, QPalette::Highlight);
  }
  // A selection does not show while its control has no focus.
  palette.setBrush(QPalette::Inactive, QPalette::Highlight,
                   palette.brush(QPalette::Inactive, QPalette::Base));
  palette.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                   palette.brush(QPalette::Inactive, QPalette::Text));
  return palette;
}

}  // namespace luting
