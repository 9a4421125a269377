#include "widget/transfer_report_dialog.h"

#include "widget/dialog_button.h"
#include "widget/dialog_layer.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

TransferReportDialog::TransferReportDialog()
    : ButtonDialog(QStringLiteral("TransferReportDialog")) {}

TransferReportDialog* TransferReportDialog::open(QWidget* context, Report report) {
  DialogLayer* layer = DialogLayer::of(context);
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
    const int rows = std::min<int>(int(report.lines.size()), 8);
    dialog->_list->setFixedHeight(rows * dialog->_list->sizeHintForRow(0) + 8);
    column->addWidget(dialog->_list);
  }
  if (!report.actionText.isEmpty()) {
    QFont f = dialog->font();
    f.setPixelSize(12);
    const QSize size(QFontMetrics(f).horizontalAdvance(report.actionText) + 32, 30);
    auto* action = new DialogButton(DialogButton::Kind::Outlined, report.actionText, size, dialog);
    action->setObjectName(QStringLiteral("actionButton"));
    action->setAccessibleName(report.actionText);
    QPointer<TransferReportDialog> self(dialog);
    connect(action, &QAbstractButton::clicked, dialog, [self, onAction = report.onAction] {
      if (self) DialogLayer::pop(self);
      if (onAction) onAction();
    });
    column->addWidget(action, 0, Qt::AlignLeft);
    dialog->_action = action;
  }
  ButtonDialogParts::addButtons(
      dialog, QSize(80, 30), QStringLiteral("OK"), [dialog] { DialogLayer::pop(dialog); },
      QString(), {}, /*logClicks=*/false);
  layer->open(dialog);
  return dialog;
}

QStringList TransferReportDialog::lineTexts() const {
  QStringList out;
  if (!_list) return out;
  for (int i = 0; i < _list->count(); ++i) out << _list->item(i)->text();
  return out;
}
