/*
 * Keeps a single conversion batch going and publishes its state through signals. start() takes the
 * only slot and launches the run() coroutine; the conversion calls back to move the progress on,
 * and cancel() merely sets a flag that it polls before each further file. run() frees the slot
 * before announcing the end.
 */
#include "raw/model/raw_batch_runner.h"

#include "util/timings.h"

#include <qcoro/qcorotimer.h>
#include <QFileInfo>
#include <QPointer>

RawBatchRunner::RawBatchRunner(QObject* parent) : QObject(parent) {}

RawBatchRunner::~RawBatchRunner() = default;

RawBatchRunner* RawBatchRunner::shared() {
  static auto* runner = new RawBatchRunner;  // never deleted: a batch may run until exit
  return runner;
}

bool RawBatchRunner::start(RawBatchRequest request) {
  if (_running) return false;
  // Set before any signal goes out, so a listener that calls start() again is refused.
  _running = true;
  setProgress(Progress{.total = static_cast<int>(request.inputs.size())});
  Q_EMIT runningChanged(true);
  // The returned task is dropped on purpose: a QCoro coroutine runs to its end without an owner.
  run(std::move(request));
  return true;
}

void RawBatchRunner::cancel() {
  if (!_running || _progress.cancelling) return;
  Progress p = _progress;
  p.cancelling = true;
  setProgress(p);
}

void RawBatchRunner::setProgress(const Progress& progress) {
  if (_progress == progress) return;
  _progress = progress;
  Q_EMIT progressChanged();
}

QCoro::Task<> RawBatchRunner::run(RawBatchRequest request) {
  QPointer<RawBatchRunner> self(this);
  RawBatchCallbacks callbacks;
  // A runner deleted mid-batch (only in tests) stops the batch after the current file.
  callbacks.stopRequested = [self] { return !self || self->_progress.cancelling; };
  callbacks.fileStarting = [self](int index, const QString& input) {
    if (!self) return;
    Progress p = self->_progress;
    p.position = index + 1;
    p.fileName = QFileInfo(input).fileName();
    self->setProgress(p);
  };
  auto batch =
      convertRawFiles(request.inputs, request.folder, request.format, request.enableISP, callbacks);
  const RawBatchResult result = co_await batch;
  if (!self) co_return;
  // A batch can end without ever suspending, for example when the library is unavailable; this
  // wait keeps `finished` out of start().
  auto settle = QCoro::sleepFor(Timings::current().rawConvertSettle);
  co_await settle;
  if (!self) co_return;
  // Cleared before the signals, so a listener to `finished` can start the next batch.
  _running = false;
  setProgress(Progress{});
  Q_EMIT runningChanged(false);
  Q_EMIT finished(result);
}
