/*
 * Finds SVG icons in the resources by base name and turns them into scalable icons or tinted
 * pixmaps. pixmap() looks in the application-wide cache first and renders only on a miss, while
 * failures return a null pixmap and are not cached.
 */
#include "widget/icons.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace icons {

QString path(const QString& name) {
  return QStringLiteral(":/icons/") + name + QStringLiteral(".svg");
}

bool exists(const QString& name) {
  return QFile::exists(path(name));
}

QIcon load(const QString& name) {
  if (!exists(name)) return {};
  return QIcon(path(name));
}

QPixmap pixmap(const QString& name, QSize size, const QColor& tint, qreal devicePixelRatio) {
  if (size.isEmpty()) return {};
  const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : qGuiApp->devicePixelRatio();
  // Screens draw their icons on every paint: each name, size, tint and ratio is rendered once
  // and then taken from the application's pixmap cache.
  const QString key =
      QStringLiteral("telvane-icon:%1:%2x%3:%4:%5")
          .arg(name)
          .arg(size.width())
          .arg(size.height())
          .arg(tint.isValid() ? QString::number(tint.rgba(), 16) : QStringLiteral("none"))
          .arg(dpr);
  QPixmap cached;
  if (QPixmapCache::find(key, &cached)) return cached;
  if (!exists(name)) return {};
  QSvgRenderer renderer(path(name));
  if (!renderer.isValid()) return {};
  QSizeF drawn = renderer.defaultSize();
  if (drawn.isEmpty()) drawn = size;
  // Fits the drawing inside the size: a 48 x 24 drawing asked for at 24 x 24 becomes 24 x 12,
  // rendered as 48 x 24 pixels at a ratio of 2.
  drawn.scale(size, Qt::KeepAspectRatio);
  QPixmap pm((drawn * dpr).toSize());
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  renderer.render(&p, QRectF(QPointF(0, 0), drawn));
  if (tint.isValid()) {
    // SourceIn replaces the colour but keeps the alpha already drawn, so smooth edges stay smooth.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(QPointF(0, 0), drawn), tint);
  }
  // The painter must let go of the pixmap before it is cached and returned.
  p.end();
  QPixmapCache::insert(key, pm);
  return pm;
}

}  // namespace icons
