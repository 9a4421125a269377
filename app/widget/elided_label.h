#pragma once

#include <QLabel>

// One line of plain text that never asks for more width than it gets: when the text does not fit
// it is cut with an ellipsis (in the middle by default, so a file name keeps its extension and a
// "3.1 MB / 7.4 MB" tail stays readable). The full text is the tooltip while it is cut.
class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ElidedLabel(QWidget* parent = nullptr, Qt::TextElideMode mode = Qt::ElideMiddle);

  void setFullText(const QString& text);
  QString fullText() const { return _full; }
  bool isElided() const { return text() != _full; }

  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void elide();

  QString _full;
  Qt::TextElideMode _mode;
};
