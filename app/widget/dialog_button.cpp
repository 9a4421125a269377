/*
 * Paints a push button by hand in one of three looks and leaves clicks and the pressed state to
 * QAbstractButton. Every paint picks its colours from the kind and isDown(), so no look is stored.
 * The focus handlers record whether focus came by keyboard, and paintEvent adds a ring only then.
 */
#include "widget/dialog_button.h"

#include "widget/theme.h"

#include <QFocusEvent>
#include <QPainter>

DialogButton::DialogButton(Kind kind, const QString& text, QSize size, QWidget* parent)
    : QAbstractButton(parent), _kind(kind), _size(size) {
  setText(text);
  setFixedSize(size);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  QFont f = font();
  f.setPixelSize(12);
  setFont(f);
}

QSize DialogButton::sizeHint() const {
  return _size;
}

void DialogButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool down = isDown();
  QColor fill, border, text;
  switch (_kind) {
    case Kind::Positive:
      fill = down ? theme::kPositiveFillPressed : theme::kPositiveFill;
      border = fill;
      text = Qt::white;
      break;
    case Kind::Negative:
      fill = down ? theme::kNegativeFillPressed : theme::kNegativeFill;
      border = theme::kNegativeBorder;
      text = theme::kDialogText;
      break;
    case Kind::Outlined:
      fill = down ? QColor(0, 0, 0, 30) : QColor(Qt::transparent);
      border = theme::kNegativeBorder;
      text = theme::kDialogText;
      break;
  }
  // A 1 px pen straddles its path, so the half-pixel inset keeps the border on whole pixels: a 100
  // px wide button gets a path from 0.5 to 99.5, stroked from 0 to 100.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(border, 1));
  p.setBrush(fill);
  p.drawRoundedRect(box, 4, 4);
  if (_keyboardFocus) {
    // Only a keyboard user needs to see where the focus is.
    p.setPen(QPen(theme::kSpinner, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
  }
  p.setPen(text);
  p.setFont(font());
  // Leaves 4 px free on either side of the centred label.
  const QString label = fontMetrics().elidedText(this->text(), Qt::ElideRight, width() - 8);
  p.drawText(rect(), Qt::AlignCenter, label);
}

void DialogButton::focusInEvent(QFocusEvent* event) {
  _keyboardFocus =
      event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  QAbstractButton::focusInEvent(event);
}

void DialogButton::focusOutEvent(QFocusEvent* event) {
  _keyboardFocus = false;
  QAbstractButton::focusOutEvent(event);
}
