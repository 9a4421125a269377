/*
 * Draws one menu entry and runs its callback on a click or a key. The current text and background
 * colours are the state paintEvent() draws from: enter, leave and press change them through
 * setLook(), which asks for a repaint. A press only arms the entry; the release decides whether it
 * was a tap. The keyboard path calls the same callback without touching the colours.
 */
#include "widget/overlay_menu_item.h"

#include "widget/accessible_role.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

OverlayMenuItem::OverlayMenuItem(const QString& text, std::function<void()> onTap,
                                 const Style& style, QWidget* parent)
    : QWidget(parent), _text(text), _onTap(std::move(onTap)), _style(style) {
  setFixedSize(_style.width, _style.height);
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
  // Reached with the Tab key only; a click does not move the focus here.
  setFocusPolicy(Qt::TabFocus);
  accessibility::setRole(this, QAccessible::MenuItem);
  // Screen readers read the name without the zero-width spaces that only help the layout.
  setAccessibleName(QString(text).remove(QChar(0x200B)));
  QFont f = font();
  f.setPixelSize(_style.fontSize);
  setFont(f);
  setLook(_style.textColor, _style.background);
}

// Stores the colours and schedules a repaint. The release handler sets the two fields directly
// because it must not cause one.
void OverlayMenuItem::setLook(const QColor& text, const QColor& background) {
  _currentText = text;
  _currentBackground = background;
  update();
}

void OverlayMenuItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (_currentBackground.alpha() > 0) {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), _style.radius, _style.radius);
    p.fillPath(path, _currentBackground);
  }
  // The focus ring is a 1 px line. Insetting it by half a pixel centres the line within the
  // outermost pixels, so a 320 x 25 entry gets a ring from 0.5 to 319.5 across and none of it is
  // cut off.
  if (hasFocus()) {
    p.setPen(QPen(_style.hoverBackground, 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _style.radius, _style.radius);
  }
  p.setPen(_currentText);
  const QRect textRect = rect().adjusted(_style.innerHorizontal, 0, -_style.innerHorizontal, 0);
  // With the default style the text has 320 - 2 * 8 = 304 px before it is cut.
  const QString shown = fontMetrics().elidedText(_text, Qt::ElideRight, textRect.width());
  p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

void OverlayMenuItem::enterEvent(QEnterEvent*) {
  setLook(_style.hoverTextColor, _style.hoverBackground);
}

void OverlayMenuItem::leaveEvent(QEvent*) {
  // Drops the press, so a release that comes after the mouse has left is no tap.
  _pressed = false;
  setLook(_style.textColor, _style.background);
}

void OverlayMenuItem::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  _pressed = true;
  setLook(_style.pressedTextColor, _style.pressedBackground);
}

void OverlayMenuItem::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // A tap needs both its press and its release on the entry. While the button is down the mouse
  // stays grabbed, so a release outside arrives here too: in a 320 px wide entry x = 319 counts
  // and x = 320 does not.
  const bool tap = _pressed && rect().contains(event->position().toPoint());
  _pressed = false;
  // The colours go back without a redraw: the pressed look stays until the next one.
  _currentText = _style.textColor;
  _currentBackground = _style.background;
  // Runs last, so the callback finds the entry already back in its resting state.
  if (tap && _onTap) _onTap();
}

// Without a callback these keys go to the base class like any other, which leaves them to the
// parent.
void OverlayMenuItem::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
       event->key() == Qt::Key_Space) &&
      _onTap) {
    _onTap();
    return;
  }
  QWidget::keyPressEvent(event);
}
