/*
 * Fetches a picture in as few bytes as it can and turns it into one thumbnail. The head of the
 * file is probed on a worker; its result ends the job, asks for more head bytes, or moves on to
 * the rest of the file, which is then decoded on a worker. Network slots and worker results meet
 * in _phase, which decides what each of them may still do. _bytes holds the file from byte 0
 * without gaps, because each further range starts at its current size.
 */
#include "thumbnail/thumbnail_job.h"

#include "util/log.h"

#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtConcurrent>

namespace thumbnail {
namespace {
// Runs `then` with the result in the thread of `context`. The watcher is a child of `context`, so
// deleting that first means `then` is not called, though the worker still runs to its end.
template <class T, class F>
void whenDone(QFuture<T> future, QObject* context, F then) {
  auto* watcher = new QFutureWatcher<T>(context);
  QObject::connect(watcher, &QFutureWatcher<T>::finished, context, [watcher, then] {
    then(watcher->result());
    watcher->deleteLater();
  });
  watcher->setFuture(future);
}

// Shrinks to fit an edge x edge square and never enlarges: with edge 128, 160x120 becomes 128x96
// and 100x80 stays.
QImage fitted(QImage image, int edge) {
  if (image.width() > edge || image.height() > edge)
    image = image.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image;
}

// The file's whole size from "Content-Range: bytes A-B/SIZE", or -1.
qint64 totalOf(const QByteArray& contentRange) {
  const qsizetype slash = contentRange.lastIndexOf('/');
  if (slash < 0) return -1;
  bool ok = false;
  const qint64 total = contentRange.mid(slash + 1).trimmed().toLongLong(&ok);
  return ok ? total : -1;
}
}  // namespace

PictureThumbnailJob::PictureThumbnailJob(QNetworkAccessManager* network, QUrl url, int edge,
                                         QObject* parent)
    : ThumbnailJob(parent), _network(network), _url(std::move(url)), _edge(edge) {}

PictureThumbnailJob::~PictureThumbnailJob() {
  stopReply();
}

void PictureThumbnailJob::start() {
  request(0, kHeadBytes - 1);
}

// Both ends are inclusive: 0 to 65535 asks for 65536 bytes. A negative `to` leaves the range open,
// as in "bytes=65536-", up to the end of the file.
void PictureThumbnailJob::request(qint64 from, qint64 to) {
  stopReply();
  QNetworkRequest req(_url);
  // Redirects are not followed, so a 3xx status ends in onFinished as a failed transfer.
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  req.setTransferTimeout(30000);
  const QByteArray range =
      "bytes=" + QByteArray::number(from) + '-' + (to >= 0 ? QByteArray::number(to) : QByteArray());
  req.setRawHeader("Range", range);
  _replyDone = false;
  _reply = _network->get(req);
  // A reply holds at most this much unread: the job reads it as it comes.
  _reply->setReadBufferSize(256 * 1024);
  connect(_reply, &QIODevice::readyRead, this, &PictureThumbnailJob::onReadyRead);
  connect(_reply, &QNetworkReply::finished, this, &PictureThumbnailJob::onFinished);
}

void PictureThumbnailJob::stopReply() {
  if (!_reply) return;
  QNetworkReply* reply = _reply;
  // Cleared and disconnected before abort(), which emits finished at once and would otherwise run
  // onFinished for a reply given up on purpose.
  _reply = nullptr;
  reply->disconnect(this);
  if (!reply->isFinished()) reply->abort();
  reply->deleteLater();
}

void PictureThumbnailJob::onReadyRead() {
  if (!_reply) return;
  const int status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status != 200 && status != 206) return;  // an error page: judged when it ends
  const QByteArray chunk = _reply->readAll();
  if (chunk.isEmpty()) return;
  _received += chunk.size();
  if (status == 200 && !_whole) {
    // The server ignores ranges: this reply is the whole file from its first byte.
    _whole = true;
    // Bytes kept from an earlier range would be doubled by a reply that starts at byte 0, and the
    // finder's position belongs to the old buffer.
    _bytes.clear();
    _end = JpegEndFinder();
  }
  if (status == 206 && _fileSize < 0) _fileSize = totalOf(_reply->rawHeader("Content-Range"));
  _bytes.append(chunk);
  // Only a whole-file reply is probed while it still runs; a 206 head is probed when it ends.
  // _probing keeps later chunks from starting a second probe.
  if (_phase == Phase::head && _whole && !_probing && _bytes.size() >= _headWanted) probe();
  if (_phase == Phase::rest) {
    const qsizetype end = _end.feed(_bytes);
    if (end >= 0) {
      stopReply();  // the picture is complete: the rest of the transfer is not needed
      decode(_bytes.left(end));
    }
  }
}

void PictureThumbnailJob::onFinished() {
  if (!_reply) return;
  QNetworkReply* reply = _reply;
  // This can find the end marker and start decoding, in which case stopReply has cleared _reply
  // and nothing is left to do here.
  onReadyRead();                // what is still unread
  if (_reply != reply) return;  // the reading ended the reply
  _replyDone = true;
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const bool ok = reply->error() == QNetworkReply::NoError && (status == 200 || status == 206);
  if (!ok) {
    qCDebug(lcUi) << "thumbnail fetch failed" << reply->url() << status << reply->errorString();
    stopReply();
    // 416 means that the range starts past the end, as it does for an empty file, so trying again
    // would not help. Other errors may pass.
    finish(status == 416 ? Outcome::cannotMake : Outcome::failed);
    return;
  }
  if (_phase == Phase::head && !_probing) {
    probe();
  } else if (_phase == Phase::rest) {
    // The file ended without an end marker: decode what there is.
    stopReply();
    decode(_bytes);
  }
}

void PictureThumbnailJob::probe() {
  _probing = true;
  // The worker gets its own copies of the head and the edge, so it touches no member of the job,
  // which may be deleted meanwhile.
  const QByteArray head = _bytes.left(_headWanted);
  const int edge = _edge;
  whenDone(QtConcurrent::run([head, edge] {
             HeadProbe p = probeHead(head);
             if (p.result == HeadProbe::Result::thumbnail) p.image = fitted(p.image, edge);
             return p;
           }),
           this, [this](const HeadProbe& p) { onProbed(p); });
}

void PictureThumbnailJob::onProbed(const HeadProbe& p) {
  _probing = false;
  // The transfer may have failed while the worker was parsing; the job is then done already.
  if (_phase != Phase::head) return;
  const bool complete = (_whole && _replyDone) || (_fileSize >= 0 && _bytes.size() >= _fileSize);
  switch (p.result) {
    case HeadProbe::Result::thumbnail:
      stopReply();
      finish(Outcome::made, p.image);
      return;
    case HeadProbe::Result::needMore:
      // Asks again only when the block reaches past what was probed, so _headWanted grows each
      // time and the loop ends. With 65536 bytes held and 90000 needed, the next range is
      // 65536-89999.
      if (!complete && p.needed > _headWanted) {
        _headWanted = p.needed;
        if (_whole) {
          if (_bytes.size() >= _headWanted) probe();  // else onReadyRead probes
        } else {
          request(_bytes.size(), _headWanted - 1);
        }
        return;
      }
      break;
    case HeadProbe::Result::none:
      break;
  }
  needRest();
}

void PictureThumbnailJob::needRest() {
  _phase = Phase::rest;
  // The head alone may hold a small picture whole; then no second request is made.
  const qsizetype end = _end.feed(_bytes);
  const bool complete = (_whole && _replyDone) || (_fileSize >= 0 && _bytes.size() >= _fileSize);
  if (end >= 0 || complete) {
    stopReply();
    decode(end >= 0 ? _bytes.left(end) : _bytes);
    return;
  }
  if (!_whole) request(_bytes.size(), -1);  // else the running reply brings the rest
}

void PictureThumbnailJob::decode(QByteArray bytes) {
  _phase = Phase::decoding;
  // `bytes` is a parameter by value, so clearing the member leaves it intact even when the caller
  // passed _bytes itself.
  _bytes.clear();
  const int edge = _edge;
  whenDone(QtConcurrent::run([bytes, edge] { return decodeScaled(bytes, edge); }), this,
           [this](const QImage& image) {
             finish(image.isNull() ? Outcome::cannotMake : Outcome::made, fitted(image, _edge));
           });
}

void PictureThumbnailJob::finish(Outcome outcome, const QImage& image) {
  if (_phase == Phase::done) return;
  // Set before the signal, so a call made from a receiver does nothing and the outcome is sent
  // once.
  _phase = Phase::done;
  Q_EMIT finished(outcome, image);
}

}  // namespace thumbnail
