#pragma once

#include <QWidget>

// Concentric circles centred on the widget, radii 100, 200, 300, ... while the radius is below
// half the larger side; 1 px white lines at 38 %. Takes no pointer input.
class MultipleRings : public QWidget {
  Q_OBJECT
 public:
  explicit MultipleRings(QWidget* parent = nullptr);

  // The radii drawn for a widget of `size`.
  static QList<int> radii(QSize size);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
