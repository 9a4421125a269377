#include "widget/confirm_dialog_builder.h"

#include "util/log.h"
#include "widget/dialog_button.h"
#include "widget/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace dialog_parts {
QLabel* makeBodyLabel(QWidget* parent, const QString& objectName, const QString& text) {
  auto* label = new QLabel(parent);
  label->setObjectName(objectName);
  // Rich text only for the line height; the text itself is escaped.
  QString body = text.toHtmlEscaped();
  body.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  label->setTextFormat(Qt::RichText);
  label->setText(QStringLiteral("<div style=\"line-height:150%\">") + body +
                 QStringLiteral("</div>"));
  label->setWordWrap(true);
  label->setMinimumWidth(1);
  label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  QFont f = label->font();
  f.setPixelSize(14);
  label->setFont(f);
  return label;
}
}  // namespace dialog_parts

ConfirmDialog::ConfirmDialog() : DialogBox(theme::kDialogBox) {
  setObjectName(QStringLiteral("ConfirmDialog"));
}

ConfirmDialogBuilder& ConfirmDialogBuilder::title(std::optional<QString> text) {
  _title = std::move(text);
  return *this;
}
ConfirmDialogBuilder& ConfirmDialogBuilder::content(std::optional<QString> text) {
  _content = std::move(text);
  return *this;
}
ConfirmDialogBuilder& ConfirmDialogBuilder::negativeBtnText(QString text) {
  _negativeBtnText = std::move(text);
  return *this;
}
ConfirmDialogBuilder& ConfirmDialogBuilder::positiveBtnText(std::optional<QString> text) {
  _positiveBtnText = std::move(text);
  return *this;
}
ConfirmDialogBuilder& ConfirmDialogBuilder::buttonHeight(qreal height) {
  _buttonHeight = height;
  return *this;
}
ConfirmDialogBuilder& ConfirmDialogBuilder::buttonWidth(qreal width) {
  _buttonWidth = width;
  return *this;
}
ConfirmDialogBuilder& ConfirmDialogBuilder::onPositiveClick(DialogCallback callback) {
  _onPositiveClick = std::move(callback);
  return *this;
}
ConfirmDialogBuilder& ConfirmDialogBuilder::onNegativeClick(DialogCallback callback) {
  _onNegativeClick = std::move(callback);
  return *this;
}

ConfirmDialog* ConfirmDialogBuilder::build() const {
  auto* dialog = new ConfirmDialog;
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 20, 24, 20);
  column->setSpacing(14);
  if (_title) {
    dialog->_title = dialog->makeLabel(QStringLiteral("title"), *_title, 16, 600);
    column->addWidget(dialog->_title);
  }
  if (_content) {
    dialog->_content = dialog_parts::makeBodyLabel(dialog, QStringLiteral("content"), *_content);
    column->addWidget(dialog->_content);
  }
  if (_onPositiveClick || _onNegativeClick) {
    const QSize size(qRound(_buttonWidth), qRound(_buttonHeight));
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch(1);
    if (_onPositiveClick) {
      dialog->_positive = new DialogButton(DialogButton::Kind::Positive,
                                           _positiveBtnText.value_or(QString()), size, dialog);
      dialog->_positive->setObjectName(QStringLiteral("positiveButton"));
      QObject::connect(dialog->_positive, &QAbstractButton::clicked, dialog,
                       [dialog, cb = _onPositiveClick] {
                         qCDebug(lcUi) << "Positive button clicked";
                         cb(dialog);
                       });
      row->addWidget(dialog->_positive);
    }
    if (_onNegativeClick) {
      dialog->_negative =
          new DialogButton(DialogButton::Kind::Negative, _negativeBtnText, size, dialog);
      dialog->_negative->setObjectName(QStringLiteral("negativeButton"));
      QObject::connect(dialog->_negative, &QAbstractButton::clicked, dialog,
                       [dialog, cb = _onNegativeClick] {
                         qCDebug(lcUi) << "Negative button clicked";
                         cb(dialog);
                       });
      row->addWidget(dialog->_negative);
    }
    column->addSpacing(4);
    column->addLayout(row);
  }
  return dialog;
}
