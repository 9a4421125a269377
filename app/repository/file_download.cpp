#include "repository/file_download.h"

#include "util/timings.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>

#include <filesystem>
#include <system_error>

namespace {
constexpr qint64 kChunk = 1 << 20;
// Bounds what the network layer holds for us when the disk is slower than the network.
constexpr qint64 kReadBuffer = 4 << 20;

std::filesystem::path fsPath(const QString& path) {
#ifdef _WIN32
  return std::filesystem::path(path.toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}
}  // namespace

FileDownload::FileDownload(std::shared_ptr<QNetworkAccessManager> nam, QUrl url, QString targetPath,
                           std::shared_ptr<CancelToken> token, Progress onProgress, QObject* parent)
    : QObject(parent),
      _nam(std::move(nam)),
      _url(std::move(url)),
      _targetPath(std::move(targetPath)),
      _token(std::move(token)),
      _onProgress(std::move(onProgress)) {
  _connectTimer.setSingleShot(true);
}

FileDownload::~FileDownload() {
  if (_reply) {
    _reply->disconnect(this);
    _reply->abort();
    _reply->deleteLater();
  }
  discard();
}

void FileDownload::start() {
  const QFileInfo target(_targetPath);
  const QString folder = target.absolutePath();
  if (!QDir().mkpath(folder)) {
    finish(DownloadOutcome::Kind::failed,
           QStringLiteral("Cannot create the folder %1").arg(folder));
    return;
  }
  // A hidden name of our own in the same folder, so the final rename stays on one file system.
  for (int attempt = 0; attempt < 8 && !_file.isOpen(); ++attempt) {
    _tempPath =
        folder + QStringLiteral("/.telvane-%1.part")
                     .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    _file.setFileName(_tempPath);
    if (!_file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && QFile::exists(_tempPath))
      continue;
    if (!_file.isOpen()) break;
  }
  if (!_file.isOpen()) {
    const QString error = _file.errorString();
    _tempPath.clear();
    finish(DownloadOutcome::Kind::failed,
           QStringLiteral("Cannot write in %1: %2").arg(folder, error));
    return;
  }
  if (_token && _token->isCancelled()) {
    finish(DownloadOutcome::Kind::cancelled);
    return;
  }

  _buffer.resize(kChunk);
  QNetworkRequest request(_url);
  _reply = _nam->get(request);
  _reply->setReadBufferSize(kReadBuffer);
  connect(_reply, &QNetworkReply::readyRead, this, &FileDownload::onReadyRead);
  connect(_reply, &QNetworkReply::finished, this, &FileDownload::onReplyFinished);
  for (auto signal : {&QNetworkReply::requestSent, &QNetworkReply::metaDataChanged})
    connect(_reply, signal, &_connectTimer, qOverload<>(&QTimer::stop));
  connect(&_connectTimer, &QTimer::timeout, this, [this] {
    _timedOut = true;
    abortLater();
  });
  if (_token) {
    connect(_token.get(), &CancelToken::cancelled, this, [this] {
      _cancelled = true;
      abortLater();
    });
  }
  _connectTimer.start(Timings::current().httpConnectTimeout);
}

void FileDownload::abortLater() {
  // Never abort from inside another object's signal: the reply's `finished` would run the waiting
  // code in the middle of it.
  if (_reply) QMetaObject::invokeMethod(_reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

void FileDownload::onReadyRead() {
  if (!_reply) return;
  _connectTimer.stop();
  if (!_statusChecked) {
    _statusChecked = true;
    const int status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    _statusOk = status >= 200 && status <= 299;
    const QVariant length = _reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && _reply->rawHeader("Content-Encoding").isEmpty())
      _outcome.announced = length.toLongLong();
  }
  if (!_statusOk || !_writeError.isEmpty() || _cancelled || _timedOut) {
    _reply->skip(_reply->bytesAvailable());  // an error page or a transfer being stopped
    return;
  }
  qint64 n = 0;
  while ((n = _reply->read(_buffer.data(), _buffer.size())) > 0) {
    if (_file.write(_buffer.constData(), n) != n) {
      _writeError = _file.errorString();
      abortLater();
      return;
    }
    _outcome.received += n;
  }
  if (_onProgress) _onProgress(_outcome.received, _outcome.announced);
}

void FileDownload::onReplyFinished() {
  if (!_reply || _finished) return;
  _connectTimer.stop();
  if (!_cancelled && !_timedOut && _writeError.isEmpty()) onReadyRead();  // anything left
  const QVariant statusAttr = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const int status = statusAttr.toInt();
  const QString reason = QString::fromLatin1(
      _reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
  const auto error = _reply->error();
  const QString errorString = _reply->errorString();
  _reply->disconnect(this);
  _reply->deleteLater();
  _reply = nullptr;

  using Kind = DownloadOutcome::Kind;
  if (_cancelled) return finish(Kind::cancelled);
  if (_timedOut) {
    return finish(Kind::failed, QStringLiteral("No connection within %1 ms")
                                    .arg(Timings::current().httpConnectTimeout.count()));
  }
  if (!_writeError.isEmpty()) return finish(Kind::failed, _writeError);
  if (!statusAttr.isValid()) return finish(Kind::failed, errorString);
  if (status < 200 || status > 299) {
    return finish(Kind::failed,
                  QStringLiteral("The server answered %1 %2").arg(status).arg(reason).trimmed());
  }
  if (error != QNetworkReply::NoError) return finish(Kind::failed, errorString);
  if (_outcome.announced >= 0 && _outcome.received != _outcome.announced) {
    return finish(Kind::failed, QStringLiteral("The connection ended after %1 of %2 bytes")
                                    .arg(_outcome.received)
                                    .arg(_outcome.announced));
  }
  if (!_file.flush()) return finish(Kind::failed, _file.errorString());
  finish(Kind::completed);
}

void FileDownload::finish(DownloadOutcome::Kind kind, const QString& error) {
  _finished = true;
  _outcome.kind = kind;
  _outcome.error = error;
  if (kind != DownloadOutcome::Kind::completed) discard();
  QMetaObject::invokeMethod(this, &FileDownload::finished, Qt::QueuedConnection);
}

bool FileDownload::commit(QString* error) {
  if (_outcome.kind != DownloadOutcome::Kind::completed || _tempPath.isEmpty()) {
    if (error) *error = QStringLiteral("Nothing to save");
    return false;
  }
  _file.close();
  std::error_code ec;
  // Replaces an existing target in one step (rename(2); MoveFileEx with REPLACE_EXISTING).
  std::filesystem::rename(fsPath(_tempPath), fsPath(_targetPath), ec);
  if (ec) {
    if (error)
      *error = QStringLiteral("Cannot save %1: %2")
                   .arg(_targetPath, QString::fromLocal8Bit(ec.message().c_str()));
    discard();
    return false;
  }
  _tempPath.clear();
  return true;
}

void FileDownload::discard() {
  if (_file.isOpen()) _file.close();
  if (!_tempPath.isEmpty()) QFile::remove(_tempPath);
  _tempPath.clear();
}
