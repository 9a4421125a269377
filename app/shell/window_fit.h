#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

// Where the main window goes on a screen: its minimum and first size and its frame's top left.
// The wanted sizes hold on a screen that has room for them; on a smaller one (a laptop at 2x
// scale: 1000 x 600 logical pixels) both shrink to the screen's available area less the
// window's frame, so the whole window, title bar included, is on the screen and can be moved
// and resized there. The frame is centred on the available area, never above or left of it.
namespace window_fit {
struct Placement {
  QSize minimum;
  QSize size;
  QPoint frameTopLeft;
  bool operator==(const Placement&) const = default;
};

Placement place(const QRect& available, const QMargins& frame, QSize wantedMinimum,
                QSize wantedSize);
}  // namespace window_fit
