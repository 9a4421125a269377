#pragma once

#include "util/copy_totals.h"
#include "util/last_folders.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ProgressIndicatorDialog;

// The folder selection dialog (a directory, modal to the window). The answer comes through one
// of the callbacks: the chosen folder's absolute path, or "Dir is null" when the user closed the
// dialog without a choice. The dialog opens in the folder last chosen for the same purpose
// (remembered in the preferences), else the user's Pictures or Videos folder
// (util/last_folders). The dialog itself is the platform's (platform/ui/qt_file_dialogs installs
// it; without it the picker answers "Dir is null"); tests install a replacement that answers at
// once, or fake platform dialogs.
// What a folder is chosen for: the remembered folder's key and the standard folder to fall back
// on.
struct FolderPurpose {
  QString action = QStringLiteral("copy");
  last_folders::Kind kind = last_folders::Kind::pictures;
};

class FolderPicker {
 public:
  using OnSelected = std::function<void(const QString& path)>;
  using OnError = std::function<void(const QString& message)>;
  using Replacement = std::function<void(const QString& title, OnSelected, OnError)>;
  // Opens the system's folder dialog in `startFolder`; `done` gets the folder, or empty.
  using Dialog =
      std::function<void(QWidget* context, const QString& title, const QString& startFolder,
                         std::function<void(const QString&)> done)>;
  using Purpose = FolderPurpose;

  static void openFilePicker(QWidget* context, const QString& title, OnSelected onSelected,
                             OnError onError, const FolderPurpose& purpose = FolderPurpose());
  // Every later call answers through `replacement` (none: the real dialog again).
  static void setReplacement(Replacement replacement);
  static void setDialog(Dialog dialog);
  // The folder the last call's dialog started in (tests).
  static QString lastStartFolder();
};

// The delete confirmation of the galleries: "Are you sure to delete the <n> items?", the warning,
// "Delete" (closes the dialog, then `onDelete`) and "Cancel" (closes it), Cancel focused so that
// Enter keeps the files.
void confirmMediaDelete(QWidget* context, qsizetype count, std::function<void()> onDelete);

// The copy-progress reactions shared by the galleries and the picture detail page: one
// ProgressIndicatorDialog per screen, created at the first copy and reused.
class CopyProgressPresenter : public QObject {
  Q_OBJECT
 public:
  // `onCancel` runs after the dialog is dismissed by its cancel button.
  CopyProgressPresenter(QWidget* screen, std::function<void()> onCancel);

  // A copy starts: "In preparation, please wait..." (or the given title), shown unless showing.
  void start(const QString& title = QStringLiteral("In preparation, please wait..."));
  // Progress while the dialog shows. A total of 0 shows an empty bar.
  void copying(const QString& title, qint64 current, qint64 total);
  // One file failed: the snack bar shows the message (or `fallback`); the dialog stays unless
  // `dismissDialog`.
  void failure(const std::optional<QString>& message, const QString& fallback, bool dismissDialog);
  // The copy ended (completed or cancelled): the dialog goes, the snack bar shows the message.
  // When files are on this PC or some failed, the ending report says what and where
  // (showCopyEnding).
  void success(const std::optional<QString>& message,
               const QList<QPair<QString, QString>>& failures = {}, const CopyTotals& totals = {});

  ProgressIndicatorDialog* dialog() const { return _dialog; }

 private:
  QPointer<QWidget> _screen;
  std::function<void()> _onCancel;
  ProgressIndicatorDialog* _dialog = nullptr;
};

// Lists the files a copy could not copy, under `title` (the ending text).
void showCopyFailures(QWidget* context, const QString& title,
                      const QList<QPair<QString, QString>>& failures);

// "3 pictures, 3 RAWs, 3.7 MB (1 already on this PC)": what a copy put on this PC.
QString copyTotalsText(const CopyTotals& totals);
// The ending report of a copy, an export or a conversion: `title` (the ending text), what is on
// this PC and the folder, the files not copied with why, "Show in folder" (the folder opens in
// the file manager) and "OK".
enum class EndingOf { copy, conversion, export_ };
void showCopyEnding(QWidget* context, const QString& title, const CopyTotals& totals,
                    const QList<QPair<QString, QString>>& failures = {},
                    EndingOf of = EndingOf::copy,
                    const QList<QPair<QString, std::function<void()>>>& moreActions = {});

// "Delete copied files from the telescope": asks with what will be deleted and kept (Enter
// deletes, Escape cancels), then `onDelete`; when nothing would be deleted (`nothing`) it only
// says so and why, with "OK".
void confirmDeleteCopiedFiles(QWidget* context, const QString& title, const QString& text,
                              bool nothing, std::function<void()> onDelete);
// What a deletion of copied files did: `summary` ("Deleted N files, freed X; kept K.") and each
// file with what happened to it ("deleted", or why it was kept).
void showDeleteCopiedReport(QWidget* context, const QString& summary,
                            const QList<QPair<QString, QString>>& lines);

// The fraction shown for `current` of `total` bytes: 0 for no total, never outside 0..1.
double copyProgressFraction(qint64 current, qint64 total);
