/*
 * Stacks a header bar over a browser that takes the remaining height, passes keyboard focus on to
 * the inner content, and paints a background picture that covers the whole frame.
 */
#include "media/view/media_home_frame.h"

#include "widget/icons.h"

#include <QPainter>
#include <QVBoxLayout>

MediaTabPage::MediaTabPage(QWidget* parent) : QWidget(parent) {
  new QVBoxLayout(this);
  layout()->setContentsMargins(0, 0, 0, 0);
}

void MediaTabPage::setContent(QWidget* content) {
  layout()->addWidget(content);
  setFocusProxy(content);
}

MediaHomeFrame::MediaHomeFrame(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _bar = new MediaHomeBar(this);
  column->addWidget(_bar);
}

void MediaHomeFrame::setBrowser(QWidget* browser, QWidget* focus) {
  static_cast<QVBoxLayout*>(layout())->addWidget(browser, 1);
  setFocusProxy(focus);
}

void MediaHomeFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  const QPixmap bg = icons::pixmap(QStringLiteral("background"), size(), {}, devicePixelRatioF());
  if (bg.isNull()) return;
  // Cover: fill the frame, cropping what does not fit.
  const QSizeF s =
      bg.deviceIndependentSize().scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
  // The offset centres what overflows: in an 800 × 600 frame a 1600 × 900 picture becomes about
  // 1067 × 600 and starts at x = -133, so both sides lose the same amount.
  p.drawPixmap(QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s), bg,
               QRectF(QPointF(0, 0), bg.size()));
}
