#pragma once

#include "widget/confirm_dialog_builder.h"

class UnifiedTextField;

// Text that the input dialog's positive button hands over, exactly as typed.
using InputDialogCallback = std::function<void(QWidget* dialogContext, const QString& text)>;

// One text field under an optional prompt, in the confirmation dialog's box and button row. The
// positive button hands over the text as typed (blanks included) but does nothing while the
// text is empty or only blanks. Built by InputDialogBuilder.
class InputDialog : public DialogBox {
  Q_OBJECT
 public:
  QLabel* titleLabel() const { return _title; }
  QLabel* contentLabel() const { return _content; }
  UnifiedTextField* textField() const { return _field; }
  DialogButton* positiveButton() const { return _positive; }
  DialogButton* negativeButton() const { return _negative; }

 private:
  friend class InputDialogBuilder;
  InputDialog();

  QLabel* _title = nullptr;
  QLabel* _content = nullptr;
  UnifiedTextField* _field = nullptr;
  DialogButton* _positive = nullptr;
  DialogButton* _negative = nullptr;
};

class InputDialogBuilder {
 public:
  InputDialogBuilder& title(std::optional<QString> text);
  InputDialogBuilder& content(std::optional<QString> text);
  InputDialogBuilder& negativeBtnText(QString text);
  InputDialogBuilder& positiveBtnText(std::optional<QString> text);
  InputDialogBuilder& buttonHeight(qreal height);
  InputDialogBuilder& buttonWidth(qreal width);
  InputDialogBuilder& onPositiveClick(InputDialogCallback callback);
  InputDialogBuilder& onNegativeClick(DialogCallback callback);
  InputDialogBuilder& password(bool password);

  // A new dialog with an empty field; open it with DialogLayer::open.
  InputDialog* build() const;

 private:
  std::optional<QString> _title;
  std::optional<QString> _content;
  QString _negativeBtnText = QStringLiteral("Cancel");
  std::optional<QString> _positiveBtnText;
  qreal _buttonHeight = 30;
  qreal _buttonWidth = 80;
  InputDialogCallback _onPositiveClick;
  DialogCallback _onNegativeClick;
  bool _password = false;
};
