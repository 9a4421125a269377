#include "widget/dialog_box.h"

#include "widget/theme.h"

#include <QLabel>
#include <QPainter>

DialogBox::DialogBox(const QColor& fill, QWidget* parent)
    : QWidget(parent), _fill(theme::opaque(fill)) {
  setFixedWidth(kWidth);
  // Every dialog's children (labels, report lists, fields) inherit the box's light palette.
  setPalette(theme::dialogPalette(palette()));
}

void DialogBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(_fill);
  p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}

QLabel* DialogBox::makeLabel(const QString& objectName, const QString& text, int pixelSize,
                             int weight) {
  auto* label = new QLabel(this);
  label->setObjectName(objectName);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setWordWrap(true);
  // A long unbroken word (a file name) is cut at the box's edge rather than widening the box.
  label->setMinimumWidth(1);
  QFont f = label->font();
  f.setPixelSize(pixelSize);
  // The number is taken as a Qt font weight; ButtonDialog's title passes 600, which is demi-bold.
  f.setWeight(static_cast<QFont::Weight>(weight));
  label->setFont(f);
  return label;
}
