#pragma once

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
// dialog without a choice. Tests install a replacement that answers at once.
class FolderPicker {
 public:
  using OnSelected = std::function<void(const QString& path)>;
  using OnError = std::function<void(const QString& message)>;
  using Replacement = std::function<void(const QString& title, OnSelected, OnError)>;

  static void openFilePicker(QWidget* context, const QString& title, OnSelected onSelected,
                             OnError onError);
  // Every later call answers through `replacement` (none: the real dialog again).
  static void setReplacement(Replacement replacement);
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
  // With `failures` ("<album or folder>/<name>", reason) a report lists them as well.
  void success(const std::optional<QString>& message,
               const QList<QPair<QString, QString>>& failures = {});

  ProgressIndicatorDialog* dialog() const { return _dialog; }

 private:
  QPointer<QWidget> _screen;
  std::function<void()> _onCancel;
  ProgressIndicatorDialog* _dialog = nullptr;
};

// Lists the files a copy could not copy, under `title` (the ending text).
void showCopyFailures(QWidget* context, const QString& title,
                      const QList<QPair<QString, QString>>& failures);

// "Delete copied files from the telescope": asks first (Enter deletes, Escape cancels), then
// `onDelete`. `dir` is the folder whose recorded copies count.
void confirmDeleteCopiedFiles(QWidget* context, const QString& dir, std::function<void()> onDelete);
// What a deletion of copied files did: `summary` ("Deleted N files, freed X; kept K.") and each
// file with what happened to it ("deleted", or why it was kept).
void showDeleteCopiedReport(QWidget* context, const QString& summary,
                            const QList<QPair<QString, QString>>& lines);

// The fraction shown for `current` of `total` bytes: 0 for no total, never outside 0..1.
double copyProgressFraction(qint64 current, qint64 total);
