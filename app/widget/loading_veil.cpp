#include "widget/loading_veil.h"

#include "util/timings.h"
#include "widget/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace {
constexpr int kDots = 12;

// The square the spinner of `size` is drawn in, centred in `area`, with pixels to spare for
// antialiasing.
QRect spinnerArea(const QRect& area, int size) {
  QRect square(0, 0, size + 6, size + 6);
  square.moveCenter(area.center());
  return square;
}
}  // namespace

LoadingVeil::LoadingVeil(QWidget* parent) : QWidget(parent), _spinnerColor(theme::kSpinner) {
  setObjectName(QStringLiteral("LoadingVeil"));
  setAttribute(Qt::WA_NoMousePropagation);
  setMouseTracking(true);
  _turn.setStartValue(0.0);
  _turn.setEndValue(1.0);
  _turn.setLoopCount(-1);
  // A frame changes only the spinner: repainting the whole veil would repaint everything under
  // it (a list of thousands of rows, say) at the animation's rate.
  connect(&_turn, &QVariantAnimation::valueChanged, this,
          [this] { update(spinnerArea(rect(), _spinnerSize)); });
  hide();
  if (parent) {
    parent->installEventFilter(this);
    setGeometry(parent->rect());
  }
}

void LoadingVeil::start() {
  if (parentWidget()) setGeometry(parentWidget()->rect());
  if (isHidden()) {
    // Above the page's content; the overlay host puts its own layers back above it on Show.
    raise();
    show();
  }
  _turn.setDuration(static_cast<int>(Timings::current().spinnerPeriod.count()));
  // The spinner turns only while it can be seen (showEvent starts it when the page shows).
  if (isVisible() && _turn.state() != QAbstractAnimation::Running) _turn.start();
}

void LoadingVeil::stop() {
  hide();
}

void LoadingVeil::setSpinnerColor(const QColor& color) {
  _spinnerColor = color;
  update();
}

void LoadingVeil::setSpinnerSize(int size) {
  _spinnerSize = size;
  update();
}

qreal LoadingVeil::phase() const {
  return _turn.currentValue().toReal();
}

void LoadingVeil::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), theme::kVeil);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(_spinnerColor);
  // Twelve dots on a circle; each swells and fades in turn, so the swelling goes round once
  // per period.
  const QPointF centre = QRectF(rect()).center();
  const qreal radius = _spinnerSize / 2.0;
  const qreal dot = _spinnerSize * 0.15;
  const qreal t = phase();
  for (int i = 0; i < kDots; ++i) {
    const qreal angle = 2 * M_PI * i / kDots - M_PI / 2;
    qreal f = std::fmod(t - static_cast<qreal>(i) / kDots + 1.0, 1.0);
    const qreal scale = f < 0.4 ? 1.0 - f / 0.4 : (f > 0.8 ? (f - 0.8) / 0.2 : 0.0);
    const QPointF c = centre + QPointF(std::cos(angle), std::sin(angle)) * (radius - dot / 2);
    const qreal r = dot / 2 * (0.25 + 0.75 * scale);
    p.drawEllipse(c, r, r);
  }
}

void LoadingVeil::mousePressEvent(QMouseEvent* event) {
  event->accept();
}
void LoadingVeil::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
}
void LoadingVeil::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
}
void LoadingVeil::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
}
void LoadingVeil::wheelEvent(QWheelEvent* event) {
  event->accept();
}

void LoadingVeil::showEvent(QShowEvent* event) {
  if (_turn.state() != QAbstractAnimation::Running) _turn.start();
  QWidget::showEvent(event);
}

void LoadingVeil::hideEvent(QHideEvent* event) {
  _turn.stop();
  QWidget::hideEvent(event);
}

bool LoadingVeil::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize)
    setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}
