#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

// A screen's backdrop: the SVG icon `iconName` scaled to cover `size` (centred, the overflow cut
// off), drawn at `opacity` over `fill`. The screens behind it repaint often (the radar turns),
// so each kind of backdrop (name, fill, opacity) keeps the last size it was drawn at.
QPixmap coverBackdrop(const QString& iconName, QSize size, qreal devicePixelRatio,
                      const QColor& fill, qreal opacity = 1);
