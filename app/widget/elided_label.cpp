/*
 * Keeps the full text apart from the text QLabel shows and cuts it anew on each resize or new
 * text.
 */
#include "widget/elided_label.h"

ElidedLabel::ElidedLabel(QWidget* parent, Qt::TextElideMode mode) : QLabel(parent), _mode(mode) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setFullText(const QString& text) {
  _full = text;
  elide();
  updateGeometry();
}

QSize ElidedLabel::minimumSizeHint() const {
  // Lets a layout shrink the label to about three ellipses instead of the full text's width.
  return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3,
               QLabel::minimumSizeHint().height());
}

QSize ElidedLabel::sizeHint() const {
  const QMargins m = contentsMargins();
  // Measured on the full text, so a cut label can grow back when room returns.
  return QSize(fontMetrics().horizontalAdvance(_full) + m.left() + m.right() + 2,
               QLabel::sizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElidedLabel::elide() {
  const QString shown = fontMetrics().elidedText(_full, _mode, contentsRect().width());
  if (shown != text()) setText(shown);
  setToolTip(shown == _full ? QString() : _full);
}
