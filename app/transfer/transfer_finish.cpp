#include "transfer/transfer_worker.h"

// The end of one transfer: what it leads to (end_decision.h) and acting on it — the partial
// kept resumable, dropped or fetched whole again, a retry queued after its back-off, the file
// ended with its reason — and, for a complete response, the copy judged, its hash awaited
// (and read back with `verify`), then handed to the finisher and recorded once durable.

#include "transfer/partial_file.h"
#include "util/digest.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

using partial_copy::errnoText;

namespace {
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

bool noRoom(int error) {
#ifdef EDQUOT
  if (error == EDQUOT) return true;
#endif
  return error == ENOSPC;
}
}  // namespace

// Takes the transfer off the multi handle: a finished response leaves its connection in the
// cache for the next file, an unfinished one closes it. The file stays open.
void TransferEngine::Worker::disconnect(Transfer* t) {
  if (!t->easy) return;
  curl_multi_remove_handle(multi.get(), t->easy.get());
  idleHandles->giveBack(std::move(t->easy));
}

void TransferEngine::Worker::close(Transfer* t) {
  disconnect(t);
  t->headers.reset();
  t->file.close();
}

// Closes a transfer that ends without its copy: a partial that received nothing goes (there is
// nothing to resume), any other stays for a later attempt.
void TransferEngine::Worker::closeUnfinished(Transfer* t) {
  close(t);
  if (t->written == 0) removePartial(items.at(t->index).targetPath);
}

void TransferEngine::Worker::writeResume(Transfer* t) {
  const TransferItem& item = items.at(t->index);
  t->recorded = true;
  t->recordCurrent = partial_copy::ResumeRecord{item.url.toString(), item.size, item.mtime,
                                                t->validator,        boot,      t->durable}
                         .write(t->resumeFile);
}

// A partial kept for a later run: flushed and recorded as such, so even a restart of the
// machine keeps it. (A retry within the run needs neither.)
void TransferEngine::Worker::keepResumable(Transfer* t) {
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

QString TransferEngine::Worker::curlError(const Transfer* t, CURLcode code) const {
  const QString text = QString::fromUtf8(t->errorBuffer);
  return text.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : text;
}

// The full read-back of a finished partial matches the hash computed while it streamed.
bool TransferEngine::Worker::readBackMatches(Transfer* t, const QByteArray& expected,
                                             QString* error) {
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

void TransferEngine::Worker::finishTransfer(std::unique_ptr<Transfer> t, CURLcode code) {
  const int index = t->index;
  const TransferItem& item = items.at(index);
  if (code == CURLE_OK && t->abort == Abort::none) openPartial(t.get());
  if (!t->decided && code == CURLE_OK && t->abort == Abort::none) decide(t.get());
  // The partial holds every byte received before anything looks at it.
  if (!t->file.writePending()) writeFailed(t.get());
  if (item.size < 0) knownTotal(t.get());
  const EndDecision decision =
      EndDecision::of(TransferEnding{.abort = t->abort,
                                     .responseDone = code == CURLE_OK,
                                     .status = t->response.status,
                                     .restarted = t->restarted,
                                     .companion = item.companion,
                                     .attempt = t->attempt,
                                     .progressed = t->written > reached[index]},
                      options);
  using Kind = EndDecision::Kind;
  switch (decision.kind) {
    case Kind::cancelled:
    case Kind::stopped:
      keepResumable(t.get());
      closeUnfinished(t.get());
      if (decision.kind == Kind::cancelled)
        end(index, TransferResult::cancelled, {}, t->written);
      else
        end(index, TransferResult::failed, summary.stopReason, t->written);
      return;
    case Kind::openFailed: {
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
    case Kind::writeFailed: {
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
    case Kind::startWhole:
    case Kind::notContinuation:
      // The server's range does not continue the partial: drop it and fetch the whole file once.
      close(t.get());
      removePartial(item.targetPath);
      count(index, 0);
      if (decision.kind == Kind::startWhole) {
        queue->startWholeFirst(index);
        return;
      }
      end(index, TransferResult::failed,
          QStringLiteral("the server's answer does not continue the partial copy"));
      return;
    case Kind::changed:
      close(t.get());
      removePartial(item.targetPath);
      end(index, TransferResult::failed,
          QStringLiteral("the file changed on the telescope during the copy (longer than listed)"));
      return;
    case Kind::absent:
    case Kind::notFound:
    case Kind::refused:
      closeUnfinished(t.get());
      if (decision.kind == Kind::refused) {
        end(index, TransferResult::failed,
            QStringLiteral("HTTP %1 %2")
                .arg(t->response.status)
                .arg(QString::fromStdString(t->response.reason)));
        return;
      }
      removePartial(item.targetPath);  // its source is gone
      if (decision.kind == Kind::absent) {
        records->addAbsent(item.kind, item.source, item.name, item.pictureSize, item.mtime);
        end(index, TransferResult::notOnTelescope);
        return;
      }
      end(index, TransferResult::failed, QStringLiteral("not found on the telescope"));
      return;
    case Kind::retry:
    case Kind::giveUp: {
      // A dropped connection or a stalled read: try again from where it stopped.
      const QString error = curlError(t.get(), code);
      reached[index] = std::max(reached[index], t->written);
      if (decision.kind == Kind::retry) {
        closeUnfinished(t.get());
        queue->retryAt(index, decision.attempt, Clock::now() + decision.delay);
        return;
      }
      keepResumable(t.get());
      closeUnfinished(t.get());
      end(index, TransferResult::failed, error, t->written);
      return;
    }
    case Kind::complete:
      completeCopy(t.get());
      return;
  }
}

// The response is complete: is the copy? (copy_rules::judge) A whole one goes to the finisher.
void TransferEngine::Worker::completeCopy(Transfer* t) {
  const int index = t->index;
  const TransferItem& item = items.at(index);
  const auto failCopy = [&](const QString& why) {
    close(t);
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
  if (options.verify && !readBackMatches(t, sha, &error)) return failCopy(error);
  // The copy takes the listing's time (for the user's eyes: the quick check compares the time
  // the file system kept, recorded below).
  const QDateTime listed = listingTime(item.mtime);
  int timeError = 0;
  if (listed.isValid()) t->file.setModificationTime(listed.toSecsSinceEpoch(), &timeError);
  // Durable before recorded: flushed, closed and renamed, its folder flushed, off this thread
  // (finished in takeFinished).
  disconnect(t);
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
void TransferEngine::Worker::takeFinished() {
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
