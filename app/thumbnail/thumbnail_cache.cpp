#include "thumbnail/thumbnail_cache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

#ifndef TELVANE_THUMBNAIL_VERSION
#define TELVANE_THUMBNAIL_VERSION "0"
#endif

namespace thumbnail {
namespace {
const QString kUri = QStringLiteral("Thumb::URI");
const QString kMTime = QStringLiteral("Thumb::MTime");
const QString kSize = QStringLiteral("Thumb::Size");

QString md5Name(const QString& uri) {
  return QString::fromLatin1(
             QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex()) +
         QStringLiteral(".png");
}

QString flavorFolder(Flavor flavor) {
  return flavor == Flavor::large ? QStringLiteral("large") : QStringLiteral("normal");
}

// Creates `path` and its missing parents below `root` (and `root` itself), each new folder with
// mode 0700 as the thumbnail layout asks; folders that exist keep their mode.
bool makeFolder(const QString& path) {
  if (QDir(path).exists()) return true;
  const QString parent = QFileInfo(path).absolutePath();
  if (parent != path && !makeFolder(parent)) return false;
  return QDir().mkdir(path,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner) ||
         QDir(path).exists();
}

// QImageReader::text cuts keys at the first colon, so the keys are read from the decoded image
// (a thumbnail is small).
std::optional<QImage> readMatching(const QString& path, const ThumbnailKey& key) {
  QImageReader reader(path, "png");
  QImage image = reader.read();
  if (image.isNull() || image.text(kUri) != key.uri ||
      image.text(kMTime) != QString::number(key.mtimeSecs) ||
      image.text(kSize) != QString::number(key.size))
    return std::nullopt;
  return image;
}
}  // namespace

qint64 listingTimeSeconds(const QString& mtimeText) {
  const QString text = mtimeText.trimmed();
  for (const QString& format :
       {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-ddTHH:mm:ss"),
        QStringLiteral("yyyy:MM:dd HH:mm:ss"), QStringLiteral("yyyy/MM/dd HH:mm:ss")}) {
    QDateTime t = QDateTime::fromString(text, format);
    if (t.isValid()) {
      t.setTimeSpec(Qt::UTC);
      return t.toSecsSinceEpoch();
    }
  }
  bool ok = false;
  const qint64 seconds = text.toLongLong(&ok);
  if (ok) return seconds;
  // Not a time we know: any change of the text must still make the thumbnail again.
  const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5);
  qint64 n = 0;
  for (int i = 0; i < 4; ++i) n = (n << 8) | quint8(digest[i]);
  return n;
}

ThumbnailCache::ThumbnailCache(QString root) : _root(std::move(root)) {}

QString ThumbnailCache::defaultRoot() {
  QString base = qEnvironmentVariable("XDG_CACHE_HOME");
  if (base.isEmpty() || QDir::isRelativePath(base))
    base = QDir::homePath() + QStringLiteral("/.cache");
  return base + QStringLiteral("/thumbnails");
}

int ThumbnailCache::edge(Flavor flavor) {
  return flavor == Flavor::large ? 256 : 128;
}

QString ThumbnailCache::pathFor(const QString& uri, Flavor flavor) const {
  return _root + QLatin1Char('/') + flavorFolder(flavor) + QLatin1Char('/') + md5Name(uri);
}

QString ThumbnailCache::failurePathFor(const QString& uri) const {
  return _root + QStringLiteral("/fail/telvane-") + QStringLiteral(TELVANE_THUMBNAIL_VERSION) +
         QLatin1Char('/') + md5Name(uri);
}

std::optional<QImage> ThumbnailCache::load(const ThumbnailKey& key, Flavor flavor) const {
  // A stale entry or a foreign one (another URL with the same MD5) is refused.
  return readMatching(pathFor(key.uri, flavor), key);
}

bool ThumbnailCache::writePng(const QString& folder, const QString& path, const ThumbnailKey& key,
                              QImage image) const {
  if (!makeFolder(folder)) return false;
  image.setText(kUri, key.uri);
  image.setText(kMTime, QString::number(key.mtimeSecs));
  image.setText(kSize, QString::number(key.size));
  image.setText(QStringLiteral("Software"), QStringLiteral("Telvane"));
  // QTemporaryFile creates its file with mode 0600; the rename replaces an older thumbnail in one
  // step, so a reader never sees half a PNG.
  QTemporaryFile temp(folder + QStringLiteral("/.telvane-XXXXXX.png"));
  temp.setAutoRemove(true);
  if (!temp.open()) return false;
  QImageWriter writer(&temp, "png");
  if (!writer.write(image) || !temp.flush()) return false;
  temp.close();
  std::error_code error;
  std::filesystem::rename(temp.fileName().toStdString(), path.toStdString(), error);
  if (error) return false;
  temp.setAutoRemove(false);
  return true;
}

bool ThumbnailCache::store(const ThumbnailKey& key, Flavor flavor, const QImage& image) const {
  if (image.isNull()) return false;
  const int side = edge(flavor);
  QImage scaled = image;
  if (image.width() > side || image.height() > side)
    scaled = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return writePng(_root + QLatin1Char('/') + flavorFolder(flavor), pathFor(key.uri, flavor), key,
                  scaled);
}

bool ThumbnailCache::storeFailure(const ThumbnailKey& key) const {
  const QString path = failurePathFor(key.uri);
  QImage mark(1, 1, QImage::Format_ARGB32);
  mark.fill(Qt::transparent);
  return writePng(QFileInfo(path).absolutePath(), path, key, mark);
}

bool ThumbnailCache::hasFailure(const ThumbnailKey& key) const {
  return readMatching(failurePathFor(key.uri), key).has_value();
}

}  // namespace thumbnail
