#pragma once

#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <functional>

// Gives a child view (a grid tile, a list row) a tap and a double tap. A tap is reported only
// once the double-click interval has passed without a second click; a double click reports the
// double tap alone. So each click sequence gives either one tap or one double tap.
// Clicks of the primary button only; a child that handles clicks itself keeps them.
class SimpleGestureDetector : public QWidget {
  Q_OBJECT
 public:
  SimpleGestureDetector(QWidget* child, std::function<void()> onTap,
                        std::function<void()> onDoubleTap, QWidget* parent = nullptr);

  QWidget* child() const { return _child; }
  // A tap is waiting for the double-click interval to pass.
  bool isTapPending() const { return _pending.isActive(); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void fireDoubleTap();

  QWidget* _child;
  std::function<void()> _onTap;
  std::function<void()> _onDoubleTap;
  QTimer _pending;  // runs from a first click until a tap is certain
  QPoint _firstAt;
  bool _pressed = false;
  bool _swallowRelease = false;  // the release that ends a double click
};
