#include "media_browser/view/media_home_frame.h"

#include "home/view/home_bloc_provider_view.h"
#include "home/view/home_page.h"
#include "widget/icons.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

HomeBloc* homeBlocAbove(const QWidget* widget) {
  // The provider is found by walking up: the home page may still be in its constructor.
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (const auto* provider = qobject_cast<const HomeBlocProviderView*>(w))
      return provider->bloc();
  return nullptr;
}

MediaTabPage::MediaTabPage(QWidget* parent) : QWidget(parent) {
  new QVBoxLayout(this);
  layout()->setContentsMargins(0, 0, 0, 0);
}

void MediaTabPage::setContent(QWidget* content) {
  _built = true;
  layout()->addWidget(content);
  setFocusProxy(content);
}

bool MediaTabPage::event(QEvent* event) {
  // A new parent, a show or a polish: the page may just have arrived in a home page.
  const QEvent::Type t = event->type();
  if (!_built && (t == QEvent::ParentChange || t == QEvent::Show || t == QEvent::Polish))
    if (HomePage* home = HomePage::of(this)) buildIn(*home);
  return QWidget::event(event);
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
  p.drawPixmap(QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s), bg,
               QRectF(QPointF(0, 0), bg.size()));
}
