#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

// The box every dialog is drawn in: 500 wide, rounded corners, no shadow. The height follows the
// content.
class DialogBox : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 500;
  static constexpr int kRadius = 10;

  explicit DialogBox(const QColor& fill, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

  // A plain-text label (text from outside is never read as markup) of `pixelSize` and `weight`
  // in the dialog's text colour, word-wrapped.
  QLabel* makeLabel(const QString& objectName, const QString& text, int pixelSize,
                    int weight = 400);

 private:
  QColor _fill;
};
