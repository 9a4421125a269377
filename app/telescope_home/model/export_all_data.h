#pragma once

#include "repository/scopelink_client.h"

#include <qcoro/qcorotask.h>
#include <QObject>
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

  bool operator==(const ExportAllDataUpdate&) const = default;
};

// What a run did, for a summary (the command line prints it).
struct ExportAllDataSummary {
  int albums = 0;           // albums with files that were copied
  int folders = 0;          // video folders with files that were copied
  int failedFiles = 0;      // transfers reported as failed (companions included)
  int skippedListings = 0;  // album, picture, video folder or video listings that failed
  bool cancelled = false;
  ExportAllDataStatus endStatus = ExportAllDataStatus::initial;
  QString endMessage;
};

// Copies every picture and every video of the telescope into D/TELVANE/Pictures/<album>/ and
// D/TELVANE/Videos/<folder>/, album by album and folder by folder, reporting each step through
// `onUpdate`. A failed album or picture listing skips that part; a failed file is reported and
// the run goes on; a failed video folder listing ends the run with failure. `cancel()` stops
// the transfer in progress; the run then ends at the next album or folder that has files.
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
  enum class Kind { pictures, videos };
  QCoro::Task<bool> exportOne(Kind kind, QString directory, QString name, QStringList files,
                              qint64 total, ExportAllDataSummary* summary);
  struct CopyCallbacks {
    ScopeLinkClient::DoneCallback onDone;
    ScopeLinkClient::ErrorCallback onError;
    ScopeLinkClient::ProgressCallback onProgress;
  };
  // Built outside the coroutines: GCC mishandles capturing lambdas inside coroutine bodies.
  CopyCallbacks callbacksFor(const QString& name, ExportAllDataSummary* summary);
  void report(ExportAllDataStatus status, std::optional<QString> message, qint64 current = 0,
              qint64 total = 0, QString fileName = {});
  void end(ExportAllDataSummary* summary, ExportAllDataStatus status, const QString& message);

  std::shared_ptr<ScopeLinkClient> _files;
  bool _exportCancelled = false;
};
