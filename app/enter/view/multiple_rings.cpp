/*
 * Paints evenly spaced circles around the widget's centre, with the radii worked out from its
 * current size at each paint.
 */
#include "enter/view/multiple_rings.h"

#include <QPainter>

MultipleRings::MultipleRings(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MultipleRings"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QList<int> MultipleRings::radii(QSize size) {
  QList<int> out;
  const double limit = std::max(size.width(), size.height()) / 2.0;
  // A 900 × 600 widget has a limit of 450 and gets 100, 200, 300 and 400. The limit itself is
  // excluded: a larger side of 800 stops at 300.
  for (int r = 100; r < limit; r += 100) out << r;
  return out;
}

void MultipleRings::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor::fromRgba(0x62FFFFFFu), 1));
  p.setBrush(Qt::NoBrush);
  const QPointF centre(width() / 2.0, height() / 2.0);
  for (int r : radii(size())) p.drawEllipse(centre, r, r);
}
