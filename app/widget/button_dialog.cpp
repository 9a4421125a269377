#include "widget/button_dialog.h"

#include "util/log.h"
#include "widget/dialog_button.h"
#include "widget/theme.h"

#include <QHBoxLayout>
#include <QLabel>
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

ButtonDialog::ButtonDialog(const QString& objectName) : DialogBox(theme::kDialogBox) {
  setObjectName(objectName);
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(24, 20, 24, 20);
  _column->setSpacing(14);
}

bool ButtonDialog::pressPositive() {
  if (!_positive || !_positive->isEnabled()) return false;
  _positive->click();
  return true;
}

QVBoxLayout* ButtonDialogParts::column(ButtonDialog* dialog) {
  return dialog->_column;
}

void ButtonDialogParts::addTitle(ButtonDialog* dialog, const QString& text) {
  dialog->_title = dialog->makeLabel(QStringLiteral("title"), text, 16, 600);
  dialog->_column->addWidget(dialog->_title);
}

void ButtonDialogParts::addContent(ButtonDialog* dialog, const QString& text) {
  dialog->_content = dialog_parts::makeBodyLabel(dialog, QStringLiteral("content"), text);
  dialog->_column->addWidget(dialog->_content);
}

void ButtonDialogParts::addButtons(ButtonDialog* dialog, QSize size, const QString& positiveText,
                                   std::function<void()> onPositive, const QString& negativeText,
                                   std::function<void()> onNegative, bool logClicks) {
  if (!onPositive && !onNegative) return;
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  row->addStretch(1);
  if (onPositive) {
    dialog->_positive = new DialogButton(DialogButton::Kind::Positive, positiveText, size, dialog);
    dialog->_positive->setObjectName(QStringLiteral("positiveButton"));
    QObject::connect(dialog->_positive, &QAbstractButton::clicked, dialog,
                     [logClicks, action = std::move(onPositive)] {
                       if (logClicks) qCDebug(lcUi) << "Positive button clicked";
                       action();
                     });
    row->addWidget(dialog->_positive);
  }
  if (onNegative) {
    dialog->_negative = new DialogButton(DialogButton::Kind::Negative, negativeText, size, dialog);
    dialog->_negative->setObjectName(QStringLiteral("negativeButton"));
    QObject::connect(dialog->_negative, &QAbstractButton::clicked, dialog,
                     [logClicks, action = std::move(onNegative)] {
                       if (logClicks) qCDebug(lcUi) << "Negative button clicked";
                       action();
                     });
    row->addWidget(dialog->_negative);
  }
  dialog->_column->addSpacing(4);
  dialog->_column->addLayout(row);
}
