/*
 * Runs one batch of copies on a TransferEngine and turns its signals into callbacks and a single
 * ending with text, failures and notes. start reports the refused names and a first progress
 * before it starts the engine; from then on the engine's signals drive the run until onFinished
 * builds the ending, calls onEnd and emits ended. Callbacks may destroy the run, so a QPointer is
 * checked after each one that is followed by more use of it.
 */
#include "transfer/copy_run.h"

#include "l10n/l10n.h"
#include "repository/scopelink_client.h"
#include "transfer/transfer_engine.h"
#include "util/preferences.h"

namespace {
const QString kVerifyKey = QStringLiteral("verifyCopies");
const QString kRefused = QStringLiteral("not a usable file or folder name");

QString fileOf(const TransferItem& item) {
  return item.source + QLatin1Char('/') + item.name;
}
}  // namespace

// A cancel wins over everything else. Refused names never reach the engine, so they are added to a
// copy of its summary: 1 failed and 2 refused count as 3 failed.
QString copyEndingText(const TransferSummary& summary, int refused, const QString& successText) {
  if (summary.cancelled) return ScopeLinkClient::kCopyCanceled;
  if (summary.allGood() && refused == 0) return successText;
  TransferSummary counted = summary;
  counted.failed += refused;
  return counted.countsText();
}

QStringList copyEndingNotes(const TransferSummary& summary) {
  const AppLocalizations& l = AppLocalizations::of();
  QStringList notes;
  for (const auto& [file, as] : summary.renamed)
    notes << AppLocalizations::fill(AppLocalizations::fill(l.copiedAsTemplate(), file), as);
  for (const QString& file : summary.unverified)
    notes << AppLocalizations::fill(l.unverifiedCopyTemplate(), file);
  return notes;
}

QPointer<CopyRun> CopyRun::start(QList<TransferItem> items, QStringList refused,
                                 QString successText, Callbacks callbacks, QObject* parent) {
  auto* run = new CopyRun(std::move(refused), std::move(successText), std::move(callbacks), parent);
  QPointer<CopyRun> guard(run);
  for (const QString& name : run->_refused) {
    run->_failures.append({name, kRefused});
    if (run->_callbacks.onFailure)
      run->_callbacks.onFailure(name + QStringLiteral(": ") + kRefused);
    // The callback may have deleted the run; the caller then gets a null pointer.
    if (!guard) return guard;
  }
  if (!items.isEmpty() && run->_callbacks.onProgress) {
    qint64 total = 0;
    // A negative size means unknown and adds nothing: 100, -1 and 50 give 150.
    for (const TransferItem& item : items) total += std::max<qint64>(item.size, 0);
    run->_callbacks.onProgress(items.first(), 0, total);
    if (!guard) return guard;
  }
  // Started even for an empty list, because onFinished runs only on the engine's signal.
  run->_engine->start(std::move(items));
  return guard;
}

CopyRun::CopyRun(QStringList refused, QString successText, Callbacks callbacks, QObject* parent)
    : QObject(parent),
      _engine(new TransferEngine(options(), this)),
      _refused(std::move(refused)),
      _successText(std::move(successText)),
      _callbacks(std::move(callbacks)) {
  connect(_engine, &TransferEngine::fileProgress, this,
          [this](int index, qint64) { _current = index; });
  connect(_engine, &TransferEngine::progress, this, [this](const TransferProgress& p) {
    const QList<TransferItem>& items = _engine->items();
    if (items.isEmpty() || !_callbacks.onProgress) return;
    // Until a file has reported progress _current is -1, and the first item is shown.
    const int shown = _current >= 0 && _current < items.size() ? _current : 0;
    _callbacks.onProgress(items.at(shown), p.bytesDone, p.bytesTotal);
  });
  connect(_engine, &TransferEngine::fileFinished, this, [this](const TransferFileEnd& end) {
    if (end.result != TransferResult::failed) return;
    const TransferItem& item = _engine->items().at(end.index);
    _failures.append({fileOf(item), end.error});
    if (_callbacks.onFailure) _callbacks.onFailure(item.name + QStringLiteral(": ") + end.error);
  });
  connect(_engine, &TransferEngine::finished, this, &CopyRun::onFinished);
}

CopyRun::~CopyRun() {
  if (_ended) return;
  _ended = true;
  // Emitted while the QObject base still holds the connections, so a waiting coroutine resumes
  // inside this destructor.
  Q_EMIT ended(CopyEnding{.message = ScopeLinkClient::kCopyCanceled, .cancelled = true});
}

void CopyRun::Ending::await_suspend(std::coroutine_handle<> waiting) {
  // The coroutine continues directly within the emit, and the single-shot connection keeps it from
  // being resumed twice.
  QObject::connect(
      run, &CopyRun::ended, run, [waiting](const CopyEnding&) { waiting.resume(); },
      Qt::SingleShotConnection);
}

void CopyRun::cancel() {
  _engine->cancel();
}

void CopyRun::onFinished(const TransferSummary& summary) {
  const QStringList notes = copyEndingNotes(summary);
  CopyEnding ending{
      .message = copyEndingText(summary, int(_refused.size()), _successText) +
                 (notes.isEmpty() ? QString() : QLatin1Char('\n') + notes.join(QLatin1Char('\n'))),
      .failures = _failures,
      .stopReason = summary.stopReason,
      .copied = summary.copied,
      .alreadyThere = summary.alreadyThere,
      .cancelled = summary.cancelled,
      .notes = notes,
  };
  // A local copy keeps the function alive if it deletes the run while it executes.
  const auto onEnd = _callbacks.onEnd;
  // Set before the callback, so that a deletion inside it does not emit a second, cancelled
  // ending.
  _ended = true;
  deleteLater();
  QPointer<CopyRun> guard(this);
  if (onEnd) onEnd(ending);
  if (guard) Q_EMIT ended(ending);
}

TransferOptions CopyRun::options() {
  return TransferOptions{.verify = verifyCopies()};
}

bool CopyRun::verifyCopies() {
  // Any stored text other than "true" reads as off.
  return Preferences::instance().getString(kVerifyKey) == QLatin1String("true");
}

void CopyRun::setVerifyCopies(bool on) {
  Preferences::instance().setString(kVerifyKey,
                                    on ? QStringLiteral("true") : QStringLiteral("false"));
}
