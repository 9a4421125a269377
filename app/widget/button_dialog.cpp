/*
 * Puts question dialogs together from a title, a body text and a row of buttons, all appended to
 * one column. Each call on ButtonDialogParts adds below what is already there, so builders must
 * call them in the order the pieces should appear. A click runs the action given for that button,
 * and the keyboard path goes through the same click.
 */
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
  // Must follow the escaping: the other way round, the inserted break tags would themselves be
  // escaped and show up as text.
  body.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  label->setTextFormat(Qt::RichText);
  label->setText(QStringLiteral("<div style=\"line-height:150%\">") + body +
                 QStringLiteral("</div>"));
  label->setWordWrap(true);
  // Lets the layout make the label narrower than its longest word, which would otherwise demand
  // more room than the fixed-width box has.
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
  // A disabled button counts as no button: the caller gets false and no action runs.
  if (!_positive || !_positive->isEnabled()) return false;
  _positive->click();
  return true;
}

// Gives builders the private column; a widget added to it before addButtons ends up above the
// buttons.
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
  // With neither action there is no row, and the extra spacing above it is left out too.
  if (!onPositive && !onNegative) return;
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  row->addStretch(1);
  const auto addButton = [&](DialogButton::Kind kind, const QString& text,
                             std::function<void()> action, const char* name, const char* logLine) {
    auto* button = new DialogButton(kind, text, size, dialog);
    button->setObjectName(QLatin1String(name));
    // The dialog is the connection's context, so the action cannot run once the dialog is
    // destroyed. The lambda holds its own copies, since it outlives this call; logLine points to a
    // string literal and stays valid.
    QObject::connect(button, &QAbstractButton::clicked, dialog,
                     [logClicks, logLine, action = std::move(action)] {
                       if (logClicks) qCDebug(lcUi) << logLine;
                       action();
                     });
    row->addWidget(button);
    return button;
  };
  if (onPositive)
    dialog->_positive = addButton(DialogButton::Kind::Positive, positiveText, std::move(onPositive),
                                  "positiveButton", "Positive button clicked");
  if (onNegative)
    dialog->_negative = addButton(DialogButton::Kind::Negative, negativeText, std::move(onNegative),
                                  "negativeButton", "Negative button clicked");
  dialog->_column->addSpacing(4);
  dialog->_column->addLayout(row);
}
