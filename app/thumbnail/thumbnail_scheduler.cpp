/*
 * Keeps one entry per wanted URL and moves it from a cache lookup on a worker to either a
 * delivered thumbnail or a queued fetch. setWanted() replaces the wish list, lookUp() fills in
 * what is new, and pump() starts queued jobs as slots become free. Finished jobs come back through
 * a handler that frees the slot, hands the image to deliverMade() or records a failure, and pumps
 * again. Entries and counters are touched only in the scheduler's own methods and handlers; the
 * workers get copies of the caches and keys.
 */
#include "thumbnail/thumbnail_scheduler.h"

#include "thumbnail/stretch_image.h"
#include "thumbnail/thumbnail_job.h"
#include "util/transfer_activity.h"

#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPointer>
#include <QStandardPaths>
#include <QtConcurrent>

namespace thumbnail {
namespace {
// A lookup's answer. No image and no failure means the thumbnail still has to be fetched.
struct Looked {
  std::optional<QImage> image;
  bool failed = false;
};
}  // namespace

ThumbnailScheduler::ThumbnailScheduler(JobFactory factory, QObject* parent)
    : QObject(parent),
      _factory(std::move(factory)),
      _network(std::make_unique<QNetworkAccessManager>()) {
  // The telescope is on the local link: never through a proxy.
  _network->setProxy(QNetworkProxy::NoProxy);
  // When the other transfer ends, this fills the slots it held back. When one begins, running jobs
  // carry on and only new starts are limited.
  connect(&TransferActivity::instance(), &TransferActivity::busyChanged, this, [this] { pump(); });
}

// Jobs are children of this object, but QObject would delete them only after the members,
// `_network` included, are gone. Deleting them here lets them abort their requests while the
// manager still exists.
ThumbnailScheduler::~ThumbnailScheduler() {
  for (Entry& e : _entries) delete e.job;
}

QString ThumbnailScheduler::defaultStretchRoot() {
  return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
         QStringLiteral("/thumbnails-stretched");
}

ThumbnailScheduler::JobFactory ThumbnailScheduler::pictureJobs() {
  return [](const ThumbnailRequest& request, QNetworkAccessManager* network, QObject* parent) {
    return new PictureThumbnailJob(network, request.url, request.edge, parent);
  };
}

void ThumbnailScheduler::setWanted(const QList<ThumbnailRequest>& wanted) {
  QStringList order;
  order.reserve(wanted.size());
  for (const ThumbnailRequest& r : wanted) order << r.key.uri;
  const QSet<QString> keep(order.cbegin(), order.cend());
  // Walks a copy of the keys, because drop() erases from the hash.
  for (const QString& uri : QStringList(_entries.keys()))
    if (!keep.contains(uri)) drop(uri);
  _order = order;
  for (const ThumbnailRequest& r : wanted) {
    auto it = _entries.find(r.key.uri);
    // Asked again after it was delivered (the screen lost it, say on a new listing), or the file
    // changed since it was asked for: looked up again. One that could not be made is not tried
    // again while it stays wanted.
    if (it != _entries.end() &&
        ((it->stage == Stage::done && it->delivered) || it->request.key.size != r.key.size ||
         it->request.key.mtimeSecs != r.key.mtimeSecs)) {
      drop(r.key.uri);
      it = _entries.end();
    }
    if (it == _entries.end()) lookUp(r);
  }
  pump();
}

// Forgets one request. A running job is disconnected before it is deleted, so its finished handler
// cannot run as well; that is why the slot is given back here.
void ThumbnailScheduler::drop(const QString& uri) {
  const auto it = _entries.find(uri);
  if (it == _entries.end()) return;
  if (it->job) {
    it->job->disconnect(this);
    delete it->job;  // aborts its request
    --_running;
  }
  _entries.erase(it);
}

void ThumbnailScheduler::lookUp(const ThumbnailRequest& request) {
  _entries.insert(request.key.uri, Entry{request});
  // The worker gets its own copies, so a later setCache(), setStretchCache() or setFlavor() does
  // not affect a lookup under way.
  const ThumbnailCache cache = _cache;
  const std::optional<ThumbnailCache> stretched = _stretched;
  const ThumbnailKey key = request.key;
  const Flavor flavor = this->flavor();
  auto* watcher = new QFutureWatcher<Looked>(this);
  connect(watcher, &QFutureWatcher<Looked>::finished, this, [this, watcher, key] {
    watcher->deleteLater();
    const Looked looked = watcher->result();
    const auto it = _entries.find(key.uri);
    // The entry may have been dropped while the worker ran; its result is then ignored.
    if (it == _entries.end() || it->stage != Stage::checking) return;
    if (looked.image || looked.failed) {
      it->stage = Stage::done;
      // A remembered failure ends as done but not delivered, which keeps setWanted() from looking
      // it up again while it stays wanted.
      it->delivered = looked.image.has_value();
      if (looked.image) Q_EMIT ready(key.uri, *looked.image);
      noteIdle();
      return;
    }
    it->stage = Stage::queued;
    pump();
  });
  watcher->setFuture(QtConcurrent::run([cache, stretched, key, flavor] {
    if (stretched)
      if (auto done = stretched->load(key, flavor)) return Looked{std::move(done)};
    Looked out{cache.load(key, flavor)};
    if (!out.image) {
      // The failure mark is read only on a miss, so a stored thumbnail wins over an older failure.
      out.failed = cache.hasFailure(key);
    } else if (stretched) {
      // The original was cached but not its stretched form: it is made here and kept, so the next
      // lookup ends at the first test.
      out.image = autoStretched(*out.image);
      stretched->store(key, flavor, *out.image);
    }
    return out;
  }));
}

void ThumbnailScheduler::pump() {
  // With three jobs running when a copy begins, the limit falls to 1 and nothing new starts until
  // all three have ended.
  const int limit = TransferActivity::instance().busy() ? 1 : kMaxParallel;
  for (const QString& uri : std::as_const(_order)) {
    if (_running >= limit) return;
    const auto it = _entries.find(uri);
    if (it == _entries.end() || it->stage != Stage::queued) continue;
    ThumbnailRequest request = it->request;
    // Replaces whatever edge the caller set, so the job's size matches the flavor it is stored
    // under.
    request.edge = ThumbnailCache::edge(_flavor);
    ThumbnailJob* job = _factory(request, _network.get(), this);
    it->job = job;
    it->stage = Stage::running;
    ++_running;
    ++_jobsStarted;
    const ThumbnailKey key = it->request.key;
    connect(job, &ThumbnailJob::finished, this,
            [this, job, key](ThumbnailJob::Outcome outcome, const QImage& image) {
              // Read before the job goes. It is the sender of this signal, hence deleteLater()
              // rather than delete.
              _bytesFetched += job->bytesReceived();
              job->deleteLater();
              --_running;
              const auto found = _entries.find(key.uri);
              // The entry is updated only if it still belongs to this job.
              if (found != _entries.end() && found->job == job) {
                found->job = nullptr;
                found->stage = Stage::done;
                found->delivered = outcome == ThumbnailJob::Outcome::made;
              }
              const ThumbnailCache cache = _cache;
              if (outcome == ThumbnailJob::Outcome::made) {
                deliverMade(key, image);
              } else if (outcome == ThumbnailJob::Outcome::cannotMake) {
                (void)QtConcurrent::run([cache, key] { cache.storeFailure(key); });
              }
              pump();
              noteIdle();
            });
    Q_EMIT jobStarted(uri);
    job->start();
  }
}

// Finished entries stay in the hash while wanted, so the stages are checked rather than the size;
// no entries at all also counts as idle.
bool ThumbnailScheduler::isIdle() const {
  for (const Entry& e : _entries)
    if (e.stage != Stage::done) return false;
  return true;
}

void ThumbnailScheduler::noteIdle() {
  if (isIdle()) Q_EMIT becameIdle();
}

void ThumbnailScheduler::deliverMade(const ThumbnailKey& key, const QImage& image) {
  const ThumbnailCache cache = _cache;
  const Flavor flavor = this->flavor();
  // Without stretching the image is shown at once, and writing the PNG happens on a worker
  // afterwards.
  if (!_stretched) {
    Q_EMIT ready(key.uri, image);
    (void)QtConcurrent::run([cache, key, flavor, image] { cache.store(key, flavor, image); });
    return;
  }
  const ThumbnailCache stretched = *_stretched;
  auto* watcher = new QFutureWatcher<QImage>(this);
  connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key] {
    watcher->deleteLater();
    // Still wanted: a request dropped meanwhile has no row to go to.
    if (_entries.contains(key.uri)) Q_EMIT ready(key.uri, watcher->result());
  });
  watcher->setFuture(QtConcurrent::run([cache, stretched, key, flavor, image] {
    // The shared cache gets the untouched original, the private one the stretched copy; a failed
    // write does not hold back the image.
    cache.store(key, flavor, image);
    QImage out = autoStretched(image);
    stretched.store(key, flavor, out);
    return out;
  }));
}

}  // namespace thumbnail
