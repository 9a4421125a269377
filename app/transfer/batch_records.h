#pragma once

// What one batch of the transfer engine writes into the copy records (copy_records.h): the
// record of each copy made durable under its name (copyRecordOf), added in groups committed
// within 100 ms and at the end of the batch, so that a thousand small files cost a few commits
// instead of a thousand. A kill loses at most the open group's records: those copies are whole
// under their names, but without a record nothing treats them as verified ("free space" keeps
// their originals, the next run fetches them again).

#include "transfer/copy_records.h"
#include "transfer/transfer_types.h"

#include <chrono>

// The record of a copy of `item` written to its target: `bytes` long with that SHA-256, `whole`
// when a length proved it complete.
CopyRecord copyRecordOf(const TransferItem& item, qint64 bytes, const QByteArray& sha256,
                        bool whole);

class BatchRecords {
 public:
  using Clock = std::chrono::steady_clock;

  explicit BatchRecords(CopyRecords& store) : _store(store) {}
  ~BatchRecords() { commit(); }
  BatchRecords(const BatchRecords&) = delete;
  BatchRecords& operator=(const BatchRecords&) = delete;

  void add(const CopyRecord& copy, Clock::time_point now);
  // Commits the open group once it is 100 ms old.
  void commitDue(Clock::time_point now);
  void commit();

 private:
  CopyRecords& _store;
  Clock::time_point _groupStart{};  // when the open group began
};
