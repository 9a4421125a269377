#pragma once

#include <QVariantAnimation>
#include <QWidget>

class EnterLoadingController;
class QLabel;

// Shown while the PC joins a telescope's Wi-Fi and the command channel opens: the backdrop, a
// turning loading mark and "Connecting...". No controls: it shows the home shell above itself
// when the channel opens, and closes itself (back to the enter page) when the join or the channel
// fails, with an error notification for a failed join.
class EnterLoadingPage : public QWidget {
  Q_OBJECT
 public:
  explicit EnterLoadingPage(QWidget* parent = nullptr);
  ~EnterLoadingPage() override;

  EnterLoadingController* controller() const { return _controller; }
  QString text() const;

  static QString joinFailureText();

 Q_SIGNALS:
  // The telescope's network refused the join (the error is shown; the page closes right after).
  void joinRefused();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void close();
  int markTop() const;

  EnterLoadingController* _controller;
  QLabel* _text;
  QVariantAnimation _turn;
};
