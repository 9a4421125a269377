#pragma once

#include "repository/scopelink_client.h"
#include "transfer/copy_run.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The export's progress as the telescope settings show it.
enum class ExportAllDataStatus { initial, prepare, export_, exporting, success, failure };

// One step of a run: what the state machine stores as its six export fields (the directory is
// the caller's). A message of none keeps the previous one.
struct ExportAllDataUpdate {
  ExportAllDataStatus status = ExportAllDataStatus::initial;
  std::optional<QString> message;
  qint64 current = 0;  // bytes done in the current album or folder
  qint64 total = 0;    // bytes of the current album or folder
  QString fileName;    // album or folder name + "/" + file name
  // At the end: the files that were not exported ("<album or folder>/<name>") and why.
  QList<QPair<QString, QString>> failures;
  CopyTotals totals;  // at the end: what is on this PC now, and where

  bool operator==(const ExportAllDataUpdate&) const = default;
};

// What a run did, for a summary (the command line prints it).
struct ExportAllDataSummary {
  int albums = 0;                           // albums with files that were copied
  int folders = 0;                          // video folders with files that were copied
  int copied = 0;                           // files fetched (companions included)
  int alreadyThere = 0;                     // files whose copy was already there
  int failedFiles = 0;                      // transfers reported as failed (companions included)
  QList<QPair<QString, QString>> failures;  // "<album or folder>/<name>", why
  CopyTotals totals;                        // pictures, RAWs and videos now on this PC
  int skippedListings = 0;  // album, picture, video folder or video listings that failed
  bool cancelled = false;
  ExportAllDataStatus endStatus = ExportAllDataStatus::initial;
  QString endMessage;
};

// Copies every picture and every video of the telescope into D/TELVANE/Pictures/<album>/ and
// D/TELVANE/Videos/<folder>/, album by album and folder by folder (each one batch of the
// transfer engine: files already there are skipped), reporting each step through `onUpdate`. A
// failed album or picture listing skips that part; a failed file is reported and the run goes
// on; a failed video folder listing ends the run with failure. `cancel()` stops the batch in
// progress; the run then ends at the next album or folder that has files. A run where files
// failed ends with "N copied, M already on this PC, K failed" and the failed files, not with
// "Export all data success.".
//
// An album or folder whose name is not exactly one path component is not written at all: it
// is reported as a failure (its files count as failed) and the run goes on.
class ExportAllData : public QObject {
  Q_OBJECT
 public:
  static inline const QString kExportSuccess = QStringLiteral("Export all data success.");

  explicit ExportAllData(std::shared_ptr<ScopeLinkClient> files, QObject* parent = nullptr);

  std::function<void(const ExportAllDataUpdate&)> onUpdate;

  // Clears the cancel flag and runs the chain into `directory`; completes when it has ended.
  // Callers need not wait. Two runs may overlap; they share the cancel flag.
  QCoro::Task<ExportAllDataSummary> run(QString directory);
  // Sets the cancel flag and cancels the transfer in progress, if any.
  void cancel();
  bool exportCancelled() const { return _exportCancelled; }

 private:
  // Copies the pictures or the videos of one album or folder named `name`; false when this
  // object is gone by then.
  template <class File>
  QCoro::Task<bool> exportOne(bool pictures, QString directory, QString name, QList<File> files,
                              ExportAllDataSummary* summary);
  // An album or folder whose name is not one folder name: its files count as failed.
  void refuseFolder(const QString& name, qsizetype files, ExportAllDataSummary* summary);
  // Starts the batch of one album or folder (none when its name is refused); built outside the
  // coroutines: GCC mishandles capturing lambdas inside coroutine bodies.
  QPointer<CopyRun> startOne(QList<TransferItem> items, QStringList refused,
                             ExportAllDataSummary* summary);
  void report(ExportAllDataStatus status, std::optional<QString> message, qint64 current = 0,
              qint64 total = 0, QString fileName = {});
  void end(ExportAllDataSummary* summary, ExportAllDataStatus status, const QString& message);
  // The end of a run that went through: the success text, or the counts when files failed.
  void endDone(ExportAllDataSummary* summary);

  std::shared_ptr<ScopeLinkClient> _files;
  bool _exportCancelled = false;
  QPointer<CopyRun> _copy;  // the batch in progress
};
