#include "transfer/transfer_engine.h"

#include "l10n/l10n.h"
#include "transfer/copy_records.h"
#include "transfer/partial_file.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStorageInfo>

#include <curl/curl.h>
#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

QString TransferSummary::countsText() const {
  const AppLocalizations& l = AppLocalizations::of();
  QString text = l.transferCountsTemplate();
  for (int n : {copied, alreadyThere, failed})
    text = AppLocalizations::fill(text, QString::number(n));
  return text;
}

QString TransferEngine::partialPath(const QString& targetPath) {
  const QFileInfo info(targetPath);
  return info.absolutePath() + QStringLiteral("/.") + info.fileName() +
         QStringLiteral(".telvane-part");
}

QString TransferEngine::resumeDataPath(const QString& targetPath) {
  const QFileInfo info(targetPath);
  return info.absolutePath() + QStringLiteral("/.") + info.fileName() +
         QStringLiteral(".telvane-resume");
}

namespace {
constexpr auto kTick = std::chrono::milliseconds(20);
constexpr auto kWindow = std::chrono::milliseconds(300);
constexpr double kWorthIt = 1.10;  // a connection stays when it raises the throughput this much
constexpr size_t kHashBuffer = 1 << 20;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

QDateTime listingTime(const QString& mtime) {
  return QDateTime::fromString(mtime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool sameTime(const QFileInfo& file, const QString& mtime) {
  const QDateTime listed = listingTime(mtime);
  return listed.isValid() && file.lastModified().toSecsSinceEpoch() == listed.toSecsSinceEpoch();
}

QString errnoText(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

// A path as the system's file calls take it (partial_file.h).
std::string nativePath(const QString& path) {
#ifdef Q_OS_WIN
  return path.toStdString();  // UTF-8
#else
  return QFile::encodeName(path).toStdString();
#endif
}

bool noRoom(int error) {
#ifdef EDQUOT
  if (error == EDQUOT) return true;
#endif
  return error == ENOSPC;
}

QString megabytes(qint64 bytes) {
  return QString::number(static_cast<double>(std::max<qint64>(bytes, 0)) / (1024.0 * 1024.0), 'f',
                         1) +
         QStringLiteral(" MB");
}

// SHA-256 of the first `length` bytes of a file; empty when it cannot be read.
QByteArray hashPrefix(const QString& path, qint64 length, QCryptographicHash* into) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  qint64 left = length;
  QByteArray buffer(static_cast<qsizetype>(kHashBuffer), Qt::Uninitialized);
  while (left > 0) {
    const qint64 n = file.read(buffer.data(), std::min<qint64>(left, buffer.size()));
    if (n <= 0) return {};
    into->addData(QByteArrayView(buffer.constData(), n));
    left -= n;
  }
  return QByteArrayLiteral("ok");
}

struct ResumeData {
  QString url;
  qint64 size = -1;
  QString mtime;
  QString validator;
  QString boot;        // partial_file::bootSession() when the partial was written
  qint64 durable = 0;  // bytes of the partial known flushed to the disk
};

std::optional<ResumeData> readResumeData(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QJsonObject o = QJsonDocument::fromJson(file.read(64 * 1024)).object();
  if (o.isEmpty()) return std::nullopt;
  return ResumeData{o.value(QStringLiteral("url")).toString(),
                    static_cast<qint64>(o.value(QStringLiteral("size")).toDouble(-1)),
                    o.value(QStringLiteral("mtime")).toString(),
                    o.value(QStringLiteral("validator")).toString(),
                    o.value(QStringLiteral("boot")).toString(),
                    static_cast<qint64>(o.value(QStringLiteral("durable")).toDouble(0))};
}

// Written beside the partial, then renamed into place, so a kill leaves the old or the new one.
bool writeResumeData(const QString& path, const ResumeData& data) {
  const QJsonObject o{{QStringLiteral("url"), data.url},
                      {QStringLiteral("size"), static_cast<double>(data.size)},
                      {QStringLiteral("mtime"), data.mtime},
                      {QStringLiteral("validator"), data.validator},
                      {QStringLiteral("boot"), data.boot},
                      {QStringLiteral("durable"), static_cast<double>(data.durable)}};
  const QString temporary = path + QStringLiteral(".new");
  QFile file(temporary);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  file.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
  file.close();
  int error = 0;
  return partial_file::replace(nativePath(temporary), nativePath(path), &error);
}

// How many bytes of a partial file can be trusted. A killed process loses nothing it wrote (the
// system keeps it), so within the boot that wrote it the partial's whole length holds; after a
// restart (a crash, a power cut) bytes never flushed may read back as zeros or garbage, so only
// the flushed part is kept.
qint64 trustedLength(const ResumeData& data, qint64 partialSize) {
  const std::string boot = partial_file::bootSession();
  if (!boot.empty() && data.boot == QString::fromStdString(boot)) return partialSize;
  return std::min(partialSize, data.durable);
}

std::once_flag curlInit;
}  // namespace

// ---- the worker -----------------------------------------------------------------------------

struct TransferEngine::Worker {
  enum class Abort { none, cancelled, stopped, rangeMismatch, status, write, tooLong };

  struct Transfer {
    int index = -1;
    CURL* easy = nullptr;
    int fd = -1;
    QString partial;
    QString resumeFile;
    qint64 offset = 0;   // bytes kept from an earlier attempt
    qint64 written = 0;  // bytes in the partial file now
    qint64 durable = 0;  // bytes of the partial known flushed
    QString validator;   // the resume record's
    qint64 reported = -1;
    QCryptographicHash hash{QCryptographicHash::Sha256};
    long status = 0;
    std::string reason;
    std::string etag;
    std::string lastModified;
    std::string contentRange;
    qint64 contentLength = -1;
    bool decided = false;
    bool resumed = false;
    Abort abort = Abort::none;
    int writeErrno = 0;
    int attempt = 0;
    bool restarted = false;
    Worker* worker = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
  };

  struct Event {
    enum class Type { progress, fileProgress, fileEnd, finished } type;
    TransferProgress progress;
    int index = -1;
    qint64 received = 0;
    TransferFileEnd end;
    TransferSummary summary;
  };

  struct Retry {
    int index;
    int attempt;
    Clock::time_point due;
  };

  // Set before the thread starts.
  TransferEngine* engine = nullptr;
  QList<TransferItem> items;
  TransferOptions options;

  std::atomic<bool> cancelRequested{false};
  std::thread thread;

  // Events for the engine's thread.
  std::mutex eventMutex;
  std::vector<Event> events;
  bool drainPosted = false;

  // Worker thread only.
  CURLM* multi = nullptr;
  CopyRecords* records = nullptr;
  std::deque<int> ready;
  std::vector<Retry> retries;
  std::map<CURL*, std::unique_ptr<Transfer>> active;
  std::vector<qint64> counted;  // bytes each file adds to bytesDone
  TransferSummary summary;
  TransferProgress snapshot;
  bool changed = true;
  Clock::time_point lastTick{};
  std::deque<std::pair<Clock::time_point, qint64>> rateSamples;
  // Adapting the pool.
  int limit = 1;
  int bestLimit = 0;
  double bestRate = 0;
  bool settled = false;
  Clock::time_point windowStart{};
  qint64 windowBytes = 0;

  void push(Event event) {
    bool post = false;
    {
      std::lock_guard lock(eventMutex);
      events.push_back(std::move(event));
      post = !drainPosted;
      drainPosted = true;
    }
    if (post) QMetaObject::invokeMethod(engine, &TransferEngine::drain, Qt::QueuedConnection);
  }

  std::vector<Event> takeEvents() {
    std::lock_guard lock(eventMutex);
    drainPosted = false;
    return std::exchange(events, {});
  }

  // The engine's thread wakes the worker's poll; the mutex keeps the handle alive meanwhile.
  std::mutex multiMutex;
  void wake() {
    std::lock_guard lock(multiMutex);
    if (multi) curl_multi_wakeup(multi);
  }

  // ---- per file ----

  void end(int index, TransferResult result, const QString& error = {}, qint64 bytes = 0,
           const QByteArray& sha = {}, bool resumed = false) {
    const TransferItem& item = items.at(index);
    switch (result) {
      case TransferResult::copied:
        ++summary.copied;
        break;
      case TransferResult::alreadyThere:
        ++summary.alreadyThere;
        break;
      case TransferResult::failed:
        ++summary.failed;
        summary.failures.append({item.name, error});
        break;
      case TransferResult::notOnTelescope:
        ++summary.notOnTelescope;
        break;
      case TransferResult::cancelled:
        break;
    }
    ++snapshot.filesDone;
    changed = true;
    if (result == TransferResult::copied) {
      // The file's last count comes before its end.
      Event last{.type = Event::Type::fileProgress};
      last.index = index;
      last.received = bytes;
      push(std::move(last));
    }
    Event e{.type = Event::Type::fileEnd};
    e.end = TransferFileEnd{index, result, error, bytes, sha, resumed};
    push(std::move(e));
  }

  void count(int index, qint64 bytes) {
    snapshot.bytesDone += bytes - counted[index];
    counted[index] = bytes;
    changed = true;
  }

  void stop(const QString& reason) {
    if (summary.stopReason.isEmpty()) summary.stopReason = reason;
  }

  QString noRoomMessage(const QString& folder) const {
    const qint64 free = freeSpace(folder);
    return QStringLiteral("Not enough space in %1: %2 needed, %3 free.")
        .arg(QDir::toNativeSeparators(folder), megabytes(snapshot.bytesTotal - snapshot.bytesDone),
             megabytes(free));
  }

  qint64 freeSpace(const QString& folder) const {
    if (options.freeSpace) return options.freeSpace(folder);
    const qint64 free = partial_file::freeBytes(nativePath(folder));
    return free >= 0 ? free : QStorageInfo(folder).bytesAvailable();
  }

  void removePartial(const QString& target) {
    QFile::remove(TransferEngine::partialPath(target));
    QFile::remove(TransferEngine::resumeDataPath(target));
  }

  // Starts file `index`, or ends it at once (already there, no room). False when the batch must
  // stop.
  bool begin(int index, int attempt, bool restarted) {
    const TransferItem& item = items.at(index);
    const QFileInfo target(item.targetPath);
    const QString folder = target.absolutePath();

    if (target.isFile() && sameTime(target, item.mtime)) {
      bool there = !item.companion && item.size >= 0 && target.size() == item.size;
      // A companion is not listed: its size is the one recorded when it was copied.
      if (item.companion) {
        const auto record = records->find(target.absoluteFilePath());
        there = record && record->size == target.size();
      }
      if (there) {
        removePartial(item.targetPath);
        count(index, target.size());
        end(index, TransferResult::alreadyThere, {}, target.size());
        return true;
      }
    }
    if (item.companion && !target.exists() && records->isAbsent(target.absoluteFilePath())) {
      end(index, TransferResult::notOnTelescope);
      return true;
    }

    if (!QDir().mkpath(folder) || !QFileInfo(folder).isWritable()) {
      stop(QStringLiteral("Cannot write in %1: the folder cannot be created or is not writable.")
               .arg(QDir::toNativeSeparators(folder)));
      end(index, TransferResult::failed, summary.stopReason);
      return false;
    }

    auto t = std::make_unique<Transfer>();
    t->index = index;
    t->worker = this;
    t->attempt = attempt;
    t->restarted = restarted;
    t->partial = TransferEngine::partialPath(item.targetPath);
    t->resumeFile = TransferEngine::resumeDataPath(item.targetPath);

    // Resume only a partial of this very file: same address, same listing size and time.
    const QFileInfo partialInfo(t->partial);
    const auto resume = readResumeData(t->resumeFile);
    if (partialInfo.isFile() && resume && resume->url == item.url.toString() &&
        resume->size == item.size && resume->mtime == item.mtime && !resume->validator.isEmpty() &&
        partialInfo.size() > 0 && (item.size < 0 || partialInfo.size() < item.size)) {
      t->offset = trustedLength(*resume, partialInfo.size());
      t->durable = std::min(resume->durable, t->offset);
      t->validator = resume->validator;
      if (t->offset > 0 && hashPrefix(t->partial, t->offset, &t->hash).isEmpty()) {
        t->offset = 0;
        t->hash.reset();
      }
    }
    if (t->offset == 0) removePartial(item.targetPath);

    const qint64 needed = item.size >= 0 ? item.size - t->offset : 0;
    if (needed > 0 && freeSpace(folder) < needed) {
      stop(noRoomMessage(folder));
      end(index, TransferResult::failed, summary.stopReason);
      return false;
    }

    // Opened at the trusted length: anything beyond it is cut.
    int error = 0;
    t->fd = partial_file::open(nativePath(t->partial), t->offset, &error);
    if (t->fd < 0) {
      stop(QStringLiteral("Cannot write in %1: %2.")
               .arg(QDir::toNativeSeparators(folder), errnoText(error)));
      end(index, TransferResult::failed, summary.stopReason);
      return false;
    }
    t->written = t->offset;
    t->resumed = t->offset > 0;
    count(index, t->written);

    CURL* h = curl_easy_init();
    t->easy = h;
    const QByteArray url = item.url.toEncoded();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options.connectTimeout.count()));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1024L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stallSeconds));
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 128L * 1024L);
    if (options.receiveBuffer > 0) {
      curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, &Worker::onSocket);
      curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, this);
    }
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Worker::onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Worker::onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, t.get());
    if (t->offset > 0) {
      const std::string range = std::to_string(t->offset) + "-";
      curl_easy_setopt(h, CURLOPT_RANGE, range.c_str());  // copied by libcurl
      const std::string ifRange = "If-Range: " + t->validator.toStdString();
      t->headers = curl_slist_append(nullptr, ifRange.c_str());
      curl_easy_setopt(h, CURLOPT_HTTPHEADER, t->headers);
    }
    curl_multi_add_handle(multi, h);
    active.emplace(h, std::move(t));
    changed = true;
    return true;
  }

  // Bytes the system holds in a connection's receive buffer are lost when the process is killed
  // and come a second time: the buffer is kept to what the link needs (options.receiveBuffer)
  // instead of the several MiB the system grows it to when the disk makes us lag.
  static int onSocket(void* self, curl_socket_t socket, curlsocktype purpose) {
    if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKOPT_OK;
    const int size = static_cast<Worker*>(self)->options.receiveBuffer;
    ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size);
    return CURL_SOCKOPT_OK;
  }

  static size_t onHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const std::string line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
      // A new response (after an interim one): forget the earlier headers.
      t->etag.clear();
      t->lastModified.clear();
      t->contentRange.clear();
      t->contentLength = -1;
      const auto first = line.find(' ');
      t->status = first == std::string::npos ? 0 : std::atol(line.c_str() + first + 1);
      const auto second = first == std::string::npos ? first : line.find(' ', first + 1);
      t->reason = second == std::string::npos ? std::string() : trimmed(line.substr(second + 1));
      return size * count;
    }
    const auto colon = line.find(':');
    if (colon == std::string::npos) return size * count;
    const std::string name = lower(line.substr(0, colon));
    const std::string value = trimmed(line.substr(colon + 1));
    if (name == "etag")
      t->etag = value;
    else if (name == "last-modified")
      t->lastModified = value;
    else if (name == "content-range")
      t->contentRange = value;
    else if (name == "content-length")
      t->contentLength = std::atoll(value.c_str());
    return size * count;
  }

  // What the response means for the partial file, decided once before its first byte.
  bool decide(Transfer* t) {
    const TransferItem& item = items.at(t->index);
    t->decided = true;
    if (t->status == 206 && t->offset > 0) {
      // "bytes FIRST-LAST/TOTAL" must continue the partial up to the listing's size.
      long long first = -1, last = -1, total = -1;
      if (std::sscanf(t->contentRange.c_str(), "bytes %lld-%lld/%lld", &first, &last, &total) !=
              3 ||
          first != t->offset || (item.size >= 0 && (total != item.size || last != total - 1))) {
        t->abort = Abort::rangeMismatch;
        return false;
      }
    } else if (t->status == 200) {
      if (t->offset > 0) {
        // The server sends the whole file (no ranges, or the file changed): start over.
        if (!partial_file::resize(t->fd, 0, &t->writeErrno)) {
          t->abort = Abort::write;
          return false;
        }
        t->hash.reset();
        t->offset = 0;
        t->written = 0;
        t->durable = 0;
        t->resumed = false;
        count(t->index, 0);
      }
    } else {
      t->abort = Abort::status;
      return false;
    }
    const std::string validator = !t->etag.empty() ? t->etag : t->lastModified;
    t->validator = QString::fromStdString(validator);
    if (!validator.empty()) writeResume(t);
    return true;
  }

  static size_t onBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    Worker* w = t->worker;
    const size_t length = size * count;
    if (!t->decided && !w->decide(t)) return 0;
    const TransferItem& item = w->items.at(t->index);
    if (item.size >= 0 && t->written + static_cast<qint64>(length) > item.size) {
      t->abort = Abort::tooLong;
      return 0;
    }
    size_t done = 0;
    while (done < length) {
      int error = 0;
      qint64 n = 0;
      if (w->options.write) {
        n = w->options.write(t->fd, data + done, length - done);
        error = errno;
        if (n < 0 && error == EINTR) continue;
      } else {
        n = partial_file::write(t->fd, data + done, length - done, &error);
      }
      if (n <= 0) {
        t->writeErrno = n < 0 ? error : ENOSPC;
        t->abort = Abort::write;
        return 0;
      }
      done += static_cast<size_t>(n);
    }
    t->hash.addData(QByteArrayView(data, static_cast<qsizetype>(length)));
    t->written += static_cast<qint64>(length);
    w->summary.bytesFetched += static_cast<qint64>(length);
    w->windowBytes += static_cast<qint64>(length);
    w->count(t->index, t->written);
    if (item.size < 0) w->knownTotal(t);
    return length;
  }

  // A companion's length becomes part of the batch's total once the server announced it.
  std::map<int, qint64> announced;
  void knownTotal(Transfer* t) {
    if (t->contentLength < 0 || announced.count(t->index)) return;
    announced[t->index] = t->offset + t->contentLength;
    snapshot.bytesTotal += t->offset + t->contentLength;
  }

  // Ends the transfer's connection (its file stays open).
  void disconnect(Transfer* t) {
    if (t->easy) {
      curl_multi_remove_handle(multi, t->easy);
      curl_easy_cleanup(t->easy);
      t->easy = nullptr;
    }
  }

  void close(Transfer* t) {
    disconnect(t);
    if (t->headers) curl_slist_free_all(t->headers);
    t->headers = nullptr;
    partial_file::close(t->fd);
    t->fd = -1;
  }

  void writeResume(const Transfer* t) {
    const TransferItem& item = items.at(t->index);
    writeResumeData(t->resumeFile,
                    ResumeData{item.url.toString(), item.size, item.mtime, t->validator,
                               QString::fromStdString(partial_file::bootSession()), t->durable});
  }

  // A partial kept for a later run: flushed and recorded as such, so even a restart of the
  // machine keeps it. (A retry within the run needs neither.)
  void keepResumable(Transfer* t) {
    int error = 0;
    if (t->fd < 0 || t->validator.isEmpty() || t->written <= t->durable ||
        !QFile::exists(t->resumeFile) || !partial_file::flush(t->fd, &error))
      return;
    t->durable = t->written;
    writeResume(t);
  }

  QString curlError(const Transfer* t, CURLcode code) const {
    const QString text = QString::fromUtf8(t->errorBuffer);
    return text.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : text;
  }

  // The full read-back of a finished partial matches the hash computed while it streamed.
  bool readBackMatches(const Transfer* t, const QByteArray& expected, QString* error) {
    int flushError = 0;
    if (!partial_file::flush(t->fd, &flushError)) {
      *error = QStringLiteral("the copy could not be flushed to disk: ") + errnoText(flushError);
      return false;
    }
    QCryptographicHash again(QCryptographicHash::Sha256);
    if (hashPrefix(t->partial, t->written, &again).isEmpty() ||
        QFileInfo(t->partial).size() != t->written) {
      *error = QStringLiteral("the copy could not be read back");
      return false;
    }
    if (again.result().toHex() != expected) {
      *error = QStringLiteral("the copy read back differs from what was received");
      return false;
    }
    return true;
  }

  void finishTransfer(std::unique_ptr<Transfer> t, CURLcode code) {
    const int index = t->index;
    const TransferItem& item = items.at(index);
    if (!t->decided && code == CURLE_OK && t->abort == Abort::none) decide(t.get());
    if (item.size < 0) knownTotal(t.get());
    const Abort abort = t->abort;

    if (abort == Abort::cancelled || abort == Abort::stopped) {
      keepResumable(t.get());
      close(t.get());
      if (abort == Abort::cancelled)
        end(index, TransferResult::cancelled, {}, t->written);
      else
        end(index, TransferResult::failed, summary.stopReason, t->written);
      return;
    }
    if (abort == Abort::write) {
      keepResumable(t.get());
      close(t.get());
      const QString folder = QFileInfo(item.targetPath).absolutePath();
      stop(noRoom(t->writeErrno)
               ? noRoomMessage(folder)
               : QStringLiteral("Cannot write in %1: %2.")
                     .arg(QDir::toNativeSeparators(folder), errnoText(t->writeErrno)));
      end(index, TransferResult::failed, summary.stopReason, t->written);
      return;
    }
    if (abort == Abort::rangeMismatch || (abort == Abort::status && t->status == 416)) {
      // The server's range does not continue the partial: drop it and fetch the whole file once.
      close(t.get());
      removePartial(item.targetPath);
      count(index, 0);
      if (!t->restarted) {
        ready.push_front(index);
        pendingRestart.insert(index);
        return;
      }
      end(index, TransferResult::failed,
          QStringLiteral("the server's answer does not continue the partial copy"));
      return;
    }
    if (abort == Abort::tooLong) {
      close(t.get());
      removePartial(item.targetPath);
      end(index, TransferResult::failed,
          QStringLiteral("the file changed on the telescope during the copy (longer than listed)"));
      return;
    }
    if (abort == Abort::status || (code == CURLE_OK && t->status != 200 && t->status != 206)) {
      close(t.get());
      if (t->status == 404) {
        removePartial(item.targetPath);  // its source is gone
        if (item.companion) {
          records->addAbsent(QFileInfo(item.targetPath).absoluteFilePath(), item.kind, item.source,
                             item.name);
          end(index, TransferResult::notOnTelescope);
          return;
        }
        end(index, TransferResult::failed, QStringLiteral("not found on the telescope"));
        return;
      }
      end(index, TransferResult::failed,
          QStringLiteral("HTTP %1 %2").arg(t->status).arg(QString::fromStdString(t->reason)));
      return;
    }
    if (code != CURLE_OK) {
      // A dropped connection or a stalled read: try again from where it stopped.
      const QString error = curlError(t.get(), code);
      if (t->attempt < options.retries) {
        close(t.get());
        const auto delay = options.retryDelay * (1 << t->attempt);
        retries.push_back(Retry{index, t->attempt + 1, Clock::now() + delay});
        return;
      }
      keepResumable(t.get());
      close(t.get());
      end(index, TransferResult::failed, error, t->written);
      return;
    }

    // The response is complete: is the copy?
    const qint64 expected = item.size >= 0 ? item.size : t->offset + t->contentLength;
    if ((item.size >= 0 && t->written != item.size) ||
        (t->contentLength >= 0 && t->offset + t->contentLength != t->written)) {
      close(t.get());
      removePartial(item.targetPath);
      count(index, 0);
      end(index, TransferResult::failed,
          QStringLiteral("incomplete: %1 of %2 bytes received").arg(t->written).arg(expected));
      return;
    }
    const QByteArray sha = t->hash.result().toHex();
    QString error;
    if (options.verify && !readBackMatches(t.get(), sha, &error)) {
      close(t.get());
      removePartial(item.targetPath);
      count(index, 0);
      end(index, TransferResult::failed, error);
      return;
    }
    // The copy takes the listing's time, so the next run sees it is already there.
    const QDateTime listed = listingTime(item.mtime);
    int timeError = 0;
    if (listed.isValid())
      partial_file::setModificationTime(t->fd, listed.toSecsSinceEpoch(), &timeError);
    close(t.get());
    int errorNumber = 0;
    if (!partial_file::replace(nativePath(t->partial), nativePath(item.targetPath), &errorNumber)) {
      removePartial(item.targetPath);
      count(index, 0);
      end(index, TransferResult::failed,
          QStringLiteral("the copy could not take its name: ") + errnoText(errorNumber));
      return;
    }
    QFile::remove(t->resumeFile);
    records->add(CopyRecord{QFileInfo(item.targetPath).absoluteFilePath(), item.kind, item.source,
                            item.name, t->written, item.mtime, sha,
                            QDateTime::currentDateTimeUtc()});
    end(index, TransferResult::copied, {}, t->written, sha, t->resumed);
  }

  std::set<int> pendingRestart;

  void abortAll(Abort why) {
    std::vector<std::unique_ptr<Transfer>> stopping;
    for (auto& [easy, t] : active) {
      t->abort = why;
      disconnect(t.get());  // every connection first: flushing the partials takes a while
      stopping.push_back(std::move(t));
    }
    active.clear();
    for (auto& t : stopping) finishTransfer(std::move(t), CURLE_ABORTED_BY_CALLBACK);
    // Files waiting for a retry had started: they end too.
    for (const Retry& r : retries)
      end(r.index, why == Abort::cancelled ? TransferResult::cancelled : TransferResult::failed,
          why == Abort::cancelled ? QString() : summary.stopReason);
    retries.clear();
    for (const auto& [index, attempt] : retryReady)
      end(index, why == Abort::cancelled ? TransferResult::cancelled : TransferResult::failed,
          why == Abort::cancelled ? QString() : summary.stopReason);
    retryReady.clear();
    for (const int index : pendingRestart) {
      ready.erase(std::remove(ready.begin(), ready.end(), index), ready.end());
      end(index, why == Abort::cancelled ? TransferResult::cancelled : TransferResult::failed,
          why == Abort::cancelled ? QString() : summary.stopReason);
    }
    pendingRestart.clear();
  }

  void adapt() {
    if (settled || !options.adaptive) return;
    const auto now = Clock::now();
    // Only a busy pool says anything about the link. (Between one file's end and the next
    // one's start the pool is briefly short: that is still a busy pool while files wait.)
    if (static_cast<int>(active.size()) < limit && ready.empty() && retryReady.empty()) {
      windowStart = now;
      windowBytes = 0;
      return;
    }
    if (now - windowStart < kWindow) return;
    const double rate =
        static_cast<double>(windowBytes) / std::chrono::duration<double>(now - windowStart).count();
    if (bestLimit == 0 || rate > bestRate * kWorthIt) {
      bestLimit = limit;
      bestRate = std::max(rate, bestRate);
      if (limit < options.maxConnections)
        ++limit;
      else
        settled = true;
    } else {
      limit = bestLimit;  // the last connection did not pay: go back
      settled = true;
    }
    windowStart = now;
    windowBytes = 0;
  }

  void tick(bool force) {
    const auto now = Clock::now();
    if (!force && (!changed || now - lastTick < kTick)) return;
    lastTick = now;
    changed = false;
    rateSamples.emplace_back(now, summary.bytesFetched);
    while (rateSamples.size() > 2 && now - rateSamples.front().first > std::chrono::seconds(1))
      rateSamples.pop_front();
    const auto& [then, bytesThen] = rateSamples.front();
    const double seconds = std::chrono::duration<double>(now - then).count();
    snapshot.bytesPerSecond = seconds > 0.05
                                  ? static_cast<double>(summary.bytesFetched - bytesThen) / seconds
                                  : snapshot.bytesPerSecond;
    snapshot.inFlight.clear();
    for (auto& [easy, t] : active) {
      snapshot.inFlight << items.at(t->index).name;
      if (t->reported != t->written) {
        t->reported = t->written;
        Event e{.type = Event::Type::fileProgress};
        e.index = t->index;
        e.received = t->written;
        push(std::move(e));
      }
    }
    snapshot.connections = limit;
    Event e{.type = Event::Type::progress};
    e.progress = snapshot;
    push(std::move(e));
  }

  void run() {
    CopyRecords store(options.recordsPath.isEmpty() ? CopyRecords::defaultPath()
                                                    : options.recordsPath);
    records = &store;
    {
      std::lock_guard lock(multiMutex);
      multi = curl_multi_init();
    }
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, static_cast<long>(options.maxConnections + 2));
    counted.assign(static_cast<size_t>(items.size()), 0);
    snapshot.filesTotal = static_cast<int>(items.size());
    for (const TransferItem& item : items) snapshot.bytesTotal += std::max<qint64>(item.size, 0);
    for (int i = 0; i < items.size(); ++i) ready.push_back(i);
    limit = options.adaptive ? std::min(2, options.maxConnections) : options.maxConnections;
    limit = std::max(limit, 1);
    windowStart = Clock::now();

    while (true) {
      if (cancelRequested) {
        summary.cancelled = true;
        abortAll(Abort::cancelled);
        break;
      }
      if (!summary.stopReason.isEmpty()) {
        abortAll(Abort::stopped);
        // Files never started are not copied either: each says why.
        while (!ready.empty()) {
          const int index = ready.front();
          ready.pop_front();
          end(index, TransferResult::failed, summary.stopReason);
        }
        break;
      }
      const auto now = Clock::now();
      for (auto it = retries.begin(); it != retries.end();) {
        if (it->due <= now) {
          retryReady.push_back({it->index, it->attempt});
          it = retries.erase(it);
        } else {
          ++it;
        }
      }
      bool stopNow = false;
      while (static_cast<int>(active.size()) < limit && !stopNow) {
        if (!retryReady.empty()) {
          const auto [index, attempt] = retryReady.front();
          retryReady.pop_front();
          stopNow = !begin(index, attempt, false);
        } else if (!ready.empty()) {
          const int index = ready.front();
          ready.pop_front();
          const bool restart = pendingRestart.erase(index) > 0;
          stopNow = !begin(index, 0, restart);
        } else {
          break;
        }
      }
      if (stopNow) continue;
      if (active.empty() && ready.empty() && retries.empty() && retryReady.empty()) break;

      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        auto it = active.find(message->easy_handle);
        if (it == active.end()) continue;
        std::unique_ptr<Transfer> t = std::move(it->second);
        active.erase(it);
        finishTransfer(std::move(t), message->data.result);
      }
      adapt();
      tick(false);
      // A connection freed just now takes the next file at once: waiting in the poll for another
      // transfer's bytes would leave it idle for up to a round trip per file.
      const bool slotFree =
          static_cast<int>(active.size()) < limit && (!ready.empty() || !retryReady.empty());
      if (!slotFree && (!active.empty() || !retries.empty()))
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(kTick.count()), nullptr);
    }
    tick(true);
    {
      std::lock_guard lock(multiMutex);
      curl_multi_cleanup(multi);
      multi = nullptr;
    }
    records = nullptr;
    Event e{.type = Event::Type::finished};
    e.summary = summary;
    push(std::move(e));
  }

  std::deque<std::pair<int, int>> retryReady;
};

// ---- the engine -----------------------------------------------------------------------------

TransferEngine::TransferEngine(TransferOptions options, QObject* parent)
    : QObject(parent), _options(std::move(options)) {
  std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  _options.maxConnections = std::max(1, _options.maxConnections);
}

TransferEngine::~TransferEngine() {
  if (_worker) {
    _worker->cancelRequested = true;
    _worker->wake();
    if (_worker->thread.joinable()) _worker->thread.join();
  }
}

void TransferEngine::start(QList<TransferItem> items) {
  if (_worker) return;
  _items = std::move(items);
  _running = true;
  _worker = std::make_shared<Worker>();
  _worker->engine = this;
  _worker->items = _items;
  _worker->options = _options;
  _worker->thread = std::thread([worker = _worker.get()] { worker->run(); });
}

void TransferEngine::cancel() {
  if (!_worker || _finished) return;
  _worker->cancelRequested = true;
  _worker->wake();
}

void TransferEngine::drain() {
  if (!_worker) return;
  QPointer<TransferEngine> guard(this);
  for (Worker::Event& e : _worker->takeEvents()) {
    switch (e.type) {
      case Worker::Event::Type::progress:
        Q_EMIT progress(e.progress);
        break;
      case Worker::Event::Type::fileProgress:
        Q_EMIT fileProgress(e.index, e.received);
        break;
      case Worker::Event::Type::fileEnd:
        Q_EMIT fileFinished(e.end);
        break;
      case Worker::Event::Type::finished:
        if (_worker->thread.joinable()) _worker->thread.join();
        _summary = e.summary;
        _running = false;
        _finished = true;
        Q_EMIT finished(_summary);
        break;
    }
    if (!guard) return;
  }
}
