#include "repository/http_exchange.h"

#include "l10n/l10n.h"
#include "model/message_json.h"
#include "repository/business_error.h"
#include "repository/http_status.h"
#include "util/timings.h"

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>

namespace http_exchange {

namespace {

// How much of a reply body waits in memory before it is read.
constexpr qint64 kReadPiece = 64 * 1024;
// The largest reply body taken: a listing of tens of thousands of pictures is a few megabytes,
// and one beyond this would only fill memory.
constexpr qint64 kMaxReplyBody = 64 * 1024 * 1024;

QString stalledText() {
  return QStringLiteral(
             "Nothing arrived for %1 seconds: the connection stalled. Check the connection and "
             "try again.")
      .arg(std::max<qint64>(1, Timings::current().replyStallLimit.count() / 1000));
}

QString tooLargeText() {
  return QStringLiteral(
      "The answer is larger than 64 MiB and was refused. Try again; if it happens again, "
      "restart the telescope.");
}

// Appends what `reply` holds to `body`, room for the whole announced length taken at once.
// False, with nothing read, when the body would grow past kMaxReplyBody.
bool readPiece(QNetworkReply* reply, QByteArray& body) {
  const qint64 available = reply->bytesAvailable();
  if (available <= 0) return true;
  if (body.size() + available > kMaxReplyBody) return false;
  if (body.isEmpty()) {
    bool known = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && length > available && length <= kMaxReplyBody) body.reserve(length);
  }
  const qsizetype at = body.size();
  body.resize(at + available);
  const qint64 got = reply->read(body.data() + at, available);
  body.resize(at + std::max<qint64>(got, 0));
  return true;
}

// Watches one reply: aborts it when nothing arrives for Timings::replyStallLimit (a stall, not a
// limit on the whole reply, so a long listing on a slow link still arrives) or when its body
// would pass kMaxReplyBody, and keeps the text of why.
struct ReplyGuard {
  QByteArray body;
  QString abortReason;
};

void watchReply(QNetworkReply* reply, const std::shared_ptr<ReplyGuard>& guard) {
  auto* stall = new QTimer(reply);
  stall->setSingleShot(true);
  stall->setInterval(Timings::current().replyStallLimit);
  const auto abortWith = [reply, guard](const QString& reason) {
    if (!guard->abortReason.isEmpty()) return;
    guard->abortReason = reason;
    reply->abort();
  };
  QObject::connect(stall, &QTimer::timeout, reply, [abortWith] { abortWith(stalledText()); });
  const auto tooLarge = [reply] {
    bool known = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    return known && length > kMaxReplyBody;
  };
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [stall, tooLarge, abortWith] {
    stall->start();
    if (tooLarge()) abortWith(tooLargeText());
  });
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, guard, stall, abortWith] {
    stall->start();
    if (!readPiece(reply, guard->body)) abortWith(tooLargeText());
  });
  QObject::connect(reply, &QNetworkReply::finished, stall, &QTimer::stop);
  stall->start();
}

}  // namespace

std::shared_ptr<QNetworkAccessManager> makeNetworkManager() {
  return {new QNetworkAccessManager, [](QNetworkAccessManager* nam) { nam->deleteLater(); }};
}

void abortRepliesLater(QNetworkAccessManager& nam) {
  for (QNetworkReply* reply : nam.findChildren<QNetworkReply*>())
    QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

QByteArray enc(const QString& value) {
  return QUrl::toPercentEncoding(value);
}

Headers commonHeaders() {
  return {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")},
          {QByteArrayLiteral("languageCode"), AppLocalizations::of().localeName().toUtf8()}};
}

QCoro::Task<HttpResult> httpGet(std::shared_ptr<QNetworkAccessManager> nam, QUrl url,
                                Headers headers, Redirects redirects) {
  QNetworkRequest request(url);
  for (const auto& [name, value] : headers) request.setRawHeader(name, value);
  if (redirects == Redirects::refuse)
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply = nam->get(request);
  // The body is taken as it arrives, a bounded piece at a time: reading a listing of megabytes
  // in one go would hold the event loop up.
  reply->setReadBufferSize(kReadPiece);
  auto watched = std::make_shared<ReplyGuard>();
  watchReply(reply, watched);
  co_await reply;
  HttpResult r;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!watched->abortReason.isEmpty()) {
    r.transportError = watched->abortReason;
  } else if (status.isValid()) {
    r.status = status.toInt();
    r.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    if (readPiece(reply, watched->body)) {
      r.body = std::move(watched->body);
      r.contentType = reply->rawHeader("Content-Type");
    } else {
      r.status = 0;
      r.transportError = tooLargeText();
    }
  } else {
    r.transportError = reply->errorString();
  }
  reply->deleteLater();
  co_return r;
}

void requireAnswer(const HttpResult& r) {
  if (r.status == 0) throw HttpTransportError(r.transportError);
}

void throwClientGone() {
  throw HttpTransportError(QStringLiteral("Operation canceled"));
}

QString bodyText(const HttpResult& r) {
  QByteArray charset;
  for (const QByteArray& part : r.contentType.split(';')) {
    const QByteArray p = part.trimmed();
    if (p.toLower().startsWith("charset=")) {
      charset = p.mid(8).trimmed();
      if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
        charset = charset.mid(1, charset.size() - 2);
    }
  }
  if (!charset.isEmpty()) {
    QStringDecoder decoder(charset.constData());
    if (decoder.isValid()) return decoder.decode(r.body);
  }
  return QString::fromLatin1(r.body);
}

void requireOk(const HttpResult& r) {
  requireAnswer(r);
  if (r.status != 200) throw BusinessError(httpStatusText(r.status, r.reason));
}

QString okBodyText(const HttpResult& r) {
  requireOk(r);
  return bodyText(r);
}

Json parseObject(const QString& text) {
  // The command channel's parser: it refuses a value nested deeper than any reply needs, which
  // copying it would otherwise answer with a stack overflow.
  Json json = message_json::parse(text);
  if (!json.is_object()) throw std::runtime_error("The reply is not a JSON object");
  return json;
}

QCoro::Task<std::shared_ptr<FileDownload>> runDownload(std::shared_ptr<TransferHandles> handles,
                                                       QUrl url, QString targetPath,
                                                       std::shared_ptr<CancelToken> token,
                                                       FileDownload::Progress onChunk) {
  std::shared_ptr<FileDownload> download(
      new FileDownload(std::move(handles), std::move(url), std::move(targetPath), std::move(token),
                       std::move(onChunk)),
      [](FileDownload* d) { d->deleteLater(); });
  download->start();
  // `finished` is always queued, so it cannot have been emitted yet.
  co_await qCoro(download.get(), &FileDownload::finished);
  co_return download;
}

}  // namespace http_exchange
