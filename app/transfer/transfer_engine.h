#pragma once

#include "transfer/transfer_types.h"

#include <QList>
#include <QObject>

#include <memory>

// Copies a batch of telescope files into local folders: a queue of file jobs served by a small
// pool of HTTP/1.1 keep-alive connections (one libcurl multi handle on one worker thread).
//
// - Where: copy_rules::place gives each file its target once per batch: its own, or a distinct
//   name ("x (2).jpeg", the same number for its companion) where its own holds the recorded
//   copy of another telescope file or another file of the batch (TransferFileEnd::target).
// - Skip: a file whose record (copy_rules::proves) names the version listed now (listed size and
//   time, compared as listed) and whose local file still has the recorded size and time is not
//   fetched. A companion is asked for at every run otherwise.
// - Resume: a transfer writes to a hidden partial file in the target folder (partialPath) and
//   keeps what it needs to resume next to it (resumeDataPath: the address, the listing's size
//   and time, the ETag, else the Last-Modified). A later attempt — a retry after a dropped
//   connection or a stalled read, a new batch, a batch after the process was killed — asks for
//   the rest with Range and If-Range. A 200 starts over; a 206 that does not continue the
//   partial up to the file's last byte starts over; a partial whose source changed or is gone is
//   removed.
// - Verified: a copy is complete only when a length proves it (the listing's, else the
//   response's Content-Length or 206 total); one without any length ends `unverified`; a 200
//   carrying the file service's error envelope fails with its message. Its SHA-256 is computed
//   as it streams (HashPipeline, beside the writes) and is whole before the copy is handed on;
//   with `verify` it is read back first. Then it is flushed, closed, renamed onto
//   the target and its folder flushed (CopyFinisher, off the connections' thread), and only then
//   recorded (CopyRecords).
// - A write failure (disk full, folder not writable) stops the batch with a message naming the
//   folder, the space needed and the space free; partial files stay resumable.
// - Parallel, adaptively: the pool starts with four connections (fewer when maxConnections is
//   lower) and adds one while the batch's throughput rises by a tenth; otherwise it goes back
//   to the best count and stays there.
// - Retries: a dropped connection or a stalled read is tried again from where it stopped; an
//   attempt that brought new bytes resumes at once and starts the count again, so only attempts
//   in a row without progress count toward `retries`.
//
// Events come on the thread that owns the engine. Per file: fileProgress calls, then exactly one
// fileFinished (files run side by side, so events of different files interleave); `progress`
// at most every 20 ms; `finished` exactly once, last. cancel() stops every connection within a
// poll interval (20 ms), each file in flight ends `cancelled`, files not started get no event.
class TransferEngine : public QObject {
  Q_OBJECT
 public:
  explicit TransferEngine(TransferOptions options = {}, QObject* parent = nullptr);
  // Cancels a batch still running and waits for its worker.
  ~TransferEngine() override;

  // Starts the batch (once per engine).
  void start(QList<TransferItem> items);
  void cancel();
  bool isRunning() const { return _running; }
  bool isFinished() const { return _finished; }
  const QList<TransferItem>& items() const { return _items; }
  const TransferSummary& summary() const { return _summary; }

  // Where a copy in progress lives, and what is kept to resume it: hidden files in the target's
  // folder.
  static QString partialPath(const QString& targetPath);
  static QString resumeDataPath(const QString& targetPath);

  struct Worker;

 Q_SIGNALS:
  void progress(const TransferProgress& progress);
  void fileProgress(int index, qint64 received);
  void fileFinished(const TransferFileEnd& end);
  void finished(const TransferSummary& summary);

 private:
  void drain();

  TransferOptions _options;
  QList<TransferItem> _items;
  std::shared_ptr<Worker> _worker;
  TransferSummary _summary;
  bool _running = false;
  bool _finished = false;
};
