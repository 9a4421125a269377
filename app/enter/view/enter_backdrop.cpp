/*
 * Draws the shared backdrop from the area's top left corner, scaled for the screen's pixel ratio;
 * an empty area draws nothing.
 */
#include "enter/view/enter_backdrop.h"

#include "widget/backdrop.h"
#include "widget/theme.h"

#include <QPainter>

void paintEnterBackdrop(QPainter& p, const QRect& area, qreal devicePixelRatio) {
  if (area.isEmpty()) return;
  p.drawPixmap(area.topLeft(), coverBackdrop(QStringLiteral("background_1"), area.size(),
                                             devicePixelRatio, theme::kBackground, 0.6));
}
