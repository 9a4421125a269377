#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

// The project's own SVG icons, compiled in as ":/icons/<name>.svg". Screens name them by base
// name ("close", "telvane_logo", "battery_3_4"), without folder or extension.
namespace icons {

// The resource path of an icon: ":/icons/<name>.svg".
QString path(const QString& name);
// Whether the icon exists in the resources.
bool exists(const QString& name);
// The icon, scalable. A null icon for an unknown name.
QIcon load(const QString& name);
// The icon drawn at `size` logical pixels for a screen of `devicePixelRatio`, keeping its aspect
// ratio inside `size`. With a valid `tint` every drawn pixel takes that colour (its alpha kept),
// so one line drawing serves on light and dark backgrounds. A null pixmap for an unknown name.
// Rendered once per name, size, tint and ratio, then served from the pixmap cache.
QPixmap pixmap(const QString& name, QSize size, const QColor& tint = {},
               qreal devicePixelRatio = 0);

}  // namespace icons
