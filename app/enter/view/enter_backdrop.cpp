#include "enter/view/enter_backdrop.h"

#include "widget/icons.h"
#include "widget/theme.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace {
// The screens repaint often (the radar turns): the backdrop is drawn once per size.
QPixmap backdrop(QSize size, qreal dpr) {
  static QPixmap cached;
  if (!cached.isNull() && cached.deviceIndependentSize().toSize() == size &&
      qFuzzyCompare(cached.devicePixelRatio(), dpr))
    return cached;
  QPixmap pm(size * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(theme::kBackground);
  QSvgRenderer svg(icons::path(QStringLiteral("background_1")));
  if (svg.isValid()) {
    QPainter p(&pm);
    const QSizeF natural = svg.defaultSize().isEmpty() ? QSizeF(16, 9) : QSizeF(svg.defaultSize());
    // Cover: scaled until both sides are filled, centred, the overflow cut off.
    const QSizeF cover = natural.scaled(QSizeF(size), Qt::KeepAspectRatioByExpanding);
    p.setOpacity(0.6);
    svg.render(&p, QRectF(QPointF((size.width() - cover.width()) / 2,
                                  (size.height() - cover.height()) / 2),
                          cover));
  }
  cached = pm;
  return cached;
}
}  // namespace

void paintEnterBackdrop(QPainter& p, const QRect& area, qreal devicePixelRatio) {
  if (area.isEmpty()) return;
  p.drawPixmap(area.topLeft(), backdrop(area.size(), devicePixelRatio));
}
