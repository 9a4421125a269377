/*
 * Builds a report dialog from top to bottom out of whichever parts the report fills in, then shows
 * it on the dialog layer found from the context widget. The list and action buttons are remembered
 * in members, so the accessors can find them afterwards; those members stay null or empty when the
 * report has no such part.
 */
#include "widget/transfer_report_dialog.h"

#include "widget/dialog_button.h"
#include "widget/dialog_layer.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

TransferReportDialog::TransferReportDialog()
    : ButtonDialog(QStringLiteral("TransferReportDialog")) {}

TransferReportDialog* TransferReportDialog::open(QWidget* context, Report report) {
  DialogLayer* layer = DialogLayer::of(context);
  // Without a layer nothing has been created yet, so callers must expect nullptr.
  if (!layer) return nullptr;
  auto* dialog = new TransferReportDialog;
  ButtonDialogParts::addTitle(dialog, report.title);
  dialog->setAccessibleName(report.title);
  if (!report.text.isEmpty()) ButtonDialogParts::addContent(dialog, report.text);
  QVBoxLayout* column = ButtonDialogParts::column(dialog);
  if (!report.lines.isEmpty()) {
    dialog->_list = new QListWidget(dialog);
    dialog->_list->setObjectName(QStringLiteral("reportList"));
    dialog->_list->setAccessibleName(report.listName);
    dialog->_list->setSelectionMode(QAbstractItemView::NoSelection);
    dialog->_list->setWordWrap(true);
    dialog->_list->setTextElideMode(Qt::ElideMiddle);
    // Names come from the telescope: plain text items, never markup.
    for (const auto& [file, reason] : report.lines)
      dialog->_list->addItem(reason.isEmpty() ? file : file + QStringLiteral(": ") + reason);
    // The items must already be in the list, as row 0 supplies the row height. Three lines give
    // three rows; twenty give eight and the rest scroll.
    const int rows = std::min<int>(int(report.lines.size()), 8);
    dialog->_list->setFixedHeight(rows * dialog->_list->sizeHintForRow(0) + 8);
    column->addWidget(dialog->_list);
  }
  QList<QPair<QString, std::function<void()>>> actions;
  if (!report.actionText.isEmpty()) actions.append({report.actionText, report.onAction});
  // The main action goes first, so it becomes `_action` unless its text is empty.
  actions += report.moreActions;
  QHBoxLayout* actionRow = nullptr;
  for (const auto& [text, run] : actions) {
    if (text.isEmpty()) continue;
    QFont f = dialog->font();
    f.setPixelSize(12);
    // The width follows the label: 70 px of text gives a button 102 px wide.
    const QSize size(QFontMetrics(f).horizontalAdvance(text) + 32, 30);
    auto* action = new DialogButton(DialogButton::Kind::Outlined, text, size, dialog);
    action->setObjectName(dialog->_actions.isEmpty() ? QStringLiteral("actionButton")
                                                     : QStringLiteral("moreActionButton"));
    action->setAccessibleName(text);
    QPointer<TransferReportDialog> self(dialog);
    // `run` is copied, because the list it refers to ends with this call, long before a click.
    connect(action, &QAbstractButton::clicked, dialog, [self, onAction = run] {
      if (self) DialogLayer::pop(self);
      if (onAction) onAction();
    });
    // The row is made only for the first button, so a report without actions gets no empty row.
    if (!actionRow) {
      actionRow = new QHBoxLayout;
      actionRow->setSpacing(10);
      column->addLayout(actionRow);
    }
    actionRow->addWidget(action);
    if (!dialog->_action) dialog->_action = action;
    dialog->_actions << action;
  }
  if (actionRow) actionRow->addStretch(1);
  ButtonDialogParts::addButtons(
      dialog, QSize(80, 30), QStringLiteral("OK"), [dialog] { DialogLayer::pop(dialog); },
      QString(), {}, /*logClicks=*/false);
  layer->open(dialog);
  return dialog;
}

QAbstractButton* TransferReportDialog::actionButton(const QString& text) const {
  // The match is exact, and with equal labels the first button wins.
  for (QAbstractButton* b : _actions)
    if (b->text() == text) return b;
  return nullptr;
}

QStringList TransferReportDialog::lineTexts() const {
  QStringList out;
  if (!_list) return out;
  for (int i = 0; i < _list->count(); ++i) out << _list->item(i)->text();
  return out;
}
