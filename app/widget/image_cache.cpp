/*
 * Finds pictures on disk or on the network and hands them to callbacks. A load first tries the
 * cached file on a pool thread and goes on to fetch only when that gives no picture; fetched bytes
 * go back to a pool thread to be decoded and saved. Results return through onFinished to the cache
 * object's thread, which alone touches the ticket and reply tables, so these need no lock. After
 * each of these waits the load's ticket is compared with its context's latest, and an outdated
 * result is dropped.
 */
#include "widget/image_cache.h"

#include "util/log.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent>

#include <algorithm>

namespace {
// `cached` says only that the file could be opened: with a null image it marks a file that gave no
// picture, which load treats like a missing one.
struct Decoded {
  QImage image;
  bool cached = false;
};

QImage decode(const QByteArray& bytes, QSize maxSize) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const QSize full = reader.size();
  // Only shrinks: 4000 x 3000 with a limit of 800 x 800 is read as 800 x 600, while a smaller
  // picture keeps its size. A format that does not report its size up front is read in full.
  if (maxSize.isValid() && full.isValid() &&
      (full.width() > maxSize.width() || full.height() > maxSize.height()))
    reader.setScaledSize(full.scaled(maxSize, Qt::KeepAspectRatio));
  return reader.read();
}

// Drops the least recently used files until the folder holds at most `maxBytes`.
void evict(const QString& directory, qint64 maxBytes) {
  QFileInfoList files = QDir(directory).entryInfoList(QDir::Files, QDir::Time);  // newest first
  qint64 total = 0;
  for (const QFileInfo& f : files) total += f.size();
  // With a limit of 100 and sizes 40, 50 and 30, newest first, the total of 120 drops to 90 once
  // the 30 goes, and the loop stops. A single file above the limit goes too.
  while (total > maxBytes && !files.isEmpty()) {
    const QFileInfo oldest = files.takeLast();
    total -= oldest.size();
    QFile::remove(oldest.absoluteFilePath());
  }
}

// Runs `then` with the result in the context's thread. The watcher is the context's child, so if
// the context dies first, `then` never runs.
template <class T, class F>
void onFinished(QFuture<T> future, QObject* context, F then) {
  auto* watcher = new QFutureWatcher<T>(context);
  QObject::connect(watcher, &QFutureWatcher<T>::finished, context, [watcher, then] {
    then(watcher->result());
    watcher->deleteLater();
  });
  // Set after connecting, so that a future that finishes quickly cannot be missed.
  watcher->setFuture(future);
}
}  // namespace

ImageCache& ImageCache::instance() {
  // The first call needs the application object to exist: it becomes the parent and its names
  // shape the cache path.
  static ImageCache* cache = new ImageCache(
      QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images"),
      qint64(256) << 20, qApp);
  return *cache;
}

ImageCache::ImageCache(QString directory, qint64 maxBytes, QObject* parent)
    : QObject(parent),
      _directory(std::move(directory)),
      _maxBytes(maxBytes),
      _nam(std::make_unique<QNetworkAccessManager>()) {
  // The telescope is on the local link: never through a proxy.
  _nam->setProxy(QNetworkProxy::NoProxy);
  QDir().mkpath(_directory);
}

ImageCache::~ImageCache() = default;

QString ImageCache::versionOf(qint64 size, const QString& mtime) {
  return QString::number(size) + QLatin1Char('|') + mtime;
}

// The name is 40 hex digits. The line break keeps URL and version apart, as an encoded URL holds
// none. The display size is not part of the key, so one file serves all sizes.
QString ImageCache::pathFor(const QUrl& url, const QString& version) const {
  QCryptographicHash hash(QCryptographicHash::Sha1);
  hash.addData(url.toEncoded());
  hash.addData(QByteArrayView("\n"));
  hash.addData(version.toUtf8());
  return _directory + QLatin1Char('/') + QString::fromLatin1(hash.result().toHex());
}

void ImageCache::cancel(QObject* context) {
  // The new number belongs to no load, so whatever is under way stops being wanted. This comes
  // before abort(), which emits finished at once and runs fetch's handler inside the call.
  if (_latest.contains(context)) _latest.insert(context, ++_nextTicket);
  if (QNetworkReply* reply = _replies.take(context)) reply->abort();
}

bool ImageCache::wanted(QObject* context, quint64 ticket) const {
  // Tickets start at 1, so the default 0 for an unknown context matches no load.
  return _latest.value(context, 0) == ticket;
}

void ImageCache::load(const QUrl& url, const QString& version, QSize maxSize, QObject* context,
                      Done done, Process process) {
  // This load replaces whatever the context asked for before.
  const quint64 ticket = ++_nextTicket;
  // Connected once per context, since cancel keeps the entry. Removing it on destruction lets a
  // later object at the same address start afresh.
  if (!_latest.contains(context))
    connect(context, &QObject::destroyed, this, [this, context] {
      _latest.remove(context);
      if (QNetworkReply* reply = _replies.take(context)) reply->abort();
    });
  _latest.insert(context, ticket);
  if (QNetworkReply* reply = _replies.take(context)) reply->abort();

  QPointer<QObject> ctx(context);
  QPointer<ImageCache> self(this);
  const QString path = pathFor(url, version);
  auto future = QtConcurrent::run([path, maxSize, process]() -> Decoded {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    file.close();
    // Touch it: eviction goes by last use.
    QFile touched(path);
    // ReadWrite leaves the content alone; WriteOnly would empty the file.
    if (touched.open(QIODevice::ReadWrite))
      touched.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
    QImage image = decode(bytes, maxSize);
    if (process && !image.isNull()) image = process(image);
    return Decoded{image, true};
  });
  onFinished(future, this,
             [self, ctx, url, version, maxSize, ticket, done, process](const Decoded& d) {
               if (!self || !ctx || !self->wanted(ctx, ticket)) return;
               if (d.cached && !d.image.isNull()) {
                 done(d.image);
                 return;
               }
               self->fetch(url, version, maxSize, ctx, ticket, done, process);
             });
}

void ImageCache::fetch(const QUrl& url, const QString& version, QSize maxSize, QObject* context,
                       quint64 ticket, Done done, Process process) {
  QPointer<QObject> ctx(context);
  ++_networkFetches;
  ++_inFlight;
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  request.setTransferTimeout(30000);
  QNetworkReply* reply = _nam->get(request);
  _replies.insert(context, reply);
  const QString path = pathFor(url, version);
  const QString directory = _directory;
  const qint64 maxBytes = _maxBytes;
  connect(reply, &QNetworkReply::finished, this,
          [this, reply, ctx, path, directory, maxBytes, maxSize, ticket, done, process] {
            reply->deleteLater();
            --_inFlight;
            // The entry may already be gone or belong to a newer fetch, which must stay abortable.
            if (ctx && _replies.value(ctx) == reply) _replies.remove(ctx);
            if (!ctx || !wanted(ctx, ticket)) return;  // cancelled: nobody waits for it
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Redirects are not followed, so a 3xx answer ends here as a failure too, like a
            // transfer that timed out.
            if (reply->error() != QNetworkReply::NoError || status != 200) {
              qCDebug(lcUi) << "image fetch failed" << reply->url() << status
                            << reply->errorString();
              done(QImage());
              return;
            }
            const QByteArray bytes = reply->readAll();
            auto future =
                QtConcurrent::run([bytes, path, directory, maxBytes, maxSize, process]() -> QImage {
                  QImage image = decode(bytes, maxSize);
                  // Only what decodes is kept: an error page must not stand for the picture next
                  // time.
                  if (!image.isNull()) {
                    // QSaveFile replaces the target only on commit, so a short write leaves no
                    // partial picture behind under this name.
                    QSaveFile file(path);
                    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
                      file.commit();
                    evict(directory, maxBytes);
                    if (process) image = process(image);
                  }
                  return image;
                });
            // Checked again because the context may have asked for something else during decoding;
            // the saved file stays useful either way.
            onFinished(future, this, [this, ctx, ticket, done](const QImage& image) {
              if (ctx && wanted(ctx, ticket)) done(image);
            });
          });
}
