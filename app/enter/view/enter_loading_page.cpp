/*
 * Draws the waiting screen and turns the controller's three signals into navigation: home is
 * pushed above this page, while a closed channel or a failed join pops it. One endless animation
 * drives the repaints, and paintEvent reads its current value as the angle of the arc. The label
 * is a child widget placed in resizeEvent, the ring is painted, and both take their position from
 * markTop so that they stay together.
 */
#include "enter/view/enter_loading_page.h"

#include "enter/enter_loading_controller.h"
#include "enter/view/enter_backdrop.h"
#include "shell/app_routes.h"
#include "shell/navigator.h"
#include "util/timings.h"
#include "widget/error_notification.h"
#include "widget/theme.h"

#include <QLabel>
#include <QPainter>

namespace {
constexpr int kMark = 48;
constexpr int kEnterLoadingPageGap = 20;
}  // namespace

QString EnterLoadingPage::joinFailureText() {
  return QStringLiteral(
      "Failed to connect to the device. Please check the device status and try again.");
}

EnterLoadingPage::EnterLoadingPage(QWidget* parent)
    : QWidget(parent), _controller(new EnterLoadingController(this)) {
  setObjectName(QStringLiteral("EnterLoadingPage"));
  _text = new QLabel(QStringLiteral("Connecting..."), this);
  _text->setObjectName(QStringLiteral("ConnectingText"));
  _text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  QFont f = _text->font();
  f.setPixelSize(20);
  f.setBold(true);
  _text->setFont(f);
  QPalette pal = _text->palette();
  pal.setColor(QPalette::WindowText, Qt::white);
  _text->setPalette(pal);

  _turn.setStartValue(0.0);
  _turn.setEndValue(1.0);
  _turn.setDuration(static_cast<int>(Timings::current().spinnerPeriod.count()));
  _turn.setLoopCount(-1);
  connect(&_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  _turn.start();

  connect(_controller, &EnterLoadingController::homeRequested, this, [this] {
    if (Navigator* nav = Navigator::of(this)) nav->push(routes::home);
  });
  connect(_controller, &EnterLoadingController::closeRequested, this, &EnterLoadingPage::close);
  connect(_controller, &EnterLoadingController::joinFailed, this, [this] {
    ErrorNotification::show(this, joinFailureText());
    Q_EMIT joinRefused();
    close();
  });
  // Started last, so that a signal sent during start() already finds its connections.
  _controller->start();
}

EnterLoadingPage::~EnterLoadingPage() = default;

QString EnterLoadingPage::text() const {
  return _text->text();
}

void EnterLoadingPage::close() {
  // Only while it is the top route: the page never pops a route above itself.
  Navigator* nav = Navigator::of(this);
  if (nav && nav->currentWidget() == this) nav->pop();
}

// Centres mark, gap and label as one block. With a height of 600 and a label 28 high the block is
// 96, so the mark starts at 252 and the label at 320.
int EnterLoadingPage::markTop() const {
  return (height() - (kMark + kEnterLoadingPageGap + _text->sizeHint().height())) / 2;
}

void EnterLoadingPage::resizeEvent(QResizeEvent*) {
  _text->setGeometry(0, markTop() + kMark + kEnterLoadingPageGap, width(),
                     _text->sizeHint().height());
}

void EnterLoadingPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintEnterBackdrop(p, rect(), devicePixelRatioF());
  p.setRenderHint(QPainter::Antialiasing);
  const int top = markTop();

  // The loading mark: a faint ring with a bright arc turning on it.
  const QRectF ring((width() - kMark) / 2.0, top, kMark, kMark);
  QPen faint(QColor(255, 255, 255, 50), 4);
  p.setPen(faint);
  p.drawEllipse(ring);
  QPen arc(theme::kAccent, 4);
  arc.setCapStyle(Qt::RoundCap);
  p.setPen(arc);
  // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The 90 *
  // 16 puts the start at the top, and the minus sign makes it run clockwise: a turn of 0.25 gives
  // 0, which is three o'clock.
  const int start = static_cast<int>(-360.0 * _turn.currentValue().toReal() * 16) + 90 * 16;
  p.drawArc(ring, start, -100 * 16);
}
