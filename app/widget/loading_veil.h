#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

// A white 12 % veil with a circle spinner over its parent, taking every pointer event while it
// shows (a busy command must not be started twice). Pages put one over themselves; the main
// window has one over everything but dialogs and messages.
class LoadingVeil : public QWidget {
  Q_OBJECT
 public:
  explicit LoadingVeil(QWidget* parent);

  // Shows the veil over the whole parent and starts the spinner (one turn per
  // Timings::spinnerPeriod).
  void start();
  void stop();
  // Started and not stopped, also while the page it covers is hidden (then it shows, turning,
  // when the page does).
  bool isActive() const { return !isHidden(); }

  void setSpinnerColor(const QColor& color);
  void setSpinnerSize(int size);
  int spinnerSize() const { return _spinnerSize; }
  // Where the spinner is in its turn, 0 to 1.
  qreal phase() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QColor _spinnerColor;
  int _spinnerSize = 60;
  QVariantAnimation _turn;
};
