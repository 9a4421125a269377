#include "transfer/transfer_engine.h"

// The worker: the queue of files and the retries, the loop on libcurl's multi handle, what each
// end of a transfer leads to (retry, start over, fail, hand to the finisher), and the events
// for the engine's thread. The parts it drives own the rest: connection_pool.h (how many
// connections, libcurl's handles), transfer_response.h (one response and the resume decision),
// partial_copy.h (the partial file and its resume record), hash_pipeline.h, copy_finisher.h,
// batch_records.h and copy_rules.h.

#include "l10n/l10n.h"
#include "transfer/batch_records.h"
#include "transfer/connection_pool.h"
#include "transfer/copy_finisher.h"
#include "transfer/copy_records.h"
#include "transfer/copy_rules.h"
#include "transfer/hash_pipeline.h"
#include "transfer/partial_copy.h"
#include "transfer/partial_file.h"
#include "transfer/transfer_response.h"
#include "util/digest.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
  return partial_copy::partialPath(targetPath);
}

QString TransferEngine::resumeDataPath(const QString& targetPath) {
  return partial_copy::resumeRecordPath(targetPath);
}

namespace {
constexpr auto kTick = std::chrono::milliseconds(20);
// A file of at most this many bytes gets no resume record while it streams: if the process is
// killed during it, the next run fetches those few bytes again, which costs less than writing,
// renaming and removing a record for every small file. (A file that ends kept — cancelled,
// stopped, failed — gets its record then, whatever its size.)
constexpr qint64 kResumeRecordAbove = 64 * 1024;

QDateTime listingTime(const QString& mtime) {
  // "yyyy-MM-dd HH:mm:ss" read by hand (QDateTime::fromString builds a parser at every call);
  // anything else goes to Qt's parser.
  const auto number = [&mtime](qsizetype at, qsizetype length) {
    int n = 0;
    for (qsizetype i = at; i < at + length; ++i) {
      const char16_t c = mtime.at(i).unicode();
      if (c < u'0' || c > u'9') return -1;
      n = n * 10 + (c - u'0');
    }
    return n;
  };
  if (mtime.size() == 19 && mtime.at(4) == u'-' && mtime.at(7) == u'-' && mtime.at(10) == u' ' &&
      mtime.at(13) == u':' && mtime.at(16) == u':') {
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    if (date.isValid() && time.isValid()) return QDateTime(date, time);
  }
  return QDateTime::fromString(mtime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

using partial_copy::errnoText;

using partial_copy::nativePath;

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

std::once_flag curlInit;
}  // namespace

// ---- the worker -----------------------------------------------------------------------------

struct TransferEngine::Worker {
  enum class Abort { none, cancelled, stopped, rangeMismatch, status, write, tooLong, open };

  struct Transfer {
    explicit Transfer(partial_copy::PartialFile::WriteCall write) : file(std::move(write)) {}
    int index = -1;
    CurlHeaders headers;             // the request's If-Range; libcurl reads it while `easy` runs
    CurlEasy easy;                   // while it runs; back to the idle handles after
    partial_copy::PartialFile file;  // the partial, open while the transfer runs
    QString partial;
    QString resumeFile;
    qint64 offset = 0;   // bytes kept from an earlier attempt
    qint64 written = 0;  // bytes in the partial file now
    qint64 durable = 0;  // bytes of the partial known flushed
    QString validator;   // the resume record's
    qint64 reported = -1;
    std::unique_ptr<HashPipeline::Stream> hash;  // SHA-256 of the partial, beside the writes
    TransferResponse response;
    qint64 rangeTotal = -1;  // a 206's total
    // A body that starts with "{" is kept (up to 64 KiB) to tell the file service's error
    // envelope from a file.
    bool probe = false;
    QByteArray head;
    bool decided = false;
    bool resumed = false;
    bool recorded = false;       // a resume record may be on the disk (found or written)
    bool recordCurrent = false;  // it describes this transfer as it is now
    Abort abort = Abort::none;
    int writeErrno = 0;   // why the partial could not be written (or opened)
    bool opened = false;  // the partial's open was tried (openPartial)
    int attempt = 0;
    bool restarted = false;
    Worker* worker = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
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
  std::optional<BatchRecords> added;       // the copies this batch records
  std::optional<EasyHandles> idleHandles;  // for the whole run
  QString boot;                            // partial_file::bootSession(), read once
  // Target folders already created and found writable, with the free space last asked for and
  // the bytes planned into them since: the system is asked again only when the plan no longer
  // fits what it said.
  struct Folder {
    qint64 free = -1;
    qint64 planned = 0;
  };
  std::map<QString, Folder> folders;
  // Where each file lands (copy_rules::place), read at the start from the records.
  QList<copy_rules::Placement> placements;
  // Copies whose bytes are all in, being made durable under their names (copy_finisher.h), and
  // what the worker needs to record and end each of them afterwards.
  std::unique_ptr<CopyFinisher> finisher;
  struct Finishing {
    CopyRecord copy;
    bool whole = true;
    bool resumed = false;
  };
  std::map<int, Finishing> finishing;
  std::deque<int> ready;
  std::vector<Retry> retries;
  std::unique_ptr<HashPipeline> hasher;  // for the whole run; outlives every transfer
  std::map<CURL*, std::unique_ptr<Transfer>> active;
  std::vector<qint64> counted;  // bytes each file adds to bytesDone
  TransferSummary summary;
  TransferProgress snapshot;
  bool changed = true;
  Clock::time_point lastTick{};
  std::deque<std::pair<Clock::time_point, qint64>> rateSamples;
  std::optional<PoolSize> pool;  // how many connections, from the start of the run

  // Events wait in the list until the next tick (at most 20 ms) posts them together: one wake-up
  // of the engine's thread per tick instead of two per small file.
  void push(Event event) {
    std::lock_guard lock(eventMutex);
    events.push_back(std::move(event));
  }

  void postEvents() {
    {
      std::lock_guard lock(eventMutex);
      if (events.empty() || drainPosted) return;
      drainPosted = true;
    }
    QMetaObject::invokeMethod(engine, &TransferEngine::drain, Qt::QueuedConnection);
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
      case TransferResult::unverified:
        summary.unverified << item.source + QLatin1Char('/') + item.name;
        break;
    }
    const bool renamed = placements.value(index).renamed;
    if (renamed && (result == TransferResult::copied || result == TransferResult::alreadyThere ||
                    result == TransferResult::unverified))
      summary.renamed.append(
          {item.source + QLatin1Char('/') + item.name, QFileInfo(item.targetPath).fileName()});
    ++snapshot.filesDone;
    changed = true;
    if (result == TransferResult::copied || result == TransferResult::unverified) {
      // The file's last count comes before its end.
      Event last{.type = Event::Type::fileProgress};
      last.index = index;
      last.received = bytes;
      push(std::move(last));
    }
    Event e{.type = Event::Type::fileEnd};
    e.end = TransferFileEnd{index, result, error, bytes, sha, resumed, item.targetPath, renamed};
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

  void removePartial(const QString& target) { partial_copy::remove(target); }

  // Starts file `index`, or ends it at once (already there, no room). False when the batch must
  // stop.
  bool begin(int index, int attempt, bool restarted) {
    const TransferItem& item = items.at(index);
    const QFileInfo target(item.targetPath);
    const QString folder = target.absolutePath();

    // Already there only when this telescope file's record, for the version listed now, and
    // the local file prove it (copy_rules::proves); a companion is asked for at every run
    // otherwise, even one the telescope once said it lacks.
    if (const auto& record = placements.at(index).record) {
      const copy_rules::Proof proof = copy_rules::proves(item, *record, target);
      bool there = proof == copy_rules::Proof::proven;
      if (proof == copy_rules::Proof::byHash) {
        const QByteArray sha =
            Digest::ofFile(item.targetPath, Digest::Algorithm::sha256, target.size());
        there = !sha.isEmpty() && sha == record->sha256;
        if (there) records->setLocalMtime(record->target, target.lastModified().toSecsSinceEpoch());
      }
      if (there) {
        removePartial(item.targetPath);
        count(index, target.size());
        end(index, TransferResult::alreadyThere, {}, target.size());
        return true;
      }
    }
    if (const auto why = copy_rules::unusableName(target.fileName())) {
      end(index, TransferResult::failed, *why);
      return true;
    }

    auto known = folders.find(folder);
    if (known == folders.end()) {
      if (!QDir().mkpath(folder) || !QFileInfo(folder).isWritable()) {
        stop(QStringLiteral("Cannot write in %1: the folder cannot be created or is not writable.")
                 .arg(QDir::toNativeSeparators(folder)));
        end(index, TransferResult::failed, summary.stopReason);
        return false;
      }
      known = folders.emplace(folder, Folder{}).first;
    }

    auto t = std::make_unique<Transfer>(options.write);
    t->index = index;
    t->worker = this;
    t->attempt = attempt;
    t->restarted = restarted;
    t->partial = TransferEngine::partialPath(item.targetPath);
    t->resumeFile = TransferEngine::resumeDataPath(item.targetPath);
    t->hash = hasher->open();

    // Resume only a partial of this very file: same address, same listing size and time. (No
    // partial, nothing to read: the usual case costs one stat.)
    const QFileInfo partialInfo(t->partial);
    if (partialInfo.isFile()) {
      const auto resume = partial_copy::ResumeRecord::read(t->resumeFile);
      if (resume && resume->url == item.url.toString() && resume->size == item.size &&
          resume->mtime == item.mtime && !resume->validator.isEmpty() && partialInfo.size() > 0 &&
          (item.size < 0 || partialInfo.size() < item.size)) {
        t->offset = resume->trusted(partialInfo.size(), boot);
        t->durable = std::min(resume->durable, t->offset);
        t->validator = resume->validator;
        t->recorded = true;
        t->recordCurrent = true;
        if (t->offset > 0) t->hash->addFile(t->partial, t->offset);  // on the hasher thread
      }
      if (t->offset == 0) {
        removePartial(item.targetPath);
        t->recorded = false;
        t->recordCurrent = false;
      }
    } else {
      // A record left without its partial (a kill right after the rename) goes with this copy.
      t->recorded = QFileInfo::exists(t->resumeFile);
    }

    // The free space the system gave last, less what was planned into the folder since, must
    // hold the file's remaining bytes; when it does not, the system is asked again.
    const qint64 needed = item.size >= 0 ? item.size - t->offset : 0;
    if (needed > 0) {
      Folder& room = known->second;
      if (room.free < 0 || room.free - room.planned < needed) {
        room.free = freeSpace(folder);
        room.planned = 0;
      }
      if (room.free < needed) {
        stop(noRoomMessage(folder));
        end(index, TransferResult::failed, summary.stopReason);
        return false;
      }
      room.planned += needed;
    }

    // The partial is opened once the request is on its way (openPartial).
    t->written = t->offset;
    t->resumed = t->offset > 0;
    reached.try_emplace(index, t->offset);
    count(index, t->written);

    t->easy = idleHandles->take();
    CURL* h = t->easy.get();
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
      t->headers.reset(curl_slist_append(nullptr, ifRange.c_str()));
      curl_easy_setopt(h, CURLOPT_HTTPHEADER, t->headers.get());
    }
    curl_multi_add_handle(multi, h);
    active.emplace(h, std::move(t));  // keyed by the handle libcurl reports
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

  // Opens the partial at the trusted length (anything beyond it is cut), after the request was
  // sent: creating a file now and then waits for the file system's journal, which would hold up
  // the request; the answer takes a round trip anyway. False when it cannot be opened: the
  // transfer is to end (Abort::open, handled in finishTransfer).
  bool openPartial(Transfer* t) {
    if (std::exchange(t->opened, true)) return t->abort != Abort::open;
    int error = 0;
    if (t->file.open(t->partial, t->offset, &error)) return true;
    t->writeErrno = error;
    t->abort = Abort::open;
    return false;
  }

  // The partials of the transfers just started; those that cannot be opened end.
  void openPartials() {
    std::vector<std::unique_ptr<Transfer>> failed;
    for (auto it = active.begin(); it != active.end();) {
      if (openPartial(it->second.get())) {
        ++it;
        continue;
      }
      failed.push_back(std::move(it->second));
      it = active.erase(it);
    }
    for (auto& t : failed) finishTransfer(std::move(t), CURLE_ABORTED_BY_CALLBACK);
  }

  static size_t onHeader(char* data, size_t size, size_t count, void* self) {
    static_cast<Transfer*>(self)->response.takeLine(std::string_view(data, size * count));
    return size * count;
  }

  // What the response means for the partial file, decided once before its first byte.
  bool decide(Transfer* t) {
    const TransferItem& item = items.at(t->index);
    t->decided = true;
    const ResumeDecision decision = ResumeDecision::of(t->response, t->offset, item.size);
    switch (decision.kind) {
      case ResumeDecision::Kind::continues:
        t->rangeTotal = decision.rangeTotal;
        break;
      case ResumeDecision::Kind::startOver:
        // The server sends the whole file (no ranges, or the file changed).
        if (int error = 0; !t->file.empty(&error)) {
          t->writeErrno = error;
          t->abort = Abort::write;
          return false;
        }
        t->hash->reset();
        t->offset = 0;
        t->written = 0;
        t->durable = 0;
        t->resumed = false;
        count(t->index, 0);
        break;
      case ResumeDecision::Kind::fresh:
        break;
      case ResumeDecision::Kind::notContinuation:
        t->abort = Abort::rangeMismatch;
        return false;
      case ResumeDecision::Kind::refused:
        t->abort = Abort::status;
        return false;
    }
    t->probe = t->offset == 0;
    const std::string validator = t->response.validator();
    t->validator = QString::fromStdString(validator);
    const qint64 contentLength = t->response.contentLength;
    const qint64 length = item.size >= 0       ? item.size
                          : contentLength >= 0 ? t->offset + contentLength
                                               : -1;
    if (!validator.empty() && (length < 0 || length > kResumeRecordAbove || t->recorded))
      writeResume(t);
    return true;
  }

  static size_t onBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    Worker* w = t->worker;
    const size_t length = size * count;
    if (!w->openPartial(t)) return 0;
    if (!t->decided && !w->decide(t)) return 0;
    const TransferItem& item = w->items.at(t->index);
    if (item.size >= 0 && t->written + static_cast<qint64>(length) > item.size) {
      t->abort = Abort::tooLong;
      return 0;
    }
    if (!t->file.add(data, length)) return w->writeFailed(t);
    if (t->probe) {
      if ((t->written == 0 && length > 0 && data[0] != '{') ||
          t->head.size() + static_cast<qsizetype>(length) > 64 * 1024) {
        t->probe = false;
        t->head = QByteArray();
      } else {
        t->head.append(data, static_cast<qsizetype>(length));
      }
    }
    t->hash->add(data, length);
    t->written += static_cast<qint64>(length);
    w->summary.bytesFetched += static_cast<qint64>(length);
    w->pool->received(static_cast<qint64>(length));
    w->count(t->index, t->written);
    if (item.size < 0) w->knownTotal(t);
    return length;
  }

  // A write to the partial failed: `written` drops to what the file holds; the transfer stops.
  size_t writeFailed(Transfer* t) {
    t->writeErrno = t->file.writeError();
    t->abort = Abort::write;
    t->written = t->file.size();
    return 0;
  }

  // A companion's length becomes part of the batch's total once the server announced it.
  std::map<int, qint64> announced;
  void knownTotal(Transfer* t) {
    const qint64 contentLength = t->response.contentLength;
    if (contentLength < 0 || announced.count(t->index)) return;
    announced[t->index] = t->offset + contentLength;
    snapshot.bytesTotal += t->offset + contentLength;
  }

  // Takes the transfer off the multi handle: a finished response leaves its connection in the
  // cache for the next file, an unfinished one closes it. The file stays open.
  void disconnect(Transfer* t) {
    if (!t->easy) return;
    curl_multi_remove_handle(multi, t->easy.get());
    idleHandles->giveBack(std::move(t->easy));
  }

  void close(Transfer* t) {
    disconnect(t);
    t->headers.reset();
    t->file.close();
  }

  // Closes a transfer that ends without its copy: a partial that received nothing goes (there is
  // nothing to resume), any other stays for a later attempt.
  void closeUnfinished(Transfer* t) {
    close(t);
    if (t->written == 0) removePartial(items.at(t->index).targetPath);
  }

  void writeResume(Transfer* t) {
    const TransferItem& item = items.at(t->index);
    t->recorded = true;
    t->recordCurrent = partial_copy::ResumeRecord{item.url.toString(), item.size, item.mtime,
                                                  t->validator,        boot,      t->durable}
                           .write(t->resumeFile);
  }

  // A partial kept for a later run: flushed and recorded as such, so even a restart of the
  // machine keeps it. (A retry within the run needs neither.)
  void keepResumable(Transfer* t) {
    if (!t->file.isOpen() || t->validator.isEmpty() || t->written == 0) return;
    if (t->written > t->durable) {
      int error = 0;
      if (!t->file.flush(&error)) return;
      t->durable = t->written;
    } else if (t->recordCurrent) {
      return;  // the record already says all of it is on the disk
    }
    writeResume(t);
  }

  QString curlError(const Transfer* t, CURLcode code) const {
    const QString text = QString::fromUtf8(t->errorBuffer);
    return text.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : text;
  }

  // The full read-back of a finished partial matches the hash computed while it streamed.
  bool readBackMatches(Transfer* t, const QByteArray& expected, QString* error) {
    int flushError = 0;
    if (!t->file.flush(&flushError)) {
      *error = QStringLiteral("the copy could not be flushed to disk: ") + errnoText(flushError);
      return false;
    }
    const QByteArray again = Digest::ofFile(t->partial, Digest::Algorithm::sha256, t->written);
    if (again.isEmpty() || QFileInfo(t->partial).size() != t->written) {
      *error = QStringLiteral("the copy could not be read back");
      return false;
    }
    if (again != expected) {
      *error = QStringLiteral("the copy read back differs from what was received");
      return false;
    }
    return true;
  }

  void finishTransfer(std::unique_ptr<Transfer> t, CURLcode code) {
    const int index = t->index;
    const TransferItem& item = items.at(index);
    if (code == CURLE_OK && t->abort == Abort::none) openPartial(t.get());
    if (!t->decided && code == CURLE_OK && t->abort == Abort::none) decide(t.get());
    // The partial holds every byte received before anything looks at it.
    if (!t->file.writePending()) writeFailed(t.get());
    if (item.size < 0) knownTotal(t.get());
    const Abort abort = t->abort;

    if (abort == Abort::cancelled || abort == Abort::stopped) {
      keepResumable(t.get());
      closeUnfinished(t.get());
      if (abort == Abort::cancelled)
        end(index, TransferResult::cancelled, {}, t->written);
      else
        end(index, TransferResult::failed, summary.stopReason, t->written);
      return;
    }
    if (abort == Abort::open) {
      close(t.get());
      const int error = t->writeErrno;
      if (error == ENAMETOOLONG || error == EILSEQ || error == EINVAL) {
        // The name, not the folder: this file fails, the batch goes on.
        end(index, TransferResult::failed,
            QStringLiteral("this computer cannot hold a file of that name: ") + errnoText(error));
        return;
      }
      stop(QStringLiteral("Cannot write in %1: %2.")
               .arg(QDir::toNativeSeparators(QFileInfo(item.targetPath).absolutePath()),
                    errnoText(error)));
      end(index, TransferResult::failed, summary.stopReason);
      return;
    }
    if (abort == Abort::write) {
      keepResumable(t.get());
      closeUnfinished(t.get());
      const QString folder = QFileInfo(item.targetPath).absolutePath();
      stop(noRoom(t->writeErrno)
               ? noRoomMessage(folder)
               : QStringLiteral("Cannot write in %1: %2.")
                     .arg(QDir::toNativeSeparators(folder), errnoText(t->writeErrno)));
      end(index, TransferResult::failed, summary.stopReason, t->written);
      return;
    }
    if (abort == Abort::rangeMismatch || (abort == Abort::status && t->response.status == 416)) {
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
    if (abort == Abort::status ||
        (code == CURLE_OK && t->response.status != 200 && t->response.status != 206)) {
      closeUnfinished(t.get());
      if (t->response.status == 404) {
        removePartial(item.targetPath);  // its source is gone
        if (item.companion) {
          records->addAbsent(item.kind, item.source, item.name, item.pictureSize, item.mtime);
          end(index, TransferResult::notOnTelescope);
          return;
        }
        end(index, TransferResult::failed, QStringLiteral("not found on the telescope"));
        return;
      }
      end(index, TransferResult::failed,
          QStringLiteral("HTTP %1 %2")
              .arg(t->response.status)
              .arg(QString::fromStdString(t->response.reason)));
      return;
    }
    if (code != CURLE_OK) {
      // A dropped connection or a stalled read: try again from where it stopped.
      // An attempt that brought bytes no earlier one had goes on at once and the count starts
      // again: only attempts in a row without progress count toward giving up.
      const QString error = curlError(t.get(), code);
      const bool progressed = t->written > reached[index];
      reached[index] = std::max(reached[index], t->written);
      if (options.retries > 0 && (progressed || t->attempt < options.retries)) {
        closeUnfinished(t.get());
        const auto delay =
            progressed ? options.resumeDelay : options.retryDelay * (1 << t->attempt);
        retries.push_back(Retry{index, progressed ? 0 : t->attempt + 1, Clock::now() + delay});
        return;
      }
      keepResumable(t.get());
      closeUnfinished(t.get());
      end(index, TransferResult::failed, error, t->written);
      return;
    }

    // The response is complete: is the copy? (copy_rules::judge)
    const auto failCopy = [&](const QString& why) {
      close(t.get());
      removePartial(item.targetPath);
      count(index, 0);
      end(index, TransferResult::failed, why);
    };
    if (t->probe) {
      if (const auto envelope = copy_rules::envelopeError(t->head)) return failCopy(*envelope);
    }
    const copy_rules::Completion done = copy_rules::judge(
        item, t->response.status, t->offset, t->response.contentLength, t->rangeTotal, t->written);
    if (done.end == copy_rules::Completion::End::incomplete)
      return failCopy(
          QStringLiteral("incomplete: %1 of %2 bytes received").arg(t->written).arg(done.expected));
    // Waits for the hasher to have every byte: the digest is whole before the copy is handed on.
    const QByteArray sha = t->hash->hex();
    // Empty: the part kept from an earlier attempt could not be read back.
    if (sha.isEmpty()) return failCopy(QStringLiteral("the copy could not be read back"));
    QString error;
    if (options.verify && !readBackMatches(t.get(), sha, &error)) return failCopy(error);
    // The copy takes the listing's time (for the user's eyes: the quick check compares the time
    // the file system kept, recorded below).
    const QDateTime listed = listingTime(item.mtime);
    int timeError = 0;
    if (listed.isValid()) t->file.setModificationTime(listed.toSecsSinceEpoch(), &timeError);
    // Durable before recorded: flushed, closed and renamed, its folder flushed, off this thread
    // (finished in takeFinished).
    disconnect(t.get());
    t->headers.reset();
    const bool whole = done.end == copy_rules::Completion::End::whole;
    finishing[index] = Finishing{copyRecordOf(item, t->written, sha, whole), whole, t->resumed};
    finisher->hand(CopyFinisher::Job{.index = index,
                                     .fd = t->file.release(),
                                     .partial = t->partial,
                                     .target = item.targetPath,
                                     .resumeFile = t->recorded ? t->resumeFile : QString(),
                                     .flushed = options.verify});
  }

  // Records and ends the copies the finisher made durable.
  void takeFinished() {
    for (const CopyFinisher::Job& job : finisher->take()) {
      const auto it = finishing.find(job.index);
      if (it == finishing.end()) continue;
      Finishing f = std::move(it->second);
      finishing.erase(it);
      if (!job.error.isEmpty()) {
        removePartial(items.at(job.index).targetPath);
        count(job.index, 0);
        end(job.index, TransferResult::failed, job.error);
        continue;
      }
      f.copy.localMtime = job.localMtime;
      added->add(f.copy, Clock::now());
      end(job.index, f.whole ? TransferResult::copied : TransferResult::unverified, {}, f.copy.size,
          f.copy.sha256, f.resumed);
    }
  }

  std::set<int> pendingRestart;
  std::map<int, qint64> reached;  // per file, the most bytes its partial held in this run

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
    // Between one file's end and the next one's start the pool is briefly short: files waiting
    // make it a busy pool still.
    const bool busy =
        static_cast<int>(active.size()) >= pool->limit() || !ready.empty() || !retryReady.empty();
    pool->adapt(Clock::now(), busy);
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
    snapshot.connections = pool->limit();
    Event e{.type = Event::Type::progress};
    e.progress = snapshot;
    push(std::move(e));
    postEvents();
  }

  void run() {
    CopyRecords store(options.recordsPath.isEmpty() ? CopyRecords::defaultPath()
                                                    : options.recordsPath);
    records = &store;
    added.emplace(store);
    placements = copy_rules::place(items, store);
    hasher = std::make_unique<HashPipeline>();
    finisher = std::make_unique<CopyFinisher>([this] { wake(); });
    for (qsizetype i = 0; i < items.size(); ++i) items[i].targetPath = placements.at(i).target;
    boot = QString::fromStdString(partial_file::bootSession());
    {
      std::lock_guard lock(multiMutex);
      multi = curl_multi_init();
    }
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, static_cast<long>(options.maxConnections + 2));
    counted.assign(static_cast<size_t>(items.size()), 0);
    snapshot.filesTotal = static_cast<int>(items.size());
    for (const TransferItem& item : items) snapshot.bytesTotal += std::max<qint64>(item.size, 0);
    for (int i = 0; i < items.size(); ++i) ready.push_back(i);
    pool.emplace(options.maxConnections, options.adaptive, Clock::now());
    idleHandles.emplace(options.maxConnections);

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
      takeFinished();
      const auto now = Clock::now();
      for (auto it = retries.begin(); it != retries.end();) {
        if (it->due <= now) {
          retryReady.push_back({it->index, it->attempt});
          it = retries.erase(it);
        } else {
          ++it;
        }
      }
      if (!fillSlots()) continue;
      if (active.empty() && ready.empty() && retries.empty() && retryReady.empty() &&
          finisher->pending() == 0)
        break;

      int running = 0;
      curl_multi_perform(multi, &running);
      openPartials();
      int left = 0;
      std::vector<std::pair<std::unique_ptr<Transfer>, CURLcode>> done;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        auto it = active.find(message->easy_handle);
        if (it == active.end()) continue;
        done.emplace_back(std::move(it->second), message->data.result);
        active.erase(it);
        pool->ended();
      }
      if (!done.empty()) {
        // The freed connections ask for the next files before the ended ones are renamed and
        // recorded: with small files that work would otherwise delay every request.
        for (auto& [t, code] : done) disconnect(t.get());
        if (summary.stopReason.isEmpty() && !cancelRequested && fillSlots()) {
          curl_multi_perform(multi, &running);
          openPartials();
        }
        for (auto& [t, code] : done) finishTransfer(std::move(t), code);
      }
      adapt();
      added->commitDue(Clock::now());
      tick(false);
      // A connection freed just now takes the next file at once: waiting in the poll for another
      // transfer's bytes would leave it idle for up to a round trip per file.
      const bool slotFree = static_cast<int>(active.size()) < pool->limit() &&
                            (!ready.empty() || !retryReady.empty());
      // Nothing in flight: the finisher stops gathering copies for a shared flush.
      if (active.empty()) finisher->hurry();
      if (!slotFree && (!active.empty() || !retries.empty() || finisher->pending() > 0))
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(kTick.count()), nullptr);
    }
    // Copies complete before a cancel or a stop are still made durable and recorded.
    finisher->drain();
    takeFinished();
    finisher.reset();
    added.reset();  // commits the last group
    tick(true);
    idleHandles.reset();
    {
      std::lock_guard lock(multiMutex);
      curl_multi_cleanup(multi);
      multi = nullptr;
    }
    records = nullptr;
    hasher.reset();
    Event e{.type = Event::Type::finished};
    e.summary = summary;
    push(std::move(e));
    postEvents();
  }

  std::deque<std::pair<int, int>> retryReady;

  // Starts files while the pool has room: retries first. False when the batch must stop.
  bool fillSlots() {
    while (static_cast<int>(active.size()) < pool->limit()) {
      if (!retryReady.empty()) {
        const auto [index, attempt] = retryReady.front();
        retryReady.pop_front();
        if (!begin(index, attempt, false)) return false;
      } else if (!ready.empty()) {
        const int index = ready.front();
        ready.pop_front();
        const bool restart = pendingRestart.erase(index) > 0;
        if (!begin(index, 0, restart)) return false;
      } else {
        break;
      }
    }
    return true;
  }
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
