#include "widget/icons.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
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
  if (!exists(name) || size.isEmpty()) return {};
  QSvgRenderer renderer(path(name));
  if (!renderer.isValid()) return {};
  const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : qGuiApp->devicePixelRatio();
  QSizeF drawn = renderer.defaultSize();
  if (drawn.isEmpty()) drawn = size;
  drawn.scale(size, Qt::KeepAspectRatio);
  QPixmap pm((drawn * dpr).toSize());
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  renderer.render(&p, QRectF(QPointF(0, 0), drawn));
  if (tint.isValid()) {
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(QPointF(0, 0), drawn), tint);
  }
  return pm;
}

}  // namespace icons
