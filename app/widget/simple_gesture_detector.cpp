#include "widget/simple_gesture_detector.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QVBoxLayout>

#include <utility>

namespace {
// How far apart two clicks may be and still make a double click.
constexpr int kDoubleTapSlop = 100;
}  // namespace

SimpleGestureDetector::SimpleGestureDetector(QWidget* child, std::function<void()> onTap,
                                             std::function<void()> onDoubleTap, QWidget* parent)
    : QWidget(parent),
      _child(child),
      _onTap(std::move(onTap)),
      _onDoubleTap(std::move(onDoubleTap)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (_child) layout->addWidget(_child);
  _pending.setSingleShot(true);
  connect(&_pending, &QTimer::timeout, this, [this] {
    if (_onTap) _onTap();
  });
}

void SimpleGestureDetector::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  _pressed = true;
  _swallowRelease = false;
  event->accept();
}

void SimpleGestureDetector::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  event->accept();
  const bool wasPressed = std::exchange(_pressed, false);
  if (std::exchange(_swallowRelease, false) || !wasPressed) return;
  if (!rect().contains(event->position().toPoint())) return;  // dragged off: no tap
  const QPoint at = event->position().toPoint();
  if (_pending.isActive()) {
    if ((at - _firstAt).manhattanLength() <= kDoubleTapSlop) {
      fireDoubleTap();
      return;
    }
    // Too far from the first click for a double click: that one was a tap.
    _pending.stop();
    if (_onTap) _onTap();
  }
  _firstAt = at;
  _pending.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

void SimpleGestureDetector::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  event->accept();
  if (!_pending.isActive()) {
    // The first click of this pair was not ours (it landed on a child that kept it): a press.
    _pressed = true;
    return;
  }
  _swallowRelease = true;
  _pressed = false;
  fireDoubleTap();
}

void SimpleGestureDetector::fireDoubleTap() {
  _pending.stop();
  if (_onDoubleTap) _onDoubleTap();
}
