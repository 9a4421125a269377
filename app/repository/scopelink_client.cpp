/*
 * Turns listings, deletes and existence checks into GET requests to the telescope's file service,
 * and the replies into sorted lists or exceptions. A listing is fetched on the calling thread,
 * checked for status 200, then parsed and sorted on a pool thread. Deletes check their names
 * before anything is sent; a batch runs its requests in turn and ends with a fresh listing. The
 * client can be destroyed during a wait, so coroutines that use it take a QPointer to it before
 * the first co_await and test that pointer before going on.
 */
#include "repository/scopelink_client.h"

#include "repository/file_names.h"

#include "model/response_entity.h"
#include "repository/business_error.h"
#include "repository/http_exchange.h"

#include <qcoro/qcorofuture.h>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>

using namespace http_exchange;

namespace {

ResponseEntity successfulEntity(const QString& text) {
  const ResponseEntity entity = ResponseEntity::fromJson(parseObject(text));
  // Status 200 alone is not success: the reply's own verdict counts too. Its message becomes the
  // error text, or kUnknownError when it has none.
  if (!entity.isSuccessful())
    throw BusinessError(entity.msg.value_or(ScopeLinkClient::kUnknownError));
  return entity;
}

// The list under a key of a successful reply; absent or null gives an empty list.
template <class Item>
QList<Item> listOf(const std::optional<Json>& list, const char* key) {
  QList<Item> items;
  if (!list) return items;
  // Looping over a JSON value that is not an array would not fail by itself: an object would yield
  // its members' values and a number would yield itself once.
  if (!list->is_array())
    throw std::runtime_error(std::string("The reply's \"") + key + "\" is not a list");
  for (const auto& element : *list) items << Item::fromJson(element);
  return items;
}

// Items with equal keys keep the order in which the telescope listed them. By code units "IMG_10"
// comes before "IMG_2", and "Z" before "a".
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
  // Empty when the work threw; `error` is then set. Exactly one of the two is filled once the work
  // has ended.
  std::optional<T> value;
  std::exception_ptr error;
};

// Runs `work` on the thread pool; its result, or its exception, arrives on the calling thread.
// `work` must own everything it uses.
template <class T>
QCoro::Task<T> offThread(std::function<T()> work) {
  QFuture<Outcome<T>> future = QtConcurrent::run([work = std::move(work)] {
    Outcome<T> o;
    // Caught here because QFuture would hand on an exception not derived from QException as a
    // QUnhandledException, and callers could no longer catch a BusinessError by its type.
    try {
      o.value.emplace(work());
    } catch (...) {
      o.error = std::current_exception();
    }
    return o;
  });
  Outcome<T> o = co_await future;
  // Must come before `value` is read, which is empty after a failure.
  if (o.error) std::rethrow_exception(o.error);
  co_return std::move(*o.value);
}

// Decoding the body of a 200 reply into a listing (run on a worker: the reply of an album of
// thousands of pictures is megabytes of JSON).
template <class Item>
using ListingDecoder = QList<Item> (*)(const QString& text);

template <class Item>
std::function<QList<Item>()> decodeJob(HttpResult r, ListingDecoder<Item> decode) {
  // The job owns the reply and a plain function pointer and holds nothing of the client, so it can
  // run to its end after the client is destroyed. The charset decoding happens on the worker too.
  return [r = std::move(r), decode] { return decode(bodyText(r)); };
}

// The escape is a full-width colon; an ASCII one would not match the reply.
const QString kFirmwareErrorMarker =
    QStringLiteral("Error\uFF1AValue too large for defined data type");

}  // namespace

ScopeLinkClient::ScopeLinkClient(QString rootURL, QObject* parent)
    : QObject(parent), _rootURL(std::move(rootURL)), _nam(makeNetworkManager()) {}

ScopeLinkClient::~ScopeLinkClient() {
  // Without this a pending request would run on until its answer or the stall limit. The request
  // frames share the manager, so it outlives this object until they end.
  abortRepliesLater(*_nam);
}

QUrl ScopeLinkClient::requestUrl(const QByteArray& query) const {
  // `query` must already be percent-encoded, and fromEncoded keeps it so: a folder "M 31&x"
  // arrives as "M%2031%26x" and stays one parameter. The root address must carry no query of its
  // own, since "?" is appended.
  return QUrl::fromEncoded(QUrl(_rootURL).toEncoded() + '?' + query);
}

QUrl ScopeLinkClient::imageFileUrl(const QString& rootURL, const QString& album,
                                   const QString& name) {
  // The names are encoded here but not checked; imageFileExists checks both before it calls this.
  return QUrl::fromEncoded(QUrl(rootURL).toEncoded() + "?op=file&obj=image&dir=" + enc(album) +
                           "&name=" + enc(name));
}

QUrl ScopeLinkClient::videoFileUrl(const QString& rootURL, const QString& folder,
                                   const QString& name) {
  return QUrl::fromEncoded(QUrl(rootURL).toEncoded() + "?op=file&obj=video&dir=" + enc(folder) +
                           "&name=" + enc(name));
}

// ---- listings -------------------------------------------------------------------------------

QCoro::Task<QString> ScopeLinkClient::okReplyText(QByteArray query) {
  QPointer<ScopeLinkClient> guard(this);
  auto request = httpGet(_nam, requestUrl(query), commonHeaders());
  const HttpResult r = co_await request;
  // Tested before the reply is looked at, so a destroyed client ends as cancelled rather than with
  // the reply's own failure.
  if (!guard) throwClientGone();
  co_return okBodyText(r);
}

template <class Item>
QCoro::Task<QList<Item>> ScopeLinkClient::listing(QByteArray query,
                                                  QList<Item> (*decode)(const QString& text)) {
  QPointer<ScopeLinkClient> guard(this);
  auto request = httpGet(_nam, requestUrl(query), commonHeaders());
  HttpResult r = co_await request;
  if (!guard) throwClientGone();
  // A failed reply is turned away here, before a worker is started for it. After the next line `r`
  // is moved from and must not be read.
  requireOk(r);
  auto decoding = offThread(decodeJob<Item>(std::move(r), decode));
  QList<Item> items = co_await decoding;
  // Tested a second time because the client can also be destroyed while the worker decodes.
  if (!guard) throwClientGone();
  co_return items;
}

namespace {
// This and the three decoders below run on a pool thread, so they may use only their text and
// constants, never the client.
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

// The marker is looked for before parsing, so this text gives kFirmwareTooOld whatever the parser
// would make of it. The sort compares the times as text.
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
    auto request = httpGet(_nam, requestUrl(query), commonHeaders());
    const HttpResult r = co_await request;
    // Needed in each round, because the next request reads `_nam` and the root address through
    // this object.
    if (!guard) throwClientGone();
    requireAnswer(r);
  }
  // `relist` uses the client, which the last check has just shown to be alive. With no queries the
  // loop is skipped and the result is simply the current listing.
  auto listing = relist();
  co_return co_await listing;
}

namespace {
// A name no request may carry, among `names`; none when all are fine.
std::optional<QString> refusedAmong(const QStringList& names) {
  // The first bad name is returned. An empty name is refused as well and comes back as a set
  // optional holding an empty string, so callers test the optional, not the text.
  for (const QString& name : names)
    if (!file_names::isTelescopeName(name)) return name;
  return std::nullopt;
}

template <class T>
QCoro::Task<T> refusedTask(QString name) {
  // Thrown inside a coroutine, so the refusal reaches the caller at co_await like other failures,
  // not out of the plain function that returns the task.
  throw BusinessError(file_names::refusedNameText(name));
  // Never reached, but a co_return in the body is what makes this function a coroutine.
  if constexpr (std::is_void_v<T>)
    co_return;
  else
    co_return T{};
}
}  // namespace

QCoro::Task<> ScopeLinkClient::deleteOne(QByteArray query) {
  QPointer<ScopeLinkClient> guard(this);
  auto request = httpGet(_nam, requestUrl(query), commonHeaders());
  const HttpResult r = co_await request;
  if (!guard) throwClientGone();
  // Any HTTP status counts as done, also 404 or 500; only a request without an answer fails.
  requireAnswer(r);
}

QCoro::Task<> ScopeLinkClient::deleteImage(AlbumItem album, QString name) {
  if (const auto bad = refusedAmong(QStringList{album.name, name})) return refusedTask<void>(*bad);
  return deleteOne("op=del&obj=image&dir=" + enc(album.name) + "&name=" + enc(name));
}

QCoro::Task<> ScopeLinkClient::deleteVideo(VideoFolderItem folder, QString name) {
  if (const auto bad = refusedAmong(QStringList{folder.name, name})) return refusedTask<void>(*bad);
  return deleteOne("op=del&obj=video&dir=" + enc(folder.name) + "&name=" + enc(name));
}

QCoro::Task<bool> ScopeLinkClient::imageFileExists(AlbumItem album, QString name) {
  if (const auto bad = refusedAmong(QStringList{album.name, name})) return refusedTask<bool>(*bad);
  Headers headers = commonHeaders();
  // Asks for the first byte alone, so that a server honouring ranges does not send the whole
  // picture. Such a server answers 206, one that ignores the header 200, and fileExists takes both
  // as a yes.
  headers.append({QByteArrayLiteral("Range"), QByteArrayLiteral("bytes=0-0")});
  return fileExists(imageFileUrl(_rootURL, album.name, name), std::move(headers));
}

QCoro::Task<bool> ScopeLinkClient::fileExists(QUrl url, Headers headers) {
  QPointer<ScopeLinkClient> guard(this);
  auto request = httpGet(_nam, std::move(url), std::move(headers));
  const HttpResult r = co_await request;
  if (!guard) throwClientGone();
  requireAnswer(r);
  // Only 404 means "not there". Another failure, such as 500, is thrown, so it cannot be mistaken
  // for a missing file.
  if (r.status == 404) co_return false;
  if (r.status != 200 && r.status != 206) requireOk(r);  // fails with the status
  co_return true;
}

QCoro::Task<QList<ImageItem>> ScopeLinkClient::deleteImages(AlbumItem album, QStringList names) {
  // One bad name refuses the whole batch before the first delete is sent.
  if (const auto bad = refusedAmong(QStringList(names) << album.name))
    return refusedTask<QList<ImageItem>>(*bad);
  QList<QByteArray> queries;
  for (const QString& name : names)
    queries << "op=del&obj=image&dir=" + enc(album.name) + "&name=" + enc(name);
  // `album` is captured by value because this function has returned by the time the listing is
  // requested after a wait.
  return deleteThenList<ImageItem>(queries, [this, album] { return getImagesInAlbum(album); });
}

QCoro::Task<QList<AlbumItem>> ScopeLinkClient::deleteAlbums(QStringList names) {
  if (const auto bad = refusedAmong(names)) return refusedTask<QList<AlbumItem>>(*bad);
  QList<QByteArray> queries;
  for (const QString& name : names) queries << "op=del&obj=image_folder&dir=" + enc(name);
  return deleteThenList<AlbumItem>(queries, [this] { return getAllAlbums(); });
}

QCoro::Task<QList<VideoItem>> ScopeLinkClient::deleteVideos(VideoFolderItem folder,
                                                            QStringList names) {
  if (const auto bad = refusedAmong(QStringList(names) << folder.name))
    return refusedTask<QList<VideoItem>>(*bad);
  QList<QByteArray> queries;
  for (const QString& name : names)
    queries << "op=del&obj=video&dir=" + enc(folder.name) + "&name=" + enc(name);
  return deleteThenList<VideoItem>(queries,
                                   [this, folder] { return getVideosInFolder(folder.name); });
}

QCoro::Task<QList<VideoFolderItem>> ScopeLinkClient::deleteVideoFolders(QStringList names) {
  if (const auto bad = refusedAmong(names)) return refusedTask<QList<VideoFolderItem>>(*bad);
  QList<QByteArray> queries;
  for (const QString& name : names) queries << "op=del&obj=video_folder&dir=" + enc(name);
  return deleteThenList<VideoFolderItem>(queries, [this] { return getAllVideoFolders(); });
}

QCoro::Task<int> ScopeLinkClient::deleteAllFiles() {
  QPointer<ScopeLinkClient> guard(this);
  auto reply = okReplyText("op=onekey_clear");
  const QString text = co_await reply;
  if (!guard) throwClientGone();
  // Not read through successfulEntity: here the status text decides, and only "3" is success.
  const ResponseEntity entity = ResponseEntity::fromJson(parseObject(text));
  const QString status = entity.status.value_or(QString());
  if (status == QStringLiteral("1")) throw BusinessError(kClearInProgress);
  if (status == QStringLiteral("2")) throw BusinessError(kClearFailed);
  if (status == QStringLiteral("3")) co_return 0;
  // Reached by any other status, and by a reply without one, which was read as an empty text.
  throw BusinessError(entity.msg.value_or(kUnknownError));
}
