#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// Pictures of the telescope's file service for the screens: fetched once by URL, kept in a
// bounded disk cache in the user's cache folder (least recently used files go first), and
// decoded on a worker thread at the size shown, so the UI thread never waits for bytes or a
// decoder and paging back and forth does not fetch again. Entries are keyed by the URL together
// with the listing's size and time, so a file name reused for another picture never shows the
// old one. A screen wants one picture at a time: a new load for the same context cancels the
// one still under way (its fetch is aborted and its callback never runs).
class ImageCache : public QObject {
  Q_OBJECT
 public:
  using Done = std::function<void(const QImage& image)>;
  // Work on the decoded picture, run on the worker before `done` (a stretch, say).
  using Process = std::function<QImage(const QImage& image)>;

  // The shared cache in <cache location>/images.
  static ImageCache& instance();

  explicit ImageCache(QString directory, qint64 maxBytes = qint64(256) << 20,
                      QObject* parent = nullptr);
  ~ImageCache() override;

  // Loads `url` (whose listing says `version`: its size and time) scaled down to fit `maxSize`
  // (an invalid size: full resolution) and calls `done` on the UI thread while `context` lives
  // and has asked for nothing since; a null image when it cannot be fetched or decoded. A
  // `process` runs on the worker over the decoded picture (the cache keeps the file's bytes).
  void load(const QUrl& url, const QString& version, QSize maxSize, QObject* context, Done done,
            Process process = {});
  // Drops what `context` asked for: its fetch is aborted, its callback never runs.
  void cancel(QObject* context);
  // The listing's version of a file, for `load`.
  static QString versionOf(qint64 size, const QString& mtime);

  const QString& directory() const { return _directory; }
  qint64 maxBytes() const { return _maxBytes; }
  // Requests sent to the network so far (tests, diagnostics).
  int networkFetches() const { return _networkFetches; }
  // Fetches under way now.
  int fetchesInFlight() const { return _inFlight; }
  QString pathFor(const QUrl& url, const QString& version) const;

 private:
  void fetch(const QUrl& url, const QString& version, QSize maxSize, QObject* context,
             quint64 ticket, Done done, Process process);
  // Whether the load numbered `ticket` is still the one its context wants.
  bool wanted(QObject* context, quint64 ticket) const;

  QString _directory;
  qint64 _maxBytes;
  std::unique_ptr<QNetworkAccessManager> _nam;
  int _networkFetches = 0;
  int _inFlight = 0;
  quint64 _nextTicket = 0;
  // Per context: the number of its latest load, and that load's fetch while it runs.
  QHash<QObject*, quint64> _latest;
  QHash<QObject*, QPointer<QNetworkReply>> _replies;
};
