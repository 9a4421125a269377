/*
 * Runs the dialogs around copying and deleting media: picking a folder, confirming a deletion,
 * showing copy progress and reporting the end. The picker keeps its platform dialog, its
 * replacement and the last start folder in process-wide statics, so one setDialog or
 * setReplacement call serves every later pick. A copy goes through CopyProgressPresenter: start
 * opens one reused dialog, copying updates it, and success closes it and chooses the report. The
 * reports all open a TransferReportDialog and differ in the text and file list they give it.
 */
#include "widget/media_actions.h"

#include "l10n/l10n.h"
#include "util/common_util.h"
#include "util/log.h"
#include "util/media_texts.h"
#include "widget/button_dialog.h"
#include "widget/common_dialogs.h"
#include "widget/dialog_button.h"
#include "widget/dialog_layer.h"
#include "widget/progress_indicator_dialog.h"
#include "widget/show_in_folder.h"
#include "widget/snack_bar.h"
#include "widget/transfer_report_dialog.h"

#include <QDir>
#include <QFileInfo>

namespace {
// A function-local static is built on first use, so the setters work however early they are
// called, and the returned reference lets setter and picker share one object.
FolderPicker::Replacement& replacement() {
  static FolderPicker::Replacement r;
  return r;
}
FolderPicker::Dialog& installedDialog() {
  static FolderPicker::Dialog d;
  return d;
}
QString& lastStart() {
  static QString s;
  return s;
}
}  // namespace

void FolderPicker::openFilePicker(QWidget* context, const QString& title, OnSelected onSelected,
                                  OnError onError, const Purpose& purpose) {
  // Stored before the branch below, so lastStartFolder also answers when a replacement takes the
  // call. The queued lambda copies the value, so a later call for another purpose does not move
  // this dialog.
  lastStart() = last_folders::startFolder(purpose.action, purpose.kind);
  // The chosen folder is remembered for the purpose before the caller acts on it.
  OnSelected chosen = [action = purpose.action,
                       onSelected = std::move(onSelected)](const QString& path) {
    last_folders::remember(action, path);
    if (onSelected) onSelected(path);
  };
  if (replacement()) {
    // A replacement runs inside this call, not queued, and its path reaches `chosen` as given,
    // without being made absolute.
    replacement()(title, std::move(chosen), std::move(onError));
    return;
  }
  // An empty answer becomes the error callback and leaves the remembered folder alone. Other paths
  // are made absolute first, so what is remembered does not depend on the working directory.
  const auto answer = [chosen, onError](const QString& dir) {
    if (dir.isEmpty()) {
      if (onError) onError(QStringLiteral("Dir is null"));
      return;
    }
    chosen(QFileInfo(dir).absoluteFilePath());
  };
  // Deferred, so the caller returns before the user answers.
  QPointer<QWidget> ctx(context);
  // With `context` as receiver, Qt drops the queued call if the widget is destroyed first, and
  // then neither callback runs. Without a context the application object receives it.
  QMetaObject::invokeMethod(
      context ? static_cast<QObject*>(context) : qApp,
      [ctx, title, start = lastStart(), answer] {
        // Only the platform's dialogs (installed by the application; fakes in tests): without
        // them the picker answers as if closed, and never opens a dialog of its own.
        if (!installedDialog()) {
          qCWarning(lcUi) << "no folder dialog installed";
          answer(QString());
          return;
        }
        installedDialog()(ctx, title, start, answer);
      },
      Qt::QueuedConnection);
}

void FolderPicker::setReplacement(Replacement r) {
  replacement() = std::move(r);
}

void FolderPicker::setDialog(Dialog dialog) {
  installedDialog() = std::move(dialog);
}

QString FolderPicker::lastStartFolder() {
  return lastStart();
}

// The focus is set after showing, through the layer's top dialog. With no layer, another kind of
// dialog on top or no negative button, the focus stays where it was.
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

void confirmDeleteCopiedFiles(QWidget* context, const QString& title, const QString& text,
                              bool nothing, std::function<void()> onDelete) {
  // Without a cancel label the dialog has only "OK", and `onDelete` is dropped without being
  // called.
  if (nothing) {
    CommonDialogs::showConfirmDialog(context, title, text, QStringLiteral("OK"), std::nullopt,
                                     [](QWidget* dialog) { DialogLayer::pop(dialog); }, {});
    return;
  }
  CommonDialogs::showConfirmDialog(
      context, title, text, QStringLiteral("Delete"), QStringLiteral("Cancel"),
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

// 50 of 200 gives 0.25 and 210 of 200 is capped at 1.0. The early return avoids dividing by zero,
// and the casts avoid an integer quotient that would stay 0 until the end.
double copyProgressFraction(qint64 current, qint64 total) {
  if (total <= 0 || current <= 0) return 0.0;
  return std::min(1.0, double(current) / double(total));
}

// The screen is both the parent, so the presenter is destroyed with it, and a QPointer, which
// turns null once the screen is gone.
CopyProgressPresenter::CopyProgressPresenter(QWidget* screen, std::function<void()> onCancel)
    : QObject(screen), _screen(screen), _onCancel(std::move(onCancel)) {}

void CopyProgressPresenter::start(const QString& title) {
  if (!_screen) return;
  if (!_dialog) {
    _dialog = new ProgressIndicatorDialog(_screen);
    _dialog->setCancelButtonText(QStringLiteral("Cancel"));
    // Set once, when the dialog is created, and it reads `_onCancel` through `this`. Progress that
    // still arrives after the dismissal is ignored by copying while the dialog is not showing.
    _dialog->setOnCancel([this] {
      _dialog->dismiss();
      if (_onCancel) _onCancel();
    });
  }
  // Set on each start, because the reused dialog still carries the title of the copy before.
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
  // The dialog is dismissed before the screen is checked; only the snack bar needs the screen.
  if (dismissDialog && _dialog) _dialog->dismiss();
  if (!_screen) return;
  SnackBar::hideCurrent(_screen);
  // The fallback replaces an absent message only; a message that is present but empty is shown as
  // it is.
  SnackBar::show(_screen, message.value_or(fallback));
}

void CopyProgressPresenter::success(const std::optional<QString>& message,
                                    const QList<QPair<QString, QString>>& failures,
                                    const CopyTotals& totals) {
  if (_dialog) _dialog->dismiss();
  if (!_screen) return;
  SnackBar::hideCurrent(_screen);
  SnackBar::show(_screen, message.value_or(QString()));
  // Totals take precedence, and their report lists the failures too, so a copy with both gets one
  // report. With neither, the snack bar is all the user sees.
  if (totals.any())
    showCopyEnding(_screen, message.value_or(QString()), totals, failures);
  else if (!failures.isEmpty())
    showCopyFailures(_screen, message.value_or(QString()), failures);
}

QString copyTotalsText(const CopyTotals& totals) {
  const AppLocalizations& l = AppLocalizations::of();
  QStringList parts;
  // Pictures are also named at zero when there are no videos, so the text never starts with a bare
  // size. Two videos alone give just the videos and the size.
  if (totals.pictures > 0 || totals.videos == 0) parts << l.picturesCount(totals.pictures);
  if (totals.raws > 0) parts << l.rawsCount(totals.raws);
  if (totals.videos > 0) parts << l.videosCount(totals.videos);
  parts << CommonUtil::convertToReadableSize(totals.bytes);
  QString text = parts.join(QStringLiteral(", "));
  if (totals.alreadyThere > 0)
    text += QStringLiteral(" (") + l.alreadyOnPc(totals.alreadyThere) + u')';
  if (totals.failed > 0) text += QStringLiteral("; ") + l.notCopiedCount(totals.failed);
  return text;
}

void showCopyEnding(QWidget* context, const QString& title, const CopyTotals& totals,
                    const QList<QPair<QString, QString>>& failures, EndingOf of,
                    const QList<QPair<QString, std::function<void()>>>& moreActions) {
  QString listName = QStringLiteral("Files not copied");
  if (of == EndingOf::conversion) listName = QStringLiteral("Files not converted");
  if (of == EndingOf::export_) listName = QStringLiteral("Files not exported");
  const AppLocalizations& l = AppLocalizations::of();
  // The heading is chosen by number: 1 for a conversion, 2 for an export, 0 for a copy. It must
  // match the list name chosen above.
  const QString heading = l.notDoneHeading(of == EndingOf::conversion ? 1
                                           : of == EndingOf::export_  ? 2
                                                                      : 0);
  QString text = copyTotalsText(totals);
  if (!totals.folder.isEmpty()) text += u'\n' + l.inFolder(QDir::toNativeSeparators(totals.folder));
  // Added last, because it introduces the list of failures passed as `lines`.
  if (!failures.isEmpty()) text += u'\n' + heading;
  // A copy of its own, since the action runs after this function has returned, when the `totals`
  // reference may no longer be valid.
  const QString folder = totals.folder;
  TransferReportDialog::open(context,
                             {.title = title,
                              .text = text,
                              .lines = failures,
                              .listName = listName,
                              .actionText = folder.isEmpty() ? QString() : l.showInFolder(),
                              .onAction = [folder] { show_in_folder::open(folder); },
                              .moreActions = moreActions});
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
