/*
 * Each wanted key moves from a waiting list to the running requests and then, if the reply was
 * clear, to the stored answers. New wishes, a changed hold, a change in copy activity and the end
 * of a request all lead to pump(), which starts as many as the current limit allows. A key whose
 * reply settles nothing leaves without an answer, so a later setWanted() can queue it again.
 */
#include "thumbnail/companion_probe.h"

#include "util/transfer_activity.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace thumbnail {

CompanionProbes::CompanionProbes(QObject* parent)
    : QObject(parent), _network(std::make_unique<QNetworkAccessManager>()) {
  _network->setProxy(QNetworkProxy::NoProxy);  // the telescope is on the local link
  connect(&TransferActivity::instance(), &TransferActivity::busyChanged, this, [this] { pump(); });
}

CompanionProbes::~CompanionProbes() {
  for (const QPointer<QNetworkReply>& reply : std::as_const(_running))
    if (reply) {
      // abort() emits finished at once; still connected, that would enter finish() and change
      // _running during this loop.
      reply->disconnect(this);
      reply->abort();
      reply->deleteLater();
    }
}

std::optional<bool> CompanionProbes::known(const QString& key) const {
  const auto it = _answers.constFind(key);
  return it == _answers.cend() ? std::nullopt : std::optional<bool>(*it);
}

void CompanionProbes::setWanted(const QList<Request>& wanted) {
  _queue.clear();
  for (const Request& r : wanted)
    if (!_answers.contains(r.key) && !_running.contains(r.key)) _queue.append(r);
  pump();
}

void CompanionProbes::setHeldBack(bool held) {
  _heldBack = held;
  pump();
}

void CompanionProbes::pump() {
  if (_heldBack) return;
  // A lower limit stops no running request: with two running when a copy starts, 2 < 1 fails until
  // both have ended.
  const int limit = TransferActivity::instance().busy() ? 1 : kMaxParallel;
  while (_running.size() < limit && !_queue.isEmpty()) start(_queue.takeFirst());
}

void CompanionProbes::start(const Request& request) {
  QNetworkRequest req(request.companionUrl);
  req.setRawHeader("Range", "bytes=0-0");
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  req.setTransferTimeout(15000);
  QNetworkReply* reply = _network->get(req);
  ++_sent;
  const QString key = request.key;
  _running.insert(key, reply);
  // A file's headers answer the question (its body is not read); "not there" comes with a short
  // body (a 404 or the JSON envelope), taken when the reply ends.
  const auto answer = [reply]() -> std::optional<bool> {
    // Without an HTTP response the status is 0, which, like a 302 or 500, falls through to no
    // answer.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool json = reply->header(QNetworkRequest::ContentTypeHeader)
                          .toString()
                          .contains(QLatin1String("json"));
    if ((status == 206 || status == 200) && !json) return true;
    if (status == 404 || status == 410 || ((status == 200 || status == 206) && json)) return false;
    return std::nullopt;
  };
  connect(reply, &QNetworkReply::metaDataChanged, this, [this, key, answer] {
    if (answer() == true) finish(key, true);
  });
  connect(reply, &QNetworkReply::finished, this, [this, key, answer] { finish(key, answer()); });
}

void CompanionProbes::finish(const QString& key, std::optional<bool> present) {
  const auto it = _running.find(key);
  // The entry is the claim on the result: whichever signal comes first removes it, and a later
  // call does nothing.
  if (it == _running.end()) return;
  QPointer<QNetworkReply> reply = *it;
  _running.erase(it);
  if (reply) {
    reply->disconnect(this);
    QNetworkReply* r = reply;
    if (r->isFinished()) {
      r->deleteLater();
    } else {
      // Stopped once the reply's own signal is over (the network code goes on with it then).
      QMetaObject::invokeMethod(
          r,
          [r] {
            // The reply may have finished by itself while this call was queued.
            if (!r->isFinished()) r->abort();
            r->deleteLater();
          },
          Qt::QueuedConnection);
    }
  }
  if (present) {
    // Stored before the signal, so a slot that calls known() already gets the answer.
    _answers.insert(key, *present);
    Q_EMIT answered(key, *present);
  }
  pump();
}

}  // namespace thumbnail
