#pragma once

#include <QAbstractButton>

#include <functional>

// The connect control of a found telescope: the label (14 px) and a right arrow (15 × 15, 3 px
// after it) in a box with a 1.5 px accent border and 5 px corners, padded 14, 6, 10, 6. While a
// pointer is pressed on it the box is filled black at 38 %.
class ConnectButton : public QAbstractButton {
  Q_OBJECT
 public:
  ConnectButton(const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);

  bool isPressed() const { return isDown(); }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};
