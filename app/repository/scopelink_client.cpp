#include "repository/scopelink_client.h"

#include "l10n/l10n.h"
#include "model/message_json.h"
#include "model/response_entity.h"
#include "model/upgrade_info.h"
#include "network/endpoints.h"
#include "repository/business_error.h"
#include "repository/http_status.h"
#include "repository/package_folder.h"
#include "util/common_util.h"
#include "util/preferences.h"
#include "util/timings.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdio>

#include <algorithm>
#include <exception>

using nlohmann::ordered_json;

namespace {

QByteArray enc(const QString& value) {
  return QUrl::toPercentEncoding(value);
}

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

// How much of a reply body waits in memory before it is read.
constexpr qint64 kReadPiece = 64 * 1024;
// The largest reply body taken: a listing of tens of thousands of pictures is a few megabytes,
// and one beyond this would only fill memory.
constexpr qint64 kMaxReplyBody = 64 * 1024 * 1024;

QString stalledText() {
  return QStringLiteral(
             "The telescope stopped answering: nothing arrived for %1 seconds. Check the "
             "connection to the telescope and try again.")
      .arg(std::max<qint64>(1, Timings::current().replyStallLimit.count() / 1000));
}

QString tooLargeText() {
  return QStringLiteral(
      "The telescope's answer is larger than 64 MiB and was refused. Try again; if it happens "
      "again, restart the telescope.");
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

// One GET through `nam`, read whole. `nam` is held by the frame so that the reply outlives a
// client that is destroyed meanwhile (the client then aborts it).
QCoro::Task<HttpResult> httpGet(std::shared_ptr<QNetworkAccessManager> nam, QUrl url,
                                QList<QPair<QByteArray, QByteArray>> headers,
                                Redirects redirects = Redirects::refuse) {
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

// What a request of a client that was destroyed while it waited fails with.
[[noreturn]] void throwClientGone() {
  throw HttpTransportError(QStringLiteral("Operation canceled"));
}

// The body decoded by the charset named in Content-Type; none, or one not recognised, reads as
// ISO-8859-1.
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

// An answer with status 200, else the failure.
void requireOk(const HttpResult& r) {
  requireAnswer(r);
  if (r.status != 200) throw BusinessError(httpStatusText(r.status, r.reason));
}

// Steps shared by every reply that is read: an answer, status 200, the decoded body.
QString okBodyText(const HttpResult& r) {
  requireOk(r);
  return bodyText(r);
}

ordered_json parseObject(const QString& text) {
  // The command channel's parser: it refuses a value nested deeper than any reply needs, which
  // copying it would otherwise answer with a stack overflow.
  ordered_json json = message_json::parse(text);
  if (!json.is_object()) throw std::runtime_error("The reply is not a JSON object");
  return json;
}

ResponseEntity successfulEntity(const QString& text) {
  const ResponseEntity entity = ResponseEntity::fromJson(parseObject(text));
  if (!entity.isSuccessful())
    throw BusinessError(entity.msg.value_or(ScopeLinkClient::kUnknownError));
  return entity;
}

// The list under a key of a successful reply; absent or null gives an empty list.
template <class Item>
QList<Item> listOf(const std::optional<ordered_json>& list, const char* key) {
  QList<Item> items;
  if (!list) return items;
  if (!list->is_array())
    throw std::runtime_error(std::string("The reply's \"") + key + "\" is not a list");
  for (const auto& element : *list) items << Item::fromJson(element);
  return items;
}

template <class Item, class Key>
QList<Item> sortedBy(QList<Item> items, Key key) {
  // QString's operator< compares UTF-16 code units: case-sensitive, no natural number order.
  std::stable_sort(items.begin(), items.end(),
                   [&](const Item& a, const Item& b) { return key(a) < key(b); });
  return items;
}

// A worker's result, or the exception it threw.
template <class T>
struct Outcome {
  std::optional<T> value;
  std::exception_ptr error;
};

// Runs `work` on the thread pool; its result, or its exception, arrives on the calling thread.
// `work` must own everything it uses.
template <class T>
QCoro::Task<T> offThread(std::function<T()> work) {
  QFuture<Outcome<T>> future = QtConcurrent::run([work = std::move(work)] {
    Outcome<T> o;
    try {
      o.value.emplace(work());
    } catch (...) {
      o.error = std::current_exception();
    }
    return o;
  });
  Outcome<T> o = co_await future;
  if (o.error) std::rethrow_exception(o.error);
  co_return std::move(*o.value);
}

// Decoding the body of a 200 reply into a listing (run on a worker: the reply of an album of
// thousands of pictures is megabytes of JSON).
template <class Item>
using ListingDecoder = QList<Item> (*)(const QString& text);

template <class Item>
std::function<QList<Item>()> decodeJob(HttpResult r, ListingDecoder<Item> decode) {
  return [r = std::move(r), decode] { return decode(bodyText(r)); };
}

const QString kFirmwareErrorMarker =
    QStringLiteral("Error\uFF1AValue too large for defined data type");

}  // namespace

ScopeLinkClient::ScopeLinkClient(QString rootURL, QObject* parent)
    : QObject(parent),
      _rootURL(std::move(rootURL)),
      _nam(new QNetworkAccessManager, [](QNetworkAccessManager* nam) { nam->deleteLater(); }),
      _transfers(makeTransferHandles()) {}

ScopeLinkClient::~ScopeLinkClient() {
  cancelDownload();
  // Requests in flight end as cancelled once this object is gone; their coroutines then see
  // their guard cleared. (An abort right here would resume them inside this destructor.)
  for (QNetworkReply* reply : _nam->findChildren<QNetworkReply*>())
    QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

QList<QPair<QByteArray, QByteArray>> ScopeLinkClient::_commonHeaders() {
  return {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")},
          {QByteArrayLiteral("languageCode"), AppLocalizations::of().localeName().toUtf8()}};
}

QUrl ScopeLinkClient::requestUrl(const QByteArray& query) const {
  return QUrl::fromEncoded(QUrl(_rootURL).toEncoded() + '?' + query);
}

QUrl ScopeLinkClient::imageFileUrl(const QString& rootURL, const QString& album,
                                   const QString& name) {
  return QUrl::fromEncoded(QUrl(rootURL).toEncoded() + "?op=file&obj=image&dir=" + enc(album) +
                           "&name=" + enc(name));
}

QUrl ScopeLinkClient::videoFileUrl(const QString& rootURL, const QString& folder,
                                   const QString& name) {
  return QUrl::fromEncoded(QUrl(rootURL).toEncoded() + "?op=file&obj=video&dir=" + enc(folder) +
                           "&name=" + enc(name));
}

namespace {
// Names Windows gives to devices, whatever extension follows them ("nul.jpeg" is NUL too).
bool isReservedDeviceName(const QString& name) {
  QString base = name.left(name.indexOf(QLatin1Char('.'))).toUpper();
  while (base.endsWith(QLatin1Char(' '))) base.chop(1);
  static const QStringList kDevices{QStringLiteral("CON"),    QStringLiteral("PRN"),
                                    QStringLiteral("AUX"),    QStringLiteral("NUL"),
                                    QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
  if (kDevices.contains(base)) return true;
  // COM0..COM9 and LPT0..LPT9, also with a superscript digit one to three.
  static const QString kDigits = QStringLiteral("0123456789\u00B9\u00B2\u00B3");
  return base.size() == 4 &&
         (base.startsWith(QStringLiteral("COM")) || base.startsWith(QStringLiteral("LPT"))) &&
         kDigits.contains(base.back());
}

// `folder` + "/" + `name`, written out rather than resolved: resolving would let a name such
// as "C:x" or "/x" that slipped through name a place outside the folder.
QString joinPath(const QString& folder, const QString& name) {
  if (folder.isEmpty() || folder.endsWith(QLatin1Char('/'))) return folder + name;
  return folder + QLatin1Char('/') + name;
}
}  // namespace

bool ScopeLinkClient::isSinglePathComponent(const QString& name) {
  return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
         !name.contains(QChar(0)) && !name.contains(QLatin1Char(':')) &&
         !name.endsWith(QLatin1Char('.')) && !name.endsWith(QLatin1Char(' ')) &&
         !isReservedDeviceName(name);
}

std::optional<QString> ScopeLinkClient::localFileName(const QString& name) {
  const qsizetype cut =
      std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
  const QString last = name.mid(cut + 1);
  if (!isSinglePathComponent(last)) return std::nullopt;
  return last;
}

// ---- listings -------------------------------------------------------------------------------

QCoro::Task<QString> ScopeLinkClient::okReplyText(QByteArray query) {
  QPointer<ScopeLinkClient> guard(this);
  auto request = httpGet(_nam, requestUrl(query), _commonHeaders());
  const HttpResult r = co_await request;
  if (!guard) throwClientGone();
  co_return okBodyText(r);
}

template <class Item>
QCoro::Task<QList<Item>> ScopeLinkClient::listing(QByteArray query,
                                                  QList<Item> (*decode)(const QString& text)) {
  QPointer<ScopeLinkClient> guard(this);
  auto request = httpGet(_nam, requestUrl(query), _commonHeaders());
  HttpResult r = co_await request;
  if (!guard) throwClientGone();
  requireOk(r);
  auto decoding = offThread(decodeJob<Item>(std::move(r), decode));
  QList<Item> items = co_await decoding;
  if (!guard) throwClientGone();
  co_return items;
}

namespace {
QList<AlbumItem> decodeAlbums(const QString& text) {
  return sortedBy(listOf<AlbumItem>(successfulEntity(text).albums, "albums"),
                  [](const AlbumItem& a) -> const QString& { return a.name; });
}

QList<ImageItem> decodeImages(const QString& text) {
  return sortedBy(listOf<ImageItem>(successfulEntity(text).urlList, "url_list"),
                  [](const ImageItem& i) -> const QString& { return i.url; });
}

QList<VideoFolderItem> decodeVideoFolders(const QString& text) {
  return sortedBy(listOf<VideoFolderItem>(successfulEntity(text).folders, "folders"),
                  [](const VideoFolderItem& f) -> const QString& { return f.name; });
}

QList<VideoItem> decodeVideos(const QString& text) {
  // Older firmware answers 200 with this text for folders holding files above 2 GB.
  if (text.contains(kFirmwareErrorMarker)) throw BusinessError(ScopeLinkClient::kFirmwareTooOld);
  return sortedBy(listOf<VideoItem>(successfulEntity(text).urlList, "url_list"),
                  [](const VideoItem& v) -> const QString& { return v.mtime; });
}
}  // namespace

QCoro::Task<QList<AlbumItem>> ScopeLinkClient::getAllAlbums() {
  return listing<AlbumItem>("op=image&obj=albums", decodeAlbums);
}

QCoro::Task<QList<ImageItem>> ScopeLinkClient::getImagesInAlbum(AlbumItem album) {
  return listing<ImageItem>("op=image&obj=imagesOfAlbum&dir=" + enc(album.name), decodeImages);
}

QCoro::Task<QList<VideoFolderItem>> ScopeLinkClient::getAllVideoFolders() {
  return listing<VideoFolderItem>("op=video&obj=folders", decodeVideoFolders);
}

QCoro::Task<QList<VideoItem>> ScopeLinkClient::getVideosInFolder(QString folderName) {
  return listing<VideoItem>("op=video&obj=videosOfFolder&dir=" + enc(folderName), decodeVideos);
}

// ---- deletes --------------------------------------------------------------------------------

template <class Item>
QCoro::Task<QList<Item>> ScopeLinkClient::deleteThenList(
    QList<QByteArray> queries, std::function<QCoro::Task<QList<Item>>()> relist) {
  QPointer<ScopeLinkClient> guard(this);
  // One request after the other; the replies are not examined. Only a request that gets no
  // HTTP answer at all stops the batch.
  for (const QByteArray& query : queries) {
    auto request = httpGet(_nam, requestUrl(query), _commonHeaders());
    const HttpResult r = co_await request;
    if (!guard) throwClientGone();
    requireAnswer(r);
  }
  auto listing = relist();
  co_return co_await listing;
}

QCoro::Task<QList<ImageItem>> ScopeLinkClient::deleteImages(AlbumItem album, QStringList names) {
  QList<QByteArray> queries;
  for (const QString& name : names)
    queries << "op=del&obj=image&dir=" + enc(album.name) + "&name=" + enc(name);
  return deleteThenList<ImageItem>(queries, [this, album] { return getImagesInAlbum(album); });
}

QCoro::Task<QList<AlbumItem>> ScopeLinkClient::deleteAlbums(QStringList names) {
  QList<QByteArray> queries;
  for (const QString& name : names) queries << "op=del&obj=image_folder&dir=" + enc(name);
  return deleteThenList<AlbumItem>(queries, [this] { return getAllAlbums(); });
}

QCoro::Task<QList<VideoItem>> ScopeLinkClient::deleteVideos(VideoFolderItem folder,
                                                            QStringList names) {
  QList<QByteArray> queries;
  for (const QString& name : names)
    queries << "op=del&obj=video&dir=" + enc(folder.name) + "&name=" + enc(name);
  return deleteThenList<VideoItem>(queries,
                                   [this, folder] { return getVideosInFolder(folder.name); });
}

QCoro::Task<QList<VideoFolderItem>> ScopeLinkClient::deleteVideoFolders(QStringList names) {
  QList<QByteArray> queries;
  for (const QString& name : names) queries << "op=del&obj=video_folder&dir=" + enc(name);
  return deleteThenList<VideoFolderItem>(queries, [this] { return getAllVideoFolders(); });
}

QCoro::Task<int> ScopeLinkClient::deleteAllFiles() {
  QPointer<ScopeLinkClient> guard(this);
  auto reply = okReplyText("op=onekey_clear");
  const QString text = co_await reply;
  if (!guard) throwClientGone();
  const ResponseEntity entity = ResponseEntity::fromJson(parseObject(text));
  const QString status = entity.status.value_or(QString());
  if (status == QStringLiteral("1")) throw BusinessError(kClearInProgress);
  if (status == QStringLiteral("2")) throw BusinessError(kClearFailed);
  if (status == QStringLiteral("3")) co_return 0;
  throw BusinessError(entity.msg.value_or(kUnknownError));
}

// ---- downloads ------------------------------------------------------------------------------

void ScopeLinkClient::cancelDownload() {
  if (_currentCancelToken) _currentCancelToken->cancel();
}

QCoro::Task<std::shared_ptr<FileDownload>> ScopeLinkClient::transfer(QUrl url, QString targetPath,
                                                                     FileDownload::Progress onChunk,
                                                                     FileDownload::Route route) {
  auto token = std::make_shared<CancelToken>();
  _currentCancelToken = token;
  std::shared_ptr<FileDownload> download(
      new FileDownload(_transfers, std::move(url), std::move(targetPath), token, std::move(onChunk),
                       route),
      [](FileDownload* d) { d->deleteLater(); });
  download->start();
  // `finished` is always queued, so it cannot have been emitted yet.
  co_await qCoro(download.get(), &FileDownload::finished);
  co_return download;
}

namespace {
// Progress adapters, built outside the coroutines: GCC mishandles lambda captures inside
// coroutine bodies.
FileDownload::Progress copyProgress(ScopeLinkClient::ProgressCallback onProgress, QString name,
                                    qint64 base, qint64 total, bool isCompanion) {
  return [onProgress = std::move(onProgress), name = std::move(name), base, total, isCompanion](
             qint64 received, qint64) {
    // A companion's bytes are not part of the total.
    onProgress(name, isCompanion ? base : base + received, total);
  };
}

FileDownload::Progress upgradeProgress(ScopeLinkClient::UpgradeProgressCallback onProgress,
                                       qint64 offset, qint64 total) {
  return [onProgress = std::move(onProgress), offset, total](qint64 received, qint64) {
    onProgress(received + offset, total);
  };
}
}  // namespace

QCoro::Task<> ScopeLinkClient::copyFileTo(std::optional<AlbumItem> album, QString folderPath,
                                          DoneCallback onDone, ErrorCallback onError,
                                          ProgressCallback onProgress, QStringList names,
                                          qint64 totalBytes, FileKind kind,
                                          std::optional<VideoFolderItem> folder) {
  QPointer<ScopeLinkClient> guard(this);
  if (names.isEmpty()) {
    onDone(kCopyCompleted);
    co_return;
  }
  onProgress(names.first(), 0, totalBytes);
  qint64 doneBytes = 0;

  for (const QString& name : names) {
    const std::optional<QString> dirName =
        kind == FileKind::image ? (album ? std::optional(album->name) : std::nullopt)
                                : (folder ? std::optional(folder->name) : std::nullopt);
    if (!dirName) {
      onError(QStringLiteral("%1: no %2 was given")
                  .arg(name, kind == FileKind::image ? QStringLiteral("album")
                                                     : QStringLiteral("folder")));
      continue;
    }
    // The companion of a ".jpeg" picture follows it into the same folder.
    QStringList parts{name};
    if (kind == FileKind::image && name.contains(QStringLiteral(".jpeg"))) {
      QString companion = name;
      companion.replace(companion.indexOf(QStringLiteral(".jpeg")), 5, QStringLiteral(".raw"));
      parts << companion;
    }
    for (qsizetype p = 0; p < parts.size(); ++p) {
      const QString& part = parts.at(p);
      const bool isCompanion = p > 0;
      const std::optional<QString> local = localFileName(part);
      if (!local) {
        onError(QStringLiteral("\"%1\" was not copied: it is not a usable file name").arg(part));
        continue;
      }
      const QUrl url = kind == FileKind::image ? imageFileUrl(_rootURL, *dirName, part)
                                               : videoFileUrl(_rootURL, *dirName, part);
      auto running = transfer(url, joinPath(folderPath, *local),
                              copyProgress(onProgress, part, doneBytes, totalBytes, isCompanion),
                              FileDownload::Route::direct);
      const auto download = co_await running;
      if (!guard) co_return;
      const DownloadOutcome& outcome = download->outcome();
      if (outcome.kind == DownloadOutcome::Kind::cancelled) {
        onDone(kCopyCanceled);
        co_return;
      }
      QString error = outcome.error;
      if (outcome.kind == DownloadOutcome::Kind::completed) download->commit(&error);
      if (!error.isEmpty()) onError(part + QStringLiteral(": ") + error);
      // Partial transfers count as done too, so the bar never goes back.
      if (!isCompanion) doneBytes += outcome.received;
    }
  }
  onDone(kCopyCompleted);
}

// ---- update server --------------------------------------------------------------------------

QString ScopeLinkClient::updateServerBase() {
  QString base = Endpoints::override_().updateServerBase;
  if (base.isEmpty()) base = Preferences::instance().getString(kUpdateServerKey);
  if (base.isEmpty()) base = kDefaultUpdateServer;
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return base;
}

QString ScopeLinkClient::upgradeFolder() {
  return PackageFolder::path();
}

QCoro::Task<VersionInfo> ScopeLinkClient::getLatestVersion(QString name) {
  // The name comes from the telescope: encoded, it stays one path segment.
  const QUrl url = QUrl::fromEncoded(QUrl(updateServerBase()).toEncoded() + "/ver_" + enc(name));
  QPointer<ScopeLinkClient> guard(this);
  auto request = httpGet(_nam, url, _commonHeaders(), Redirects::follow);
  const HttpResult r = co_await request;
  if (!guard) throwClientGone();
  co_return VersionInfo::fromJson(parseObject(okBodyText(r)));
}

namespace {
// The package address on the update server: the base followed by the server's "/..." path. A
// path that would move the request to another host ("@host", "//host") is refused.
std::optional<QUrl> packageUrl(const QString& base, const QString& path) {
  if (!path.startsWith(QLatin1Char('/')) || path.startsWith(QStringLiteral("//")))
    return std::nullopt;
  const QUrl baseUrl(base);
  const QUrl url = QUrl::fromEncoded(baseUrl.toEncoded() + path.toUtf8(), QUrl::TolerantMode);
  if (!url.isValid() || url.scheme() != baseUrl.scheme() || url.host() != baseUrl.host() ||
      url.port() != baseUrl.port() || !url.userInfo().isEmpty())
    return std::nullopt;
  return url;
}
}  // namespace

QCoro::Task<> ScopeLinkClient::downloadUpgradeFiles(
    std::optional<QString> cameraName, std::optional<MAINVER> cameraPackage,
    std::optional<MAINVER> motorPackage, std::optional<QString> motorName, ErrorCallback onError,
    UpgradeProgressCallback onProgress, std::function<void()> onDone) {
  QPointer<ScopeLinkClient> guard(this);
  const QString folder = upgradeFolder();
  const QString base = updateServerBase();

  struct Part {
    QString type;
    QString name;
    MAINVER package;
  };
  const MAINVER noPackage;
  const QList<Part> parts{
      {QStringLiteral("camera"), cameraName.value_or(QString()), cameraPackage.value_or(noPackage)},
      {QStringLiteral("motor"), motorName.value_or(QString()), motorPackage.value_or(noPackage)}};
  const qint64 total = parts[0].package.SIZE.value_or(0) + parts[1].package.SIZE.value_or(0);
  qint64 offset = 0;  // bytes of the camera package, once it is complete

  for (const Part& part : parts) {
    const QString path = part.package.URL.value_or(QString());
    if (path.isEmpty() || part.name.isEmpty()) continue;
    const QString segment = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const std::optional<QUrl> url = packageUrl(base, path);
    if (!isSinglePathComponent(part.name) || !isSinglePathComponent(segment) || !url) {
      onError(QStringLiteral("The %1 package \"%2\" for \"%3\" cannot be stored: invalid name")
                  .arg(part.type, path, part.name));
      co_return;
    }
    QString folderError;
    if (!PackageFolder::prepare(&folderError)) {
      onError(folderError);
      co_return;
    }
    const QString targetPath = folder + QLatin1Char('/') + part.name + QLatin1Char('/') + segment;
    auto running = transfer(*url, targetPath, upgradeProgress(onProgress, offset, total),
                            FileDownload::Route::systemProxy);
    const auto download = co_await running;
    if (!guard) co_return;
    const DownloadOutcome& outcome = download->outcome();
    if (outcome.kind == DownloadOutcome::Kind::cancelled) {
      onError(kDownloadCanceled);
      co_return;
    }
    if (outcome.kind == DownloadOutcome::Kind::failed) {
      onError(outcome.error);
      co_return;
    }
    // Complete means the server announced a length and all of it arrived; a package of unknown
    // length is stored but neither verified nor recorded.
    const bool complete = outcome.announced >= 0 && outcome.received == outcome.announced;
    const QString expectedMd5 = part.package.MD5.value_or(QString());
    if (complete && !expectedMd5.isEmpty()) {
      QString digest;
      try {
        auto md5 = CommonUtil::calculateMd5(download->receivedFilePath());
        digest = co_await md5;
      } catch (const std::exception&) {
        digest.clear();
      }
      if (!guard) co_return;
      // Checked before the package replaces the one on disk, so a failed download never
      // overwrites a verified package that a record points at.
      if (digest.isEmpty() || digest != expectedMd5) {
        onError(kDownloadIncomplete);
        co_return;
      }
    }
    if (!download->commit(nullptr)) {
      onError(kFileDownloadFailed);
      co_return;
    }
    if (!complete) continue;
    offset = outcome.received;
    if (!QFileInfo::exists(targetPath)) {
      onError(kFileDownloadFailed);
      co_return;
    }
    const UpgradeInfo record{.type = part.type,
                             .name = part.name,
                             .ver = part.package.VER.value_or(QString()),
                             .md5 = expectedMd5,
                             .path = QFileInfo(targetPath).absoluteFilePath()};
    auto& preferences = Preferences::instance();
    preferences.setString(
        QString::fromLatin1(UpgradeInfo::kPreferencesKey),
        UpgradeInfo::recordInto(
            preferences.getString(QString::fromLatin1(UpgradeInfo::kPreferencesKey)), record));
    preferences.sync();
  }
  onDone();
}
