#pragma once

// The HTTP exchange both clients share, the file service's and the update server's: one GET read
// whole (bounded in size, failing when it stalls), the reply's checks and decoding, and one
// download run with a cancel token.

#include "model/json_record.h"

#include <nlohmann/json.hpp>
#include "repository/cancel_token.h"
#include "repository/file_download.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;

namespace http_exchange {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// A client's network access manager, shared with the coroutine frames of its requests so that a
// reply never outlives it; deleted from the event loop.
std::shared_ptr<QNetworkAccessManager> makeNetworkManager();
// Queues an abort for every reply of `nam` still in flight (for a client being destroyed: the
// requests then end as cancelled once it is gone, and their coroutines see their guard cleared;
// an abort right away would resume them inside the destructor).
void abortRepliesLater(QNetworkAccessManager& nam);

// A name as a percent-encoded query value or path segment (UTF-8).
QByteArray enc(const QString& value);

struct HttpResult {
  int status = 0;  // 0: no HTTP answer at all
  QByteArray reason;
  QByteArray body;
  QByteArray contentType;
  QString transportError;
};

// Whether a request goes on to the address a redirect names. The telescope's file service
// answers 200 or fails, so a redirect from it is an answer like any other status.
enum class Redirects { refuse, follow };

// The two headers of every listing, delete and update-server request, built anew each time.
Headers commonHeaders();

// One GET through `nam`, read whole. `nam` is held by the frame so that the reply outlives a
// client that is destroyed meanwhile (the client then aborts it). A reply that sends nothing for
// Timings::replyStallLimit, or whose body passes 64 MiB, ends without an answer, its
// transportError saying why.
QCoro::Task<HttpResult> httpGet(std::shared_ptr<QNetworkAccessManager> nam, QUrl url,
                                Headers headers, Redirects redirects = Redirects::refuse);

// An HTTP answer, else HttpTransportError.
void requireAnswer(const HttpResult& r);
// What a request of a client that was destroyed while it waited fails with.
[[noreturn]] void throwClientGone();
// The body decoded by the charset named in Content-Type; none, or one not recognised, reads as
// ISO-8859-1.
QString bodyText(const HttpResult& r);
// An answer with status 200, else the failure.
void requireOk(const HttpResult& r);
// Steps shared by every reply that is read: an answer, status 200, the decoded body.
QString okBodyText(const HttpResult& r);
// The text parsed as a JSON object (nested at most 64 levels deep), else the parser's failure.
Json parseObject(const QString& text);

// Runs one download with `token`; the finished download is returned uncommitted (the caller
// commits or drops it).
QCoro::Task<std::shared_ptr<FileDownload>> runDownload(std::shared_ptr<TransferHandles> handles,
                                                       QUrl url, QString targetPath,
                                                       std::shared_ptr<CancelToken> token,
                                                       FileDownload::Progress onChunk);

}  // namespace http_exchange
