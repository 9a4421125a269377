#pragma once

#include <QAbstractButton>

// An icon that can be tapped: drawn at `iconSize`, centred in a tap area that may be larger.
// Emits clicked() (QAbstractButton) on a tap.
class TapIcon : public QAbstractButton {
  Q_OBJECT
 public:
  TapIcon(const QString& iconName, QSize iconSize, QWidget* parent = nullptr);
  TapIcon(const QString& iconName, QSize iconSize, QSize tapArea, QWidget* parent = nullptr);

  const QString& iconName() const { return _iconName; }
  void setIconName(const QString& name);
  // Opacity the icon is drawn with (1 = opaque).
  void setIconOpacity(qreal opacity);
  // Where the icon sits in the tap area (centred by default).
  void setIconAlignment(Qt::Alignment alignment);
  // Draws a box with a 1 px border of `color` and `radius` corners around the whole tap area.
  void setBox(const QColor& color, qreal radius);

  QSize sizeHint() const override { return _tapArea; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _iconName;
  QSize _iconSize;
  QSize _tapArea;
  qreal _opacity = 1;
  Qt::Alignment _alignment = Qt::AlignCenter;
  QColor _boxColor;
  qreal _boxRadius = 0;
};
