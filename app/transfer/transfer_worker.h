#pragma once

// The transfer engine's worker, on its own thread: the state of one batch and the loop on
// libcurl's multi handle. Its parts are defined beside it:
// - transfer_engine.cpp: the loop (run), the pool's slots, ending every file on a cancel or a
//   stop, each file's end in the summary, the progress ticks and the events posted to the
//   engine's thread;
// - transfer_start.cpp: starting one file (already there, the folder and its free space, the
//   partial to resume, the request) and libcurl's callbacks while it runs;
// - transfer_finish.cpp: what a transfer's end leads to (end_decision.h): a retry, a fetch of
//   the whole file, a failure, or the copy handed to the finisher and recorded.
// Private to app/transfer.

#include "transfer/batch_records.h"
#include "transfer/connection_pool.h"
#include "transfer/copy_finisher.h"
#include "transfer/copy_records.h"
#include "transfer/copy_rules.h"
#include "transfer/end_decision.h"
#include "transfer/engine_events.h"
#include "transfer/hash_pipeline.h"
#include "transfer/partial_copy.h"
#include "transfer/transfer_engine.h"
#include "transfer/transfer_queue.h"
#include "transfer/transfer_response.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct TransferEngine::Worker {
  using Clock = std::chrono::steady_clock;
  using Abort = TransferAbort;
  using Event = EngineEvent;

  struct Transfer {
    explicit Transfer(partial_copy::PartialFile::WriteCall write) : file(std::move(write)) {}
    int index = -1;
    CurlHeaders headers;             // the request's If-Range; libcurl reads it while `easy` runs
    CurlEasy easy;                   // while it runs; back to the idle handles after
    partial_copy::PartialFile file;  // the partial, open while the transfer runs
    QString partial;
    QString resumeFile;
    qint64 offset = 0;   // bytes kept from an earlier attempt
    qint64 written = 0;  // bytes in the partial file now
    qint64 durable = 0;  // bytes of the partial known flushed
    QString validator;   // the resume record's
    qint64 reported = -1;
    std::unique_ptr<HashPipeline::Stream> hash;  // SHA-256 of the partial, beside the writes
    TransferResponse response;
    qint64 rangeTotal = -1;  // a 206's total
    // A body that starts with "{" is kept (up to 64 KiB) to tell the file service's error
    // envelope from a file.
    bool probe = false;
    QByteArray head;
    bool decided = false;
    bool resumed = false;
    bool recorded = false;       // a resume record may be on the disk (found or written)
    bool recordCurrent = false;  // it describes this transfer as it is now
    Abort abort = Abort::none;
    int writeErrno = 0;   // why the partial could not be written (or opened)
    bool opened = false;  // the partial's open was tried (openPartial)
    int attempt = 0;
    bool restarted = false;
    Worker* worker = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
  };

  // Set before the thread starts.
  TransferEngine* engine = nullptr;
  QList<TransferItem> items;
  TransferOptions options;

  std::atomic<bool> cancelRequested{false};
  std::thread thread;

  EngineEvents events;  // for the engine's thread

  // Worker thread only.
  CurlMulti multi;  // while the loop runs; its connection cache serves every transfer
  CopyRecords* records = nullptr;
  std::optional<BatchRecords> added;       // the copies this batch records
  std::optional<EasyHandles> idleHandles;  // for the whole run
  QString boot;                            // partial_file::bootSession(), read once
  // Target folders already created and found writable, with the free space last asked for and
  // the bytes planned into them since: the system is asked again only when the plan no longer
  // fits what it said.
  struct Folder {
    qint64 free = -1;
    qint64 planned = 0;
  };
  std::map<QString, Folder> folders;
  // Where each file lands (copy_rules::place), read at the start from the records.
  QList<copy_rules::Placement> placements;
  // Copies whose bytes are all in, being made durable under their names (copy_finisher.h), and
  // what the worker needs to record and end each of them afterwards.
  std::unique_ptr<CopyFinisher> finisher;
  struct Finishing {
    CopyRecord copy;
    bool whole = true;
    bool resumed = false;
  };
  std::map<int, Finishing> finishing;
  std::optional<TransferQueue> queue;    // the files to start, from the start of the run
  std::unique_ptr<HashPipeline> hasher;  // for the whole run; outlives every transfer
  std::map<CURL*, std::unique_ptr<Transfer>> active;
  std::vector<qint64> counted;  // bytes each file adds to bytesDone
  TransferSummary summary;
  TransferProgress snapshot;
  bool changed = true;
  Clock::time_point lastTick{};
  std::deque<std::pair<Clock::time_point, qint64>> rateSamples;
  std::optional<PoolSize> pool;     // how many connections, from the start of the run
  std::map<int, qint64> reached;    // per file, the most bytes its partial held in this run
  std::map<int, qint64> announced;  // a companion's length once the server announced it

  // The engine's thread wakes the worker's poll; the mutex keeps the handle alive meanwhile.
  std::mutex multiMutex;
  void wake();

  // transfer_engine.cpp
  void run();
  bool fillSlots();  // starts files while the pool has room; false when the batch must stop
  void abortAll(Abort why);
  void adapt();
  void tick(bool force);
  void postEvents();
  void end(int index, TransferResult result, const QString& error = {}, qint64 bytes = 0,
           const QByteArray& sha = {}, bool resumed = false);
  void count(int index, qint64 bytes);
  void stop(const QString& reason);

  // transfer_start.cpp
  bool begin(int index, int attempt, bool restarted);
  bool decide(Transfer* t);
  size_t writeFailed(Transfer* t);
  void knownTotal(Transfer* t);
  QString noRoomMessage(const QString& folder) const;
  qint64 freeSpace(const QString& folder) const;
  static int onSocket(void* self, curl_socket_t socket, curlsocktype purpose);
  static size_t onHeader(char* data, size_t size, size_t count, void* self);
  static size_t onBody(char* data, size_t size, size_t count, void* self);
  bool openPartial(Transfer* t);
  void openPartials();

  // transfer_finish.cpp
  void finishTransfer(std::unique_ptr<Transfer> t, CURLcode code);
  void completeCopy(Transfer* t);
  void takeFinished();
  void disconnect(Transfer* t);
  void close(Transfer* t);
  void closeUnfinished(Transfer* t);
  void writeResume(Transfer* t);
  void keepResumable(Transfer* t);
  QString curlError(const Transfer* t, CURLcode code) const;
  bool readBackMatches(Transfer* t, const QByteArray& expected, QString* error);
  void removePartial(const QString& target) { partial_copy::remove(target); }
};
