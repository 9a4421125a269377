#pragma once

#include <QLineEdit>

class QAction;

// The one-line text field of the input dialog: a plain mid-grey rectangle in every state, a clear
// button (a small dark grey cross) at the end while there is text, bullets instead of characters
// in password mode. It takes the keyboard focus when shown.
class UnifiedTextField : public QLineEdit {
  Q_OBJECT
 public:
  explicit UnifiedTextField(bool password = false, QWidget* parent = nullptr);

  bool isPassword() const { return echoMode() == QLineEdit::Password; }
  // Whether the field holds text, and so shows its clear button.
  bool hasText() const { return _hasText; }
  QAction* clearAction() const { return _clear; }
  // The drawn clear button (the tool button Qt makes for the action).
  QWidget* clearButton() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void setHasText(bool hasText);

  QAction* _clear;
  bool _hasText = false;
};
