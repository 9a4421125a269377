#pragma once

#include <QWidget>

#include <functional>

class LoadingVeil;
class QLabel;

// The screens that show one telescope to tap: a centred column of the telescope image (80 × 80),
// a title (25 px, 100 px below) and "tap into device" (16 px, 20 px below), over the backdrop.
// A tap anywhere (outside its own controls) calls `onTap`; while `setBusy(true)` a white veil
// with a spinner covers it and takes the taps. The on-telescope-network screen and the USB
// screen are this view with different titles and corner controls.
class DeviceColumnView : public QWidget {
  Q_OBJECT
 public:
  DeviceColumnView(const QString& objectName, std::function<void()> onTap,
                   QWidget* parent = nullptr);

  void setTitle(const QString& title);
  QString title() const;
  QString hint() const;
  void setBusy(bool busy);
  bool isBusy() const;
  // A control kept `edge` px from the bottom right corner.
  void setCornerWidget(QWidget* widget, int edge);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _corner = nullptr;
  int _cornerEdge = 0;
  std::function<void()> _onTap;
  QLabel* _title;
  QLabel* _hint;
  LoadingVeil* _veil;
  bool _pressed = false;
};
