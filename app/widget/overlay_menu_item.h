#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

// One drawn entry of the context menu: one line of text (14 px, cut with an ellipsis), near-black
// on a clear fill; grey fill with white text while hovered or pressed. The pressed look stays
// until the mouse leaves (or the entry is drawn anew). A tap calls the callback.
class OverlayMenuItem : public QWidget {
  Q_OBJECT
 public:
  struct Style {
    QColor textColor = QColor(0x1c, 0x1c, 0x1c);
    QColor hoverTextColor = Qt::white;
    QColor pressedTextColor = Qt::white;
    QColor background = Qt::transparent;
    QColor pressedBackground = QColor(0x80, 0x80, 0x80);
    QColor hoverBackground = QColor(0x80, 0x80, 0x80);
    int height = 25;
    int width = 320;
    int innerHorizontal = 8;
    int outerVertical = 6;
    qreal radius = 3;
    int fontSize = 14;
  };

  OverlayMenuItem(const QString& text, std::function<void()> onTap, const Style& style,
                  QWidget* parent = nullptr);

  const QString& text() const { return _text; }
  QColor currentTextColor() const { return _currentText; }
  QColor currentBackground() const { return _currentBackground; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void setLook(const QColor& text, const QColor& background);

  QString _text;
  std::function<void()> _onTap;
  Style _style;
  QColor _currentText;
  QColor _currentBackground;
  bool _pressed = false;
};
