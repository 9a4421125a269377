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
  // The headers answer the question: the body is never read.
  connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply, key] {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    if (status == 206 || status == 200)
      finish(key, !type.contains(QLatin1String("json")));
    else if (status == 404 || status == 410)
      finish(key, false);
  });
  connect(reply, &QNetworkReply::finished, this, [this, key] { finish(key, std::nullopt); });
}

void CompanionProbes::finish(const QString& key, std::optional<bool> present) {
  const auto it = _running.find(key);
  if (it == _running.end()) return;
  QPointer<QNetworkReply> reply = *it;
  _running.erase(it);
  if (reply) {
    reply->disconnect(this);
    // Not from inside the reply's own signal: the network code goes on with it after this.
    QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    reply->deleteLater();
  }
  if (present) {
    _answers.insert(key, *present);
    Q_EMIT answered(key, *present);
  }
  pump();
}

}  // namespace thumbnail
