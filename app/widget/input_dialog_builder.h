#pragma once

#include "widget/button_dialog.h"

class UnifiedTextField;

// Text that the input dialog's positive button hands over, exactly as typed.
using InputDialogCallback = std::function<void(QWidget* dialogContext, const QString& text)>;

// One text field under an optional prompt, in the question dialogs' box and button row (see
// ButtonDialog). The positive button (or Enter in the field) hands over the text as typed
// (blanks included) but does nothing while the text is empty or only blanks. Nothing is logged:
// the text may be a password. Built by InputDialogBuilder.
class InputDialog : public ButtonDialog {
  Q_OBJECT
 public:
  UnifiedTextField* textField() const { return _field; }

 private:
  friend class InputDialogBuilder;
  InputDialog();

  UnifiedTextField* _field = nullptr;
};

class InputDialogBuilder : public ButtonDialogBuilder<InputDialogBuilder, InputDialogCallback> {
 public:
  InputDialogBuilder& password(bool password);

  // A new dialog with an empty field; open it with DialogLayer::open.
  InputDialog* build() const;

 private:
  bool _password = false;
};
