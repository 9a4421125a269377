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
  while (total > maxBytes && !files.isEmpty()) {
    const QFileInfo oldest = files.takeLast();
    total -= oldest.size();
    QFile::remove(oldest.absoluteFilePath());
  }
}

template <class T, class F>
void onFinished(QFuture<T> future, QObject* context, F then) {
  auto* watcher = new QFutureWatcher<T>(context);
  QObject::connect(watcher, &QFutureWatcher<T>::finished, context, [watcher, then] {
    then(watcher->result());
    watcher->deleteLater();
  });
  watcher->setFuture(future);
}
}  // namespace

ImageCache& ImageCache::instance() {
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

QString ImageCache::pathFor(const QUrl& url) const {
  const QByteArray key =
      QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha1).toHex();
  return _directory + QLatin1Char('/') + QString::fromLatin1(key);
}

void ImageCache::load(const QUrl& url, QSize maxSize, QObject* context, Done done) {
  QPointer<QObject> ctx(context);
  QPointer<ImageCache> self(this);
  const QString path = pathFor(url);
  auto future = QtConcurrent::run([path, maxSize]() -> Decoded {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    file.close();
    // Touch it: eviction goes by last use.
    QFile touched(path);
    if (touched.open(QIODevice::ReadWrite))
      touched.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
    return Decoded{decode(bytes, maxSize), true};
  });
  onFinished(future, this, [self, ctx, url, maxSize, done](const Decoded& d) {
    if (!self || !ctx) return;
    if (d.cached && !d.image.isNull()) {
      done(d.image);
      return;
    }
    self->fetch(url, maxSize, ctx, done);
  });
}

void ImageCache::fetch(const QUrl& url, QSize maxSize, QObject* context, Done done) {
  QPointer<QObject> ctx(context);
  ++_networkFetches;
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setTransferTimeout(30000);
  QNetworkReply* reply = _nam->get(request);
  const QString path = pathFor(url);
  const QString directory = _directory;
  const qint64 maxBytes = _maxBytes;
  connect(
      reply, &QNetworkReply::finished, this,
      [this, reply, ctx, path, directory, maxBytes, maxSize, done] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status != 200) {
          qCDebug(lcUi) << "image fetch failed" << reply->url() << status << reply->errorString();
          if (ctx) done(QImage());
          return;
        }
        const QByteArray bytes = reply->readAll();
        auto future = QtConcurrent::run([bytes, path, directory, maxBytes, maxSize]() -> QImage {
          QImage image = decode(bytes, maxSize);
          // Only what decodes is kept: an error page must not stand for the picture next time.
          if (!image.isNull()) {
            QSaveFile file(path);
            if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) file.commit();
            evict(directory, maxBytes);
          }
          return image;
        });
        onFinished(future, this, [ctx, done](const QImage& image) {
          if (ctx) done(image);
        });
      });
}
