#include "transfer/transfer_engine.h"

// The public engine, and the worker's loop on libcurl's multi handle: it starts files while the
// pool has room (transfer_queue.h gives the next one), lets libcurl run them, hands each ended
// transfer on (transfer_finish.cpp), adapts the pool, commits the records and posts the events
// (engine_events.h) at most every 20 ms. The worker's state is in transfer_worker.h.

#include "l10n/l10n.h"
#include "transfer/partial_file.h"
#include "transfer/transfer_worker.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <mutex>

QString TransferSummary::countsText() const {
  const AppLocalizations& l = AppLocalizations::of();
  QString text = l.transferCountsTemplate();
  for (int n : {copied, alreadyThere, failed})
    text = AppLocalizations::fill(text, QString::number(n));
  return text;
}

QString TransferEngine::partialPath(const QString& targetPath) {
  return partial_copy::partialPath(targetPath);
}

QString TransferEngine::resumeDataPath(const QString& targetPath) {
  return partial_copy::resumeRecordPath(targetPath);
}

namespace {
constexpr auto kTick = std::chrono::milliseconds(20);

std::once_flag curlInit;
}  // namespace

// ---- the engine -----------------------------------------------------------------------------

TransferEngine::TransferEngine(TransferOptions options, QObject* parent)
    : QObject(parent), _options(std::move(options)) {
  std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  _options.maxConnections = std::max(1, _options.maxConnections);
}

TransferEngine::~TransferEngine() {
  if (_worker) {
    _worker->cancelRequested = true;
    _worker->wake();
    if (_worker->thread.joinable()) _worker->thread.join();
  }
}

void TransferEngine::start(QList<TransferItem> items) {
  if (_worker) return;
  _items = std::move(items);
  _running = true;
  _worker = std::make_shared<Worker>();
  _worker->engine = this;
  _worker->items = _items;
  _worker->options = _options;
  _worker->thread = std::thread([worker = _worker.get()] { worker->run(); });
}

void TransferEngine::cancel() {
  if (!_worker || _finished) return;
  _worker->cancelRequested = true;
  _worker->wake();
}

void TransferEngine::drain() {
  if (!_worker) return;
  QPointer<TransferEngine> guard(this);
  for (EngineEvent& e : _worker->events.take()) {
    switch (e.type) {
      case EngineEvent::Type::progress:
        Q_EMIT progress(e.progress);
        break;
      case EngineEvent::Type::fileProgress:
        Q_EMIT fileProgress(e.index, e.received);
        break;
      case EngineEvent::Type::fileEnd:
        Q_EMIT fileFinished(e.end);
        break;
      case EngineEvent::Type::finished:
        if (_worker->thread.joinable()) _worker->thread.join();
        _summary = e.summary;
        _running = false;
        _finished = true;
        Q_EMIT finished(_summary);
        break;
    }
    if (!guard) return;
  }
}

// ---- the worker's loop ----------------------------------------------------------------------

void TransferEngine::Worker::run() {
  CopyRecords store(options.recordsPath.isEmpty() ? CopyRecords::defaultPath()
                                                  : options.recordsPath);
  records = &store;
  added.emplace(store);
  placements = copy_rules::place(items, store);
  hasher = std::make_unique<HashPipeline>();
  finisher = std::make_unique<CopyFinisher>([this] { wake(); });
  for (qsizetype i = 0; i < items.size(); ++i) items[i].targetPath = placements.at(i).target;
  boot = QString::fromStdString(partial_file::bootSession());
  {
    std::lock_guard lock(multiMutex);
    multi.reset(curl_multi_init());
  }
  curl_multi_setopt(multi.get(), CURLMOPT_MAXCONNECTS,
                    static_cast<long>(options.maxConnections + 2));
  counted.assign(static_cast<size_t>(items.size()), 0);
  snapshot.filesTotal = static_cast<int>(items.size());
  for (const TransferItem& item : items) snapshot.bytesTotal += std::max<qint64>(item.size, 0);
  queue.emplace(static_cast<int>(items.size()));
  pool.emplace(options.maxConnections, options.adaptive, Clock::now());
  idleHandles.emplace(options.maxConnections);

  while (true) {
    if (cancelRequested) {
      summary.cancelled = true;
      abortAll(Abort::cancelled);
      break;
    }
    if (!summary.stopReason.isEmpty()) {
      abortAll(Abort::stopped);
      // Files never started are not copied either: each says why.
      for (const int index : queue->takeRest())
        end(index, TransferResult::failed, summary.stopReason);
      break;
    }
    takeFinished();
    queue->promoteDue(Clock::now());
    if (!fillSlots()) continue;
    if (active.empty() && queue->empty() && finisher->pending() == 0) break;

    int running = 0;
    curl_multi_perform(multi.get(), &running);
    openPartials();
    int left = 0;
    std::vector<std::pair<std::unique_ptr<Transfer>, CURLcode>> done;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      auto it = active.find(message->easy_handle);
      if (it == active.end()) continue;
      done.emplace_back(std::move(it->second), message->data.result);
      active.erase(it);
      pool->ended();
    }
    if (!done.empty()) {
      // The freed connections ask for the next files before the ended ones are renamed and
      // recorded: with small files that work would otherwise delay every request.
      for (auto& [t, code] : done) disconnect(t.get());
      if (summary.stopReason.isEmpty() && !cancelRequested && fillSlots()) {
        curl_multi_perform(multi.get(), &running);
        openPartials();
      }
      for (auto& [t, code] : done) finishTransfer(std::move(t), code);
    }
    adapt();
    added->commitDue(Clock::now());
    tick(false);
    // A connection freed just now takes the next file at once: waiting in the poll for another
    // transfer's bytes would leave it idle for up to a round trip per file.
    const bool slotFree = static_cast<int>(active.size()) < pool->limit() && queue->hasWaiting();
    // Nothing in flight: the finisher stops gathering copies for a shared flush.
    if (active.empty()) finisher->hurry();
    if (!slotFree && (!active.empty() || queue->hasDelayed() || finisher->pending() > 0))
      curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(kTick.count()), nullptr);
  }
  // Copies complete before a cancel or a stop are still made durable and recorded.
  finisher->drain();
  takeFinished();
  finisher.reset();
  added.reset();  // commits the last group
  tick(true);
  idleHandles.reset();
  {
    std::lock_guard lock(multiMutex);
    multi.reset();
  }
  records = nullptr;
  hasher.reset();
  Event e{.type = Event::Type::finished};
  e.summary = summary;
  events.push(std::move(e));
  postEvents();
}

// Starts files while the pool has room: retries first. False when the batch must stop.
bool TransferEngine::Worker::fillSlots() {
  while (static_cast<int>(active.size()) < pool->limit()) {
    const std::optional<TransferQueue::Start> next = queue->next();
    if (!next) break;
    if (!begin(next->index, next->attempt, next->restarted)) return false;
  }
  return true;
}

// Ends every file in flight or waiting to go on: the batch is cancelled or stopped.
void TransferEngine::Worker::abortAll(Abort why) {
  std::vector<std::unique_ptr<Transfer>> stopping;
  for (auto& [easy, t] : active) {
    t->abort = why;
    disconnect(t.get());  // every connection first: flushing the partials takes a while
    stopping.push_back(std::move(t));
  }
  active.clear();
  for (auto& t : stopping) finishTransfer(std::move(t), CURLE_ABORTED_BY_CALLBACK);
  // Files waiting for a retry or to start over had started: they end too.
  for (const int index : queue->takeStarted())
    end(index, why == Abort::cancelled ? TransferResult::cancelled : TransferResult::failed,
        why == Abort::cancelled ? QString() : summary.stopReason);
}

void TransferEngine::Worker::adapt() {
  // Between one file's end and the next one's start the pool is briefly short: files waiting
  // make it a busy pool still.
  const bool busy = static_cast<int>(active.size()) >= pool->limit() || queue->hasWaiting();
  pool->adapt(Clock::now(), busy);
}

// ---- the batch's summary and the events for the engine's thread -----------------------------

void TransferEngine::Worker::end(int index, TransferResult result, const QString& error,
                                 qint64 bytes, const QByteArray& sha, bool resumed) {
  const TransferItem& item = items.at(index);
  switch (result) {
    case TransferResult::copied:
      ++summary.copied;
      break;
    case TransferResult::alreadyThere:
      ++summary.alreadyThere;
      break;
    case TransferResult::failed:
      ++summary.failed;
      summary.failures.append({item.name, error});
      break;
    case TransferResult::notOnTelescope:
      ++summary.notOnTelescope;
      break;
    case TransferResult::cancelled:
      break;
    case TransferResult::unverified:
      summary.unverified << item.source + QLatin1Char('/') + item.name;
      break;
  }
  const bool renamed = placements.value(index).renamed;
  if (renamed && (result == TransferResult::copied || result == TransferResult::alreadyThere ||
                  result == TransferResult::unverified))
    summary.renamed.append(
        {item.source + QLatin1Char('/') + item.name, QFileInfo(item.targetPath).fileName()});
  ++snapshot.filesDone;
  changed = true;
  if (result == TransferResult::copied || result == TransferResult::unverified) {
    // The file's last count comes before its end.
    Event last{.type = Event::Type::fileProgress};
    last.index = index;
    last.received = bytes;
    events.push(std::move(last));
  }
  Event e{.type = Event::Type::fileEnd};
  e.end = TransferFileEnd{index, result, error, bytes, sha, resumed, item.targetPath, renamed};
  events.push(std::move(e));
}

void TransferEngine::Worker::count(int index, qint64 bytes) {
  snapshot.bytesDone += bytes - counted[index];
  counted[index] = bytes;
  changed = true;
}

void TransferEngine::Worker::stop(const QString& reason) {
  if (summary.stopReason.isEmpty()) summary.stopReason = reason;
}

void TransferEngine::Worker::tick(bool force) {
  const auto now = Clock::now();
  if (!force && (!changed || now - lastTick < kTick)) return;
  lastTick = now;
  changed = false;
  rateSamples.emplace_back(now, summary.bytesFetched);
  while (rateSamples.size() > 2 && now - rateSamples.front().first > std::chrono::seconds(1))
    rateSamples.pop_front();
  const auto& [then, bytesThen] = rateSamples.front();
  const double seconds = std::chrono::duration<double>(now - then).count();
  snapshot.bytesPerSecond = seconds > 0.05
                                ? static_cast<double>(summary.bytesFetched - bytesThen) / seconds
                                : snapshot.bytesPerSecond;
  snapshot.inFlight.clear();
  for (auto& [easy, t] : active) {
    snapshot.inFlight << items.at(t->index).name;
    if (t->reported != t->written) {
      t->reported = t->written;
      Event e{.type = Event::Type::fileProgress};
      e.index = t->index;
      e.received = t->written;
      events.push(std::move(e));
    }
  }
  snapshot.connections = pool->limit();
  Event e{.type = Event::Type::progress};
  e.progress = snapshot;
  events.push(std::move(e));
  postEvents();
}

// Events wait in the list until the next tick (at most 20 ms) posts them together.
void TransferEngine::Worker::postEvents() {
  if (events.claimPost())
    QMetaObject::invokeMethod(engine, &TransferEngine::drain, Qt::QueuedConnection);
}

void TransferEngine::Worker::wake() {
  std::lock_guard lock(multiMutex);
  if (multi) curl_multi_wakeup(multi.get());
}
