/*
 * Renders an SVG over a fill colour into a pixmap and reuses that pixmap while the size and pixel
 * ratio stay the same.
 */
#include "widget/backdrop.h"

#include "widget/icons.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

QPixmap coverBackdrop(const QString& iconName, QSize size, qreal devicePixelRatio,
                      const QColor& fill, qreal opacity) {
  // One entry per kind, not per size: a window being resized must not fill memory.
  static QHash<QString, QPixmap> lastDrawn;
  // A new key gets a null pixmap here, which fails the check below and leads to a first draw. The
  // reference lets the final assignment update the table.
  QPixmap& cached = lastDrawn[iconName + QLatin1Char('|') + fill.name(QColor::HexArgb) +
                              QLatin1Char('|') + QString::number(opacity)];
  if (!cached.isNull() && cached.deviceIndependentSize().toSize() == size &&
      qFuzzyCompare(cached.devicePixelRatio(), devicePixelRatio))
    return cached;
  QPixmap pm(size * devicePixelRatio);
  pm.setDevicePixelRatio(devicePixelRatio);
  pm.fill(fill);
  QSvgRenderer svg(icons::path(iconName));
  if (svg.isValid() && !size.isEmpty()) {
    QPainter p(&pm);
    const QSizeF natural = svg.defaultSize().isEmpty() ? QSizeF(16, 9) : QSizeF(svg.defaultSize());
    // A 16:9 picture in a 1000 x 1000 area scales to about 1778 x 1000 and starts at x = -389, so
    // both sides are cut equally.
    const QSizeF cover = natural.scaled(QSizeF(size), Qt::KeepAspectRatioByExpanding);
    p.setOpacity(opacity);
    svg.render(&p, QRectF(QPointF((size.width() - cover.width()) / 2,
                                  (size.height() - cover.height()) / 2),
                          cover));
  }
  cached = pm;
  return cached;
}
