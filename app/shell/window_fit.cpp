/*
 * Works out the main window's sizes and centred position by arithmetic alone.
 */
#include "shell/window_fit.h"

#include <algorithm>

namespace window_fit {

Placement place(const QRect& available, const QMargins& frame, QSize wantedMinimum,
                QSize wantedSize) {
  // With 1000 x 600 available and a 30-pixel title bar, room is 1000 x 570, and a wanted minimum
  // of 1036 x 687 becomes 1000 x 570. The floor of 1 keeps sizes positive.
  const QSize room(std::max(1, available.width() - frame.left() - frame.right()),
                   std::max(1, available.height() - frame.top() - frame.bottom()));
  Placement p;
  p.minimum = wantedMinimum.boundedTo(room);
  p.size = wantedSize.boundedTo(room).expandedTo(p.minimum);
  const QSize frameSize(p.size.width() + frame.left() + frame.right(),
                        p.size.height() + frame.top() + frame.bottom());
  QRect framed(QPoint(0, 0), frameSize);
  framed.moveCenter(available.center());
  p.frameTopLeft =
      QPoint(std::max(available.left(), framed.left()), std::max(available.top(), framed.top()));
  return p;
}

}  // namespace window_fit
