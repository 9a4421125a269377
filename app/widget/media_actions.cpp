#include "widget/media_actions.h"

#include "util/common_util.h"
#include "util/log.h"
#include "util/media_texts.h"
#include "widget/button_dialog.h"
#include "widget/common_dialogs.h"
#include "widget/dialog_button.h"
#include "widget/dialog_layer.h"
#include "widget/progress_indicator_dialog.h"
#include "widget/snack_bar.h"
#include "widget/transfer_report_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {
FolderPicker::Replacement& replacement() {
  static FolderPicker::Replacement r;
  return r;
}
}  // namespace

void FolderPicker::openFilePicker(QWidget* context, const QString& title, OnSelected onSelected,
                                  OnError onError) {
  if (replacement()) {
    replacement()(title, std::move(onSelected), std::move(onError));
    return;
  }
  // Deferred, so the caller returns before the user answers.
  QPointer<QWidget> ctx(context);
  QMetaObject::invokeMethod(
      context ? static_cast<QObject*>(context) : qApp,
      [ctx, title, onSelected = std::move(onSelected), onError = std::move(onError)] {
        QWidget* parent = ctx ? ctx->window() : nullptr;
        const QString dir = QFileDialog::getExistingDirectory(parent, title);
        if (dir.isEmpty()) {
          if (onError) onError(QStringLiteral("Dir is null"));
          return;
        }
        if (onSelected) onSelected(QFileInfo(dir).absoluteFilePath());
      },
      Qt::QueuedConnection);
}

void FolderPicker::setReplacement(Replacement r) {
  replacement() = std::move(r);
}

void confirmMediaDelete(QWidget* context, qsizetype count, std::function<void()> onDelete) {
  CommonDialogs::showConfirmDialog(
      context, media_texts::deleteTitle(count), media_texts::deleteContent(),
      QStringLiteral("Delete"), QStringLiteral("Cancel"),
      [onDelete = std::move(onDelete)](QWidget* dialog) {
        DialogLayer::pop(dialog);
        if (onDelete) onDelete();
      },
      [](QWidget* dialog) { DialogLayer::pop(dialog); });
  // Cancel is the default: Enter (or a key pressed by mistake) keeps the files.
  if (DialogLayer* layer = DialogLayer::of(context))
    if (auto* dialog = qobject_cast<ButtonDialog*>(layer->topDialog()))
      if (DialogButton* cancel = dialog->negativeButton()) cancel->setFocus(Qt::OtherFocusReason);
}

void confirmDeleteCopiedFiles(QWidget* context, const QString& dir,
                              std::function<void()> onDelete) {
  CommonDialogs::showConfirmDialog(
      context, QStringLiteral("Delete copied files from the telescope?"),
      QStringLiteral("Files whose copies in %1 are recorded and still whole (same size and "
                     "SHA-256) will be deleted from the telescope; every other file is kept. "
                     "Attention: the deleted files can't be restored!")
          .arg(QDir::toNativeSeparators(dir)),
      QStringLiteral("Delete"), QStringLiteral("Cancel"),
      [onDelete = std::move(onDelete)](QWidget* dialog) {
        DialogLayer::pop(dialog);
        if (onDelete) onDelete();
      },
      [](QWidget* dialog) { DialogLayer::pop(dialog); });
}

void showDeleteCopiedReport(QWidget* context, const QString& summary,
                            const QList<QPair<QString, QString>>& lines) {
  SnackBar::hideCurrent(context);
  SnackBar::show(context, summary);
  TransferReportDialog::open(context, {.title = summary,
                                       .text = {},
                                       .lines = lines,
                                       .listName = QStringLiteral("Files deleted and kept"),
                                       .actionText = {},
                                       .onAction = {}});
}

double copyProgressFraction(qint64 current, qint64 total) {
  if (total <= 0 || current <= 0) return 0.0;
  return std::min(1.0, double(current) / double(total));
}

CopyProgressPresenter::CopyProgressPresenter(QWidget* screen, std::function<void()> onCancel)
    : QObject(screen), _screen(screen), _onCancel(std::move(onCancel)) {}

void CopyProgressPresenter::start(const QString& title) {
  if (!_screen) return;
  if (!_dialog) {
    _dialog = new ProgressIndicatorDialog(_screen);
    _dialog->setCancelButtonText(QStringLiteral("Cancel"));
    _dialog->setOnCancel([this] {
      _dialog->dismiss();
      if (_onCancel) _onCancel();
    });
  }
  _dialog->setTitle(title);
  if (!_dialog->isShowing()) _dialog->show();
}

void CopyProgressPresenter::copying(const QString& title, qint64 current, qint64 total) {
  if (!_dialog || !_dialog->isShowing()) return;
  if (!title.isEmpty()) _dialog->setTitle(title);
  _dialog->setSubtitle(CommonUtil::convertToReadableSize(current) + QLatin1Char('/') +
                       CommonUtil::convertToReadableSize(total));
  _dialog->updateProgress(copyProgressFraction(current, total));
}

void CopyProgressPresenter::failure(const std::optional<QString>& message, const QString& fallback,
                                    bool dismissDialog) {
  if (dismissDialog && _dialog) _dialog->dismiss();
  if (!_screen) return;
  SnackBar::hideCurrent(_screen);
  SnackBar::show(_screen, message.value_or(fallback));
}

void CopyProgressPresenter::success(const std::optional<QString>& message,
                                    const QList<QPair<QString, QString>>& failures) {
  if (_dialog) _dialog->dismiss();
  if (!_screen) return;
  SnackBar::hideCurrent(_screen);
  SnackBar::show(_screen, message.value_or(QString()));
  if (!failures.isEmpty()) showCopyFailures(_screen, message.value_or(QString()), failures);
}

void showCopyFailures(QWidget* context, const QString& title,
                      const QList<QPair<QString, QString>>& failures) {
  TransferReportDialog::open(context, {.title = title,
                                       .text = QStringLiteral("These files were not copied:"),
                                       .lines = failures,
                                       .listName = QStringLiteral("Files not copied"),
                                       .actionText = {},
                                       .onAction = {}});
}
