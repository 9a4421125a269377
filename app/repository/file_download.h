#pragma once

#include "repository/cancel_token.h"

#include <QFile>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

// How one transfer ended. `received` counts the body bytes written, also after a failure.
struct DownloadOutcome {
  enum class Kind { completed, failed, cancelled };
  Kind kind = Kind::failed;
  QString error;  // for `failed`: what went wrong, as the network or file layer says it
  qint64 received = 0;
  qint64 announced = -1;  // the length the server announced, -1 when it announced none
};

// Idle transfer handles of one client, kept so that the next transfer reuses their connection.
class TransferHandles;
std::shared_ptr<TransferHandles> makeTransferHandles();

// Streams one HTTP GET into a file, chunk by chunk, so memory stays constant however large the
// file. The transfer runs on a worker thread with libcurl (the engine of the curl tool), which
// writes each chunk straight to a hidden temporary file in the target's folder; `commit()` then
// renames it onto the target, so an existing file is only ever replaced by a complete one.
// Anything not committed is deleted, also when the application object is destroyed while the
// download still exists (quitting during a transfer). Only transport headers are sent (no
// application headers). Used for the update server's packages: redirects are followed (at most
// 5) and the system's proxy settings apply. (Telescope files are copied by the transfer engine,
// transfer/transfer_engine.h.)
//
// The connect limit is Timings::httpConnectTimeout; once connected there is no time limit.
// Progress reaches the UI thread as queued calls, at most one every 20 ms (a call then sees the
// latest count); the final count is always delivered, before `finished`. `finished` is always
// emitted from the event loop.
class FileDownload : public QObject {
  Q_OBJECT
 public:
  using Progress = std::function<void(qint64 received, qint64 announced)>;

  FileDownload(std::shared_ptr<TransferHandles> handles, QUrl url, QString targetPath,
               std::shared_ptr<CancelToken> token, Progress onProgress, QObject* parent = nullptr);
  // Stops a transfer still running and waits for its worker (at most about a second).
  ~FileDownload() override;

  void start();
  bool isFinished() const { return _finished; }
  const DownloadOutcome& outcome() const { return _outcome; }

  // The received body while it is not committed (for checks such as a digest).
  QString receivedFilePath() const { return _tempPath; }
  // Moves a completed transfer onto the target path, replacing what is there. Returns false and
  // sets `error` when that fails (the received file is then deleted).
  bool commit(QString* error);
  // Stops the transfer at once, waits for its worker and deletes what was received; a download
  // still running ends as cancelled (`finished` follows from the event loop, if it runs).
  void abandon();

  struct Job;  // the worker's side

 Q_SIGNALS:
  void finished();

 private:
  void onJobProgress();
  void onJobEnded();
  void finish(DownloadOutcome::Kind kind, const QString& error = {});
  void discard();
  void stopWorker();

  std::shared_ptr<TransferHandles> _handles;
  QUrl _url;
  QString _targetPath;
  QString _tempPath;
  std::shared_ptr<CancelToken> _token;
  Progress _onProgress;
  QFile _file;
  std::shared_ptr<Job> _job;
  DownloadOutcome _outcome;
  qint64 _delivered = 0;  // the count the progress callback last saw
  bool _finished = false;
};
