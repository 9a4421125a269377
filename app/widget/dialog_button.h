#pragma once

#include <QAbstractButton>

// The buttons of the dialogs: emphasised (dark fill, white text), plain (light grey, dark text,
// grey border) or outlined (clear fill, grey border). Each looks darker while pressed, from
// pointer down until pointer up or cancel. Label 12 px, centred.
class DialogButton : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Kind { Positive, Negative, Outlined };

  DialogButton(Kind kind, const QString& text, QSize size, QWidget* parent = nullptr);

  Kind kind() const { return _kind; }
  // The pressed look is drawn (pointer down, not yet up or cancelled).
  bool isPressed() const { return isDown(); }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  Kind _kind;
  QSize _size;
  bool _keyboardFocus = false;
};
