#include "repository/file_download.h"

#include "repository/http_status.h"
#include "util/fs_path.h"
#include "util/timings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThreadPool>

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

// ---- worker side ----------------------------------------------------------------------------

class TransferHandles {
 public:
  ~TransferHandles() {
    for (CURL* h : _idle) curl_easy_cleanup(h);
  }
  CURL* take() {
    {
      std::lock_guard lock(_mutex);
      if (!_idle.empty()) {
        CURL* h = _idle.back();
        _idle.pop_back();
        curl_easy_reset(h);  // keeps the handle's live connection
        return h;
      }
    }
    return curl_easy_init();
  }
  void give(CURL* h) {
    std::lock_guard lock(_mutex);
    _idle.push_back(h);
  }

 private:
  std::mutex _mutex;
  std::vector<CURL*> _idle;
};

std::shared_ptr<TransferHandles> makeTransferHandles() {
  return std::make_shared<TransferHandles>();
}

namespace {
constexpr long kBufferSize = 256 * 1024;
constexpr std::chrono::milliseconds kProgressInterval{20};

// The worker threads, and libcurl's one-time set-up. At exit every transfer still running is
// told to stop before the pool waits for its threads.
struct Workers {
  QThreadPool pool;
  std::atomic<bool> shuttingDown{false};
  Workers() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    pool.setMaxThreadCount(16);
  }
  ~Workers() {
    shuttingDown = true;
    pool.waitForDone();
  }
};

Workers& workers() {
  static Workers w;
  return w;
}
}  // namespace

struct FileDownload::Job {
  // Set before the worker starts; read-only there.
  std::string url;
  QFile* file = nullptr;
  long connectTimeoutMs = 5000;
  std::shared_ptr<TransferHandles> handles;
  FileDownload* receiver = nullptr;  // alive until `ended` (its destructor waits for it)

  // Shared while the transfer runs.
  std::atomic<bool> cancel{false};
  std::atomic<qint64> received{0};
  std::atomic<qint64> announced{-1};
  std::atomic<bool> progressPending{false};

  // Results, written by the worker before it posts the end.
  CURL* handle = nullptr;
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string reason;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  QString writeError;
  bool cancelled = false;

  std::mutex endMutex;
  std::condition_variable endCondition;
  bool ended = false;

  bool stopRequested() const { return cancel || workers().shuttingDown; }

  // Worker only: when progress was last posted.
  std::chrono::steady_clock::time_point lastPost{};

  void postProgress() {
    // At most one call every kProgressInterval, and one waiting is enough (it reads the latest
    // count): a call per chunk cost more CPU than the transfer itself. The UI thread delivers the
    // final count before the end.
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPost < kProgressInterval) return;
    if (progressPending.exchange(true)) return;
    lastPost = now;
    QMetaObject::invokeMethod(receiver, &FileDownload::onJobProgress, Qt::QueuedConnection);
  }

  static size_t onHeader(char* data, size_t size, size_t count, void* self) {
    auto* job = static_cast<Job*>(self);
    const std::string line(data, size * count);
    // "HTTP/1.1 404 Not Found": the reason phrase of the last response (after any redirect).
    if (line.rfind("HTTP/", 0) == 0) {
      const auto first = line.find(' ');
      const auto second = first == std::string::npos ? first : line.find(' ', first + 1);
      job->reason = second == std::string::npos ? std::string() : line.substr(second + 1);
      while (!job->reason.empty() && (job->reason.back() == '\r' || job->reason.back() == '\n'))
        job->reason.pop_back();
    }
    return size * count;
  }

  static size_t onBody(char* data, size_t size, size_t count, void* self) {
    auto* job = static_cast<Job*>(self);
    const size_t length = size * count;
    if (job->stopRequested()) return 0;  // makes libcurl end the transfer
    long status = 0;
    curl_easy_getinfo(job->handle, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) return length;  // an error page: not the file
    if (job->received == 0) {
      curl_off_t announced = -1;
      curl_easy_getinfo(job->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
      job->announced = announced;
    }
    if (job->file->write(data, static_cast<qint64>(length)) != static_cast<qint64>(length)) {
      job->writeError = job->file->errorString();
      return 0;
    }
    job->received += static_cast<qint64>(length);
    job->postProgress();
    return length;
  }

  // Called by libcurl at least once a second, so a stalled transfer still sees a cancel.
  static int onTick(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Job*>(self)->stopRequested() ? 1 : 0;
  }

  void run() {
    handle = handles->take();
    CURL* h = handle;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 0L);  // no limit once connected
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kBufferSize);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Job::onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Job::onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Job::onTick);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    code = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    cancelled = stopRequested();
    if (!writeError.isEmpty() || cancelled || code != CURLE_OK) {
      curl_easy_cleanup(h);  // its connection may be in the middle of a body
    } else {
      handles->give(h);
    }
    handle = nullptr;
    QMetaObject::invokeMethod(receiver, &FileDownload::onJobEnded, Qt::QueuedConnection);
    std::lock_guard lock(endMutex);
    ended = true;
    endCondition.notify_all();
  }
};

// ---- UI thread side -------------------------------------------------------------------------

namespace {
// Every download that exists (UI thread only). When the application object goes away, the
// event loop that would end them has stopped: what they received so far is deleted then, so
// quitting during a transfer leaves no partial file behind.
std::set<FileDownload*>& liveDownloads() {
  static std::set<FileDownload*> downloads;
  return downloads;
}

void abandonLiveDownloads() {
  const std::set<FileDownload*> downloads = liveDownloads();
  for (FileDownload* d : downloads) d->abandon();
}
}  // namespace

FileDownload::FileDownload(std::shared_ptr<TransferHandles> handles, QUrl url, QString targetPath,
                           std::shared_ptr<CancelToken> token, Progress onProgress, QObject* parent)
    : QObject(parent),
      _handles(std::move(handles)),
      _url(std::move(url)),
      _targetPath(std::move(targetPath)),
      _token(std::move(token)),
      _onProgress(std::move(onProgress)) {
  if (liveDownloads().empty()) qAddPostRoutine(abandonLiveDownloads);
  liveDownloads().insert(this);
}

FileDownload::~FileDownload() {
  liveDownloads().erase(this);
  if (liveDownloads().empty()) qRemovePostRoutine(abandonLiveDownloads);
  stopWorker();
  discard();
}

void FileDownload::stopWorker() {
  if (!_job) return;
  _job->cancel = true;
  std::unique_lock lock(_job->endMutex);
  _job->endCondition.wait(lock, [this] { return _job->ended; });
}

void FileDownload::abandon() {
  stopWorker();
  if (_finished) {
    discard();
  } else {
    _outcome.received = _job ? _job->received.load() : 0;
    _outcome.announced = _job ? _job->announced.load() : -1;
    finish(DownloadOutcome::Kind::cancelled);
  }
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
    if (_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) break;
    if (!QFile::exists(_tempPath)) break;  // not a name clash: give up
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

  _job = std::make_shared<Job>();
  _job->url = _url.toEncoded().toStdString();
  _job->file = &_file;
  _job->connectTimeoutMs = static_cast<long>(Timings::current().httpConnectTimeout.count());
  _job->handles = _handles;
  _job->receiver = this;
  if (_token) {
    connect(_token.get(), &CancelToken::cancelled, this, [job = _job] { job->cancel = true; });
  }
  std::shared_ptr<Job> job = _job;
  workers().pool.start([job] { job->run(); });
}

void FileDownload::onJobProgress() {
  if (!_job || _finished) return;
  _job->progressPending = false;
  _delivered = _job->received;
  if (_onProgress) _onProgress(_delivered, _job->announced);
}

void FileDownload::onJobEnded() {
  if (!_job || _finished) return;
  Job& job = *_job;
  if (job.received != _delivered) onJobProgress();  // the last count, before the end
  _outcome.received = job.received;
  _outcome.announced = job.announced;
  using Kind = DownloadOutcome::Kind;
  if (job.cancelled) return finish(Kind::cancelled);
  if (!job.writeError.isEmpty()) return finish(Kind::failed, job.writeError);
  if (job.code != CURLE_OK) {
    const QString detail = QString::fromLocal8Bit(job.errorBuffer);
    return finish(Kind::failed,
                  detail.isEmpty() ? QString::fromLatin1(curl_easy_strerror(job.code)) : detail);
  }
  if (job.status < 200 || job.status > 299) {
    return finish(Kind::failed, QStringLiteral("The server answered %1 %2")
                                    .arg(job.status)
                                    .arg(httpStatusText(static_cast<int>(job.status),
                                                        QByteArray::fromStdString(job.reason))));
  }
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
  std::filesystem::rename(toFsPath(_tempPath), toFsPath(_targetPath), ec);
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
