/*
 * Assembles a dialog from the builder's settings: title, prompt, text field and buttons. The
 * callbacks capture the dialog they belong to, so one builder can build several independent
 * dialogs.
 */
#include "widget/input_dialog_builder.h"

#include "widget/unified_text_field.h"

#include <QVBoxLayout>

InputDialog::InputDialog() : ButtonDialog(QStringLiteral("InputDialog")) {}

InputDialogBuilder& InputDialogBuilder::password(bool password) {
  _password = password;
  return *this;
}

InputDialog* InputDialogBuilder::build() const {
  auto* dialog = new InputDialog;
  if (_title) ButtonDialogParts::addTitle(dialog, *_title);
  // The prompt only when it says something.
  if (_content && !_content->isEmpty()) ButtonDialogParts::addContent(dialog, *_content);
  dialog->_field = new UnifiedTextField(_password, dialog);
  dialog->_field->setFixedHeight(40);
  // The field is named by what it asks for: the title, else the prompt.
  dialog->_field->setAccessibleName(_title && !_title->isEmpty() ? *_title
                                                                 : _content.value_or(QString()));
  ButtonDialogParts::column(dialog)->addWidget(dialog->_field);
  std::function<void()> positive, negative;
  if (_onPositiveClick) {
    // The text is read at the moment of the click. Trimming serves only the test: " a " is handed
    // over with its blanks, while three blanks alone do nothing and leave the dialog as it is.
    positive = [dialog, cb = _onPositiveClick] {
      const QString text = dialog->_field->text();
      if (text.trimmed().isEmpty()) return;
      cb(dialog, text);
    };
  }
  // Without a callback the function stays empty and is passed on as such.
  if (_onNegativeClick) negative = [dialog, cb = _onNegativeClick] { cb(dialog); };
  ButtonDialogParts::addButtons(dialog, buttonSize(), _positiveBtnText.value_or(QString()),
                                std::move(positive), _negativeBtnText, std::move(negative),
                                /*logClicks=*/false);
  return dialog;
}
