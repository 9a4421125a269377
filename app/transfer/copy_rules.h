#pragma once

// The rules that tie a copy to the telescope file it stands for, shared by the transfer engine
// (where a copy lands, when it may be skipped, when it is complete) and free space:
// - placement: a copy never lands on the recorded copy of another telescope file; it gets a
//   distinct name ("x (2).jpeg", the same number for its ".raw" companion);
// - proof: a copy is already there only when its record names this telescope file in the
//   version the listing gives now (size and time as listed, never read in a time zone) and the
//   local file still has the recorded size and modification time;
// - completeness: a copy is whole only when a length proves it (the listing's size, the
//   response's Content-Length, a 206's total reached to its last byte); a 200 whose body is the
//   file service's error envelope is a failure with its message;
// - names: what the file system of the target folder cannot hold fails that one file.

#include "transfer/copy_records.h"
#include "transfer/transfer_types.h"

#include <QByteArray>
#include <QFileInfo>
#include <QList>
#include <QString>

#include <optional>

namespace copy_rules {

struct Placement {
  QString target;                    // the final path of the copy
  bool renamed = false;              // not the item's own target (that holds another file's copy)
  std::optional<CopyRecord> record;  // this telescope file's record at `target`, if any
};

// Where each item of a batch lands, in order: its own target unless that is the recorded copy of
// another telescope file (still on the disk) or taken by an earlier item of the batch; a
// companion follows its picture. Reads the records once per target folder.
QList<Placement> place(const QList<TransferItem>& items, const CopyRecords& records);

// "x.jpeg" numbered: "x (2).jpeg" (the number goes before the last dot).
QString numbered(const QString& fileName, int n);

enum class Proof { none, proven, byHash };
// Whether `record` proves that `local` is a whole copy of `item` as listed now: `proven` by the
// recorded size and time, `byHash` when the record has no local time (an older record) and only
// the SHA-256 of `local` can tell.
Proof proves(const TransferItem& item, const CopyRecord& record, const QFileInfo& local);

// Why `fileName` cannot be a file here; none when it can. (The partial and resume files of a
// long name get short hidden names, so only the name itself counts.)
std::optional<QString> unusableName(const QString& fileName);

// The file service's error envelope ({"status": "fail", "msg": ...}) where a file was expected:
// its message (or the status), else none.
std::optional<QString> envelopeError(const QByteArray& body);

// How a complete response ends a copy. `status` 200 or 206; `contentLength` -1 when absent;
// `rangeTotal` the 206's total (-1 for a 200); `offset` the bytes kept from before.
struct Completion {
  enum class End { whole, unverified, incomplete } end = End::incomplete;
  qint64 expected = -1;  // the length that proves the copy, when one is known
};
Completion judge(const TransferItem& item, long status, qint64 offset, qint64 contentLength,
                 qint64 rangeTotal, qint64 written);

}  // namespace copy_rules
