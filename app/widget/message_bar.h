#pragma once

#include <QColor>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>

class QLabel;

// A short message floating over the window for a while: the body of the snack bar (bottom,
// light) and of the error notification (top, red). Showing a message replaces the one shown.
// It never takes pointer input, so the page below stays usable.
class MessageBar : public QWidget {
  Q_OBJECT
 public:
  enum class Edge { Top, Bottom };
  struct Look {
    Edge edge = Edge::Bottom;
    QColor fill;
    QColor text;
    QString iconName;     // drawn left of the text when set
    QString iconMeaning;  // the icon's accessible name
  };

  MessageBar(QWidget* window, const Look& look);

  // Hides the current message, then shows `text` for `duration`.
  void showMessage(const QString& text, std::chrono::milliseconds duration);
  void hideCurrent();
  bool isShowing() const { return isVisible(); }
  // The text shown, or an empty text when nothing is shown.
  QString currentText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();

  Look _look;
  QLabel* _icon = nullptr;
  QLabel* _label;
  QTimer _timer;
};
