#pragma once

#include "thumbnail/thumbnail_cache.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace thumbnail {

class ThumbnailJob;

// One thumbnail a screen wants: the file's URL and what the listing says of it.
struct ThumbnailRequest {
  ThumbnailKey key;
  QUrl url;
  int edge = 0;  // the longest side to make: set by the scheduler from its flavor
};

// Makes the thumbnails a screen wants, in the order it wants them: each is looked up in the
// desktop's thumbnail cache first (on a worker), and only a miss is fetched, at most
// `maxParallel` at once, one at a time while a copy or an export runs (TransferActivity). A
// request that is no longer wanted is dropped, its fetch cancelled. A made thumbnail is stored
// in the cache, a file that has none is remembered as a failure.
class ThumbnailScheduler : public QObject {
  Q_OBJECT
 public:
  // Makes the job of one request (the kind of file decides how).
  using JobFactory = std::function<ThumbnailJob*(const ThumbnailRequest& request,
                                                 QNetworkAccessManager* network, QObject* parent)>;
  static constexpr int kMaxParallel = 3;

  explicit ThumbnailScheduler(JobFactory factory, QObject* parent = nullptr);
  ~ThumbnailScheduler() override;

  // Pictures: their EXIF thumbnail, else the picture decoded scaled down.
  static JobFactory pictureJobs();

  // The thumbnails wanted now, most wanted first; every other request is dropped.
  void setWanted(const QList<ThumbnailRequest>& wanted);
  void setCache(ThumbnailCache cache) { _cache = std::move(cache); }
  const ThumbnailCache& cache() const { return _cache; }
  // Delivers thumbnails auto-stretched (stretch_image.h), kept in `stretched`, a cache of our
  // own beside the desktop's: the shared cache keeps the original, as other tools expect it. A
  // stretched thumbnail is looked up first, then made from the original (cached or fetched) on a
  // worker. None: the originals are delivered.
  void setStretchCache(std::optional<ThumbnailCache> stretched) {
    _stretched = std::move(stretched);
  }
  const std::optional<ThumbnailCache>& stretchCache() const { return _stretched; }
  // <cache location>/thumbnails-stretched.
  static QString defaultStretchRoot();
  // Normal (128 px) or large (256 px) thumbnails, for the cache and the jobs; normal by default.
  Flavor flavor() const { return _flavor; }
  void setFlavor(Flavor flavor) { _flavor = flavor; }

  int running() const { return _running; }
  // Nothing is being looked up, waiting or fetched.
  bool isIdle() const;
  // Jobs started and body bytes received by jobs, since the start (tests, benchmarks).
  int jobsStarted() const { return _jobsStarted; }
  qint64 bytesFetched() const { return _bytesFetched; }

 Q_SIGNALS:
  // A thumbnail for `uri`, from the cache or made now.
  void ready(const QString& uri, const QImage& image);
  // A job was started (tests see what is fetched and in which order).
  void jobStarted(const QString& uri);
  // The last wanted thumbnail was delivered or given up: the link is free for other requests.
  void becameIdle();

 private:
  enum class Stage { checking, queued, running, done };
  struct Entry {
    ThumbnailRequest request;
    Stage stage = Stage::checking;
    ThumbnailJob* job = nullptr;
    bool delivered = false;  // done with a thumbnail
  };
  void lookUp(const ThumbnailRequest& request);
  void pump();
  void drop(const QString& uri);
  void noteIdle();

  void deliverMade(const ThumbnailKey& key, const QImage& image);

  JobFactory _factory;
  ThumbnailCache _cache;
  std::optional<ThumbnailCache> _stretched;
  Flavor _flavor = Flavor::normal;
  std::unique_ptr<QNetworkAccessManager> _network;
  QHash<QString, Entry> _entries;
  QStringList _order;
  int _running = 0;
  int _jobsStarted = 0;
  qint64 _bytesFetched = 0;
};

}  // namespace thumbnail
