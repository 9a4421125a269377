#include "transfer/transfer_worker.h"

// Starting one file of the batch: already there (its record proves it), a name the folder
// cannot hold, the folder created and its free space planned, the partial of an earlier attempt
// resumed when its record matches, the request set up on a reused easy handle; and libcurl's
// callbacks while it runs: the header lines, the resume decision before the first body byte
// (transfer_response.h), the body into the partial and the hash.

#include "transfer/partial_file.h"
#include "util/digest.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

#include <algorithm>
#include <cerrno>
#include <string>

using partial_copy::errnoText;
using partial_copy::nativePath;

namespace {
// A file of at most this many bytes gets no resume record while it streams: if the process is
// killed during it, the next run fetches those few bytes again, which costs less than writing,
// renaming and removing a record for every small file. (A file that ends kept — cancelled,
// stopped, failed — gets its record then, whatever its size.)
constexpr qint64 kResumeRecordAbove = 64 * 1024;

QString megabytes(qint64 bytes) {
  return QString::number(static_cast<double>(std::max<qint64>(bytes, 0)) / (1024.0 * 1024.0), 'f',
                         1) +
         QStringLiteral(" MB");
}
}  // namespace

QString TransferEngine::Worker::noRoomMessage(const QString& folder) const {
  const qint64 free = freeSpace(folder);
  return QStringLiteral("Not enough space in %1: %2 needed, %3 free.")
      .arg(QDir::toNativeSeparators(folder), megabytes(snapshot.bytesTotal - snapshot.bytesDone),
           megabytes(free));
}

qint64 TransferEngine::Worker::freeSpace(const QString& folder) const {
  if (options.freeSpace) return options.freeSpace(folder);
  const qint64 free = partial_file::freeBytes(nativePath(folder));
  return free >= 0 ? free : QStorageInfo(folder).bytesAvailable();
}

// Starts file `index`, or ends it at once (already there, no room). False when the batch must
// stop.
bool TransferEngine::Worker::begin(int index, int attempt, bool restarted) {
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
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count()));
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
  curl_multi_add_handle(multi.get(), h);
  active.emplace(h, std::move(t));  // keyed by the handle libcurl reports
  changed = true;
  return true;
}

// Bytes the system holds in a connection's receive buffer are lost when the process is killed
// and come a second time: the buffer is kept to what the link needs (options.receiveBuffer)
// instead of the several MiB the system grows it to when the disk makes us lag.
int TransferEngine::Worker::onSocket(void* self, curl_socket_t socket, curlsocktype purpose) {
  if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKOPT_OK;
  const int size = static_cast<Worker*>(self)->options.receiveBuffer;
  ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size);
  return CURL_SOCKOPT_OK;
}

size_t TransferEngine::Worker::onHeader(char* data, size_t size, size_t count, void* self) {
  static_cast<Transfer*>(self)->response.takeLine(std::string_view(data, size * count));
  return size * count;
}

// What the response means for the partial file, decided once before its first byte.
bool TransferEngine::Worker::decide(Transfer* t) {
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

// Opens the partial at the trusted length (anything beyond it is cut), after the request was
// sent: creating a file now and then waits for the file system's journal, which would hold up the
// request; the answer takes a round trip anyway. False when it cannot be opened: the transfer is
// to end (TransferAbort::open).
bool TransferEngine::Worker::openPartial(Transfer* t) {
  if (std::exchange(t->opened, true)) return t->abort != Abort::open;
  int error = 0;
  if (t->file.open(t->partial, t->offset, &error)) return true;
  t->writeErrno = error;
  t->abort = Abort::open;
  return false;
}

// The partials of the transfers just started; those that cannot be opened end.
void TransferEngine::Worker::openPartials() {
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

size_t TransferEngine::Worker::onBody(char* data, size_t size, size_t count, void* self) {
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
size_t TransferEngine::Worker::writeFailed(Transfer* t) {
  t->writeErrno = t->file.writeError();
  t->abort = Abort::write;
  t->written = t->file.size();
  return 0;
}

void TransferEngine::Worker::knownTotal(Transfer* t) {
  const qint64 contentLength = t->response.contentLength;
  if (contentLength < 0 || announced.count(t->index)) return;
  announced[t->index] = t->offset + contentLength;
  snapshot.bytesTotal += t->offset + contentLength;
}
