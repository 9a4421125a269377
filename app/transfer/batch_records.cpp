/*
 * Turns a finished transfer item into a record and passes records to the store, whose open
 * transaction marks the current group: the first add opens it, later calls close it by age or at
 * once.
 */
#include "transfer/batch_records.h"

#include <QDateTime>
#include <QFileInfo>

namespace {
constexpr auto kRecordGroup = std::chrono::milliseconds(100);
}

CopyRecord copyRecordOf(const TransferItem& item, qint64 bytes, const QByteArray& sha256,
                        bool whole) {
  CopyRecord copy{QFileInfo(item.targetPath).absoluteFilePath(),
                  item.kind,
                  item.source,
                  item.name,
                  bytes,
                  item.mtime,
                  sha256,
                  QDateTime::currentDateTimeUtc()};
  copy.listedSize = item.companion ? item.pictureSize : item.size;
  copy.companion = item.companion;
  copy.complete = whole;
  return copy;
}

void BatchRecords::add(const CopyRecord& copy, Clock::time_point now) {
  // The clock starts when a group really opens; if none could, the record commits alone and the
  // next add tries again.
  if (!_store.inGroup() && _store.beginGroup()) _groupStart = now;
  _store.add(copy);
}

void BatchRecords::commitDue(Clock::time_point now) {
  if (_store.inGroup() && now - _groupStart >= kRecordGroup) _store.commitGroup();
}

void BatchRecords::commit() {
  if (_store.inGroup()) _store.commitGroup();
}
