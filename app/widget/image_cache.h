#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;

// Pictures of the telescope's file service for the screens: fetched once by URL, kept in a
// bounded disk cache in the user's cache folder (least recently used files go first), and
// decoded on a worker thread at the size shown, so the UI thread never waits for bytes or a
// decoder and paging back and forth does not fetch again.
class ImageCache : public QObject {
  Q_OBJECT
 public:
  using Done = std::function<void(const QImage& image)>;

  // The shared cache in <cache location>/images.
  static ImageCache& instance();

  explicit ImageCache(QString directory, qint64 maxBytes = qint64(256) << 20,
                      QObject* parent = nullptr);
  ~ImageCache() override;

  // Loads `url` scaled down to fit `maxSize` (an invalid size: full resolution) and calls `done`
  // on the UI thread while `context` lives; a null image when it cannot be fetched or decoded.
  void load(const QUrl& url, QSize maxSize, QObject* context, Done done);

  const QString& directory() const { return _directory; }
  qint64 maxBytes() const { return _maxBytes; }
  // Requests sent to the network so far (tests, diagnostics).
  int networkFetches() const { return _networkFetches; }
  QString pathFor(const QUrl& url) const;

 private:
  void fetch(const QUrl& url, QSize maxSize, QObject* context, Done done);

  QString _directory;
  qint64 _maxBytes;
  std::unique_ptr<QNetworkAccessManager> _nam;
  int _networkFetches = 0;
};
