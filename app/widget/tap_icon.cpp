/*
 * Draws one icon inside a fixed tap area and leaves press and click handling to QAbstractButton.
 * The setters store a value and ask for a repaint, and paintEvent works out the whole picture from
 * those fields each time, the optional box first and the icon over it.
 */
#include "widget/tap_icon.h"

#include "widget/icons.h"

#include <QPainter>

TapIcon::TapIcon(const QString& iconName, QSize iconSize, QWidget* parent)
    : TapIcon(iconName, iconSize, iconSize, parent) {}

TapIcon::TapIcon(const QString& iconName, QSize iconSize, QSize tapArea, QWidget* parent)
    : QAbstractButton(parent), _iconName(iconName), _iconSize(iconSize), _tapArea(tapArea) {
  setObjectName(iconName);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(tapArea);
}

void TapIcon::setIconName(const QString& name) {
  if (name == _iconName) return;
  _iconName = name;
  // The object name follows the icon, so a lookup by object name has to use the current icon's
  // name.
  setObjectName(name);
  update();
}

void TapIcon::setIconOpacity(qreal opacity) {
  _opacity = opacity;
  update();
}

void TapIcon::setIconAlignment(Qt::Alignment alignment) {
  _alignment = alignment;
  update();
}

void TapIcon::setBox(const QColor& color, qreal radius) {
  _boxColor = color;
  _boxRadius = radius;
  update();
}

void TapIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setOpacity(_opacity);
  if (_boxColor.isValid()) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(_boxColor, 1));
    p.setBrush(isDown() ? QColor(0, 0, 0, 97) : QColor(Qt::transparent));
    // The half-pixel inset puts the 1 px pen on pixel centres, so the border is not cut off at the
    // widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _boxRadius, _boxRadius);
  }
  const QPixmap pm = icons::pixmap(_iconName, _iconSize, {}, devicePixelRatioF());
  const QSizeF logical = pm.deviceIndependentSize();
  // Centred unless an edge flag overrides an axis: a 24 px icon in a 48 px wide area gets x = 12,
  // or x = 24 with AlignRight.
  qreal x = (width() - logical.width()) / 2, y = (height() - logical.height()) / 2;
  if (_alignment & Qt::AlignLeft) x = 0;
  if (_alignment & Qt::AlignRight) x = width() - logical.width();
  if (_alignment & Qt::AlignTop) y = 0;
  if (_alignment & Qt::AlignBottom) y = height() - logical.height();
  p.drawPixmap(QPointF(x, y), pm);
}
