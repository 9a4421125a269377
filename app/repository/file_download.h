#pragma once

#include "repository/cancel_token.h"

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// How one transfer ended. `received` counts the body bytes written, also after a failure.
struct DownloadOutcome {
  enum class Kind { completed, failed, cancelled };
  Kind kind = Kind::failed;
  QString error;  // for `failed`: what went wrong, as the network or file layer says it
  qint64 received = 0;
  qint64 announced = -1;  // the length the server announced, -1 when it announced none
};

// Streams one HTTP GET into a file, chunk by chunk, so memory stays constant however large the
// file. The body goes to a hidden temporary file in the target's folder; `commit()` then renames
// it onto the target, so an existing file is only ever replaced by a complete one. Anything not
// committed is deleted. Only transport headers are sent (no application headers).
//
// The connect limit (Timings::httpConnectTimeout) covers connecting and sending the request;
// once the request is out there is no time limit on the reply.
//
// `finished` is always emitted from the event loop (never from inside start() or a callback), so
// whoever waits for it may delete this object with deleteLater() when it resumes.
class FileDownload : public QObject {
  Q_OBJECT
 public:
  using Progress = std::function<void(qint64 received, qint64 announced)>;

  FileDownload(std::shared_ptr<QNetworkAccessManager> nam, QUrl url, QString targetPath,
               std::shared_ptr<CancelToken> token, Progress onProgress, QObject* parent = nullptr);
  ~FileDownload() override;

  void start();
  bool isFinished() const { return _finished; }
  const DownloadOutcome& outcome() const { return _outcome; }

  // The received body while it is not committed (for checks such as a digest).
  QString receivedFilePath() const { return _tempPath; }
  // Moves a completed transfer onto the target path, replacing what is there. Returns false and
  // sets `error` when that fails (the received file is then deleted).
  bool commit(QString* error);

 Q_SIGNALS:
  void finished();

 private:
  void onReadyRead();
  void onReplyFinished();
  void abortLater();
  void finish(DownloadOutcome::Kind kind, const QString& error = {});
  void discard();

  std::shared_ptr<QNetworkAccessManager> _nam;
  QUrl _url;
  QString _targetPath;
  QString _tempPath;
  std::shared_ptr<CancelToken> _token;
  Progress _onProgress;
  QFile _file;
  QPointer<QNetworkReply> _reply;
  QTimer _connectTimer;
  QByteArray _buffer;
  DownloadOutcome _outcome;
  bool _finished = false;
  bool _cancelled = false;
  bool _timedOut = false;
  bool _statusChecked = false;
  bool _statusOk = false;
  QString _writeError;
};
