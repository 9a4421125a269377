#pragma once

#include <QtGlobal>

class QPainter;
class QRect;

// The backdrop of every enter screen: "background_1" scaled to cover, at 60 % opacity, over the
// window's dark background.
void paintEnterBackdrop(QPainter& painter, const QRect& area, qreal devicePixelRatio);
