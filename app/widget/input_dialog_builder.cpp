#include "widget/input_dialog_builder.h"

#include "widget/dialog_button.h"
#include "widget/theme.h"
#include "widget/unified_text_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

InputDialog::InputDialog() : DialogBox(theme::kDialogBox) {
  setObjectName(QStringLiteral("InputDialog"));
}

InputDialogBuilder& InputDialogBuilder::title(std::optional<QString> text) {
  _title = std::move(text);
  return *this;
}
InputDialogBuilder& InputDialogBuilder::content(std::optional<QString> text) {
  _content = std::move(text);
  return *this;
}
InputDialogBuilder& InputDialogBuilder::negativeBtnText(QString text) {
  _negativeBtnText = std::move(text);
  return *this;
}
InputDialogBuilder& InputDialogBuilder::positiveBtnText(std::optional<QString> text) {
  _positiveBtnText = std::move(text);
  return *this;
}
InputDialogBuilder& InputDialogBuilder::buttonHeight(qreal height) {
  _buttonHeight = height;
  return *this;
}
InputDialogBuilder& InputDialogBuilder::buttonWidth(qreal width) {
  _buttonWidth = width;
  return *this;
}
InputDialogBuilder& InputDialogBuilder::onPositiveClick(InputDialogCallback callback) {
  _onPositiveClick = std::move(callback);
  return *this;
}
InputDialogBuilder& InputDialogBuilder::onNegativeClick(DialogCallback callback) {
  _onNegativeClick = std::move(callback);
  return *this;
}
InputDialogBuilder& InputDialogBuilder::password(bool password) {
  _password = password;
  return *this;
}

InputDialog* InputDialogBuilder::build() const {
  auto* dialog = new InputDialog;
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 20, 24, 20);
  column->setSpacing(14);
  if (_title) {
    dialog->_title = dialog->makeLabel(QStringLiteral("title"), *_title, 16, 600);
    column->addWidget(dialog->_title);
  }
  if (_content && !_content->isEmpty()) {
    dialog->_content = dialog_parts::makeBodyLabel(dialog, QStringLiteral("content"), *_content);
    column->addWidget(dialog->_content);
  }
  dialog->_field = new UnifiedTextField(_password, dialog);
  dialog->_field->setFixedHeight(40);
  column->addWidget(dialog->_field);
  if (_onPositiveClick || _onNegativeClick) {
    const QSize size(qRound(_buttonWidth), qRound(_buttonHeight));
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch(1);
    if (_onPositiveClick) {
      dialog->_positive = new DialogButton(DialogButton::Kind::Positive,
                                           _positiveBtnText.value_or(QString()), size, dialog);
      dialog->_positive->setObjectName(QStringLiteral("positiveButton"));
      // Never logs the text: it may be a password.
      QObject::connect(dialog->_positive, &QAbstractButton::clicked, dialog,
                       [dialog, cb = _onPositiveClick] {
                         const QString text = dialog->_field->text();
                         if (text.trimmed().isEmpty()) return;
                         cb(dialog, text);
                       });
      row->addWidget(dialog->_positive);
    }
    if (_onNegativeClick) {
      dialog->_negative =
          new DialogButton(DialogButton::Kind::Negative, _negativeBtnText, size, dialog);
      dialog->_negative->setObjectName(QStringLiteral("negativeButton"));
      QObject::connect(dialog->_negative, &QAbstractButton::clicked, dialog,
                       [dialog, cb = _onNegativeClick] { cb(dialog); });
      row->addWidget(dialog->_negative);
    }
    column->addSpacing(4);
    column->addLayout(row);
  }
  return dialog;
}
