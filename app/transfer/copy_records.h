#pragma once

#include "transfer/transfer_types.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QSqlQuery;

// One completed copy: what was copied from where, and what its bytes were.
struct CopyRecord {
  QString target;  // absolute path of the copy
  TransferSourceKind kind = TransferSourceKind::album;
  QString source;  // album or video folder
  QString name;
  qint64 size = 0;
  QString mtime;       // the listing's time of the original
  QByteArray sha256;   // hex
  QDateTime copiedAt;  // UTC
};

// The record of every completed copy, and of the ".raw" companions the telescope said it does not
// have, in a small SQLite database (Qt SQL) in the user's data folder. The application and the
// command line may use it at the same time: the database is in WAL mode and waits up to 10 s for
// a lock. One instance is one connection and belongs to the thread that created it.
//
// A writer with many records (the transfer engine) groups them: beginGroup() opens a
// transaction, commitGroup() makes what was added since durable and visible to others. Records
// of a group never committed (the process was killed) are lost; their copies stay on the disk
// and count as already there, but without a record nothing treats them as verified copies:
// "free space" keeps the telescope's originals of files without a record.
class CopyRecords {
 public:
  explicit CopyRecords(const QString& path = defaultPath());
  ~CopyRecords();
  CopyRecords(const CopyRecords&) = delete;
  CopyRecords& operator=(const CopyRecords&) = delete;

  // "<data folder>/copies.sqlite".
  static QString defaultPath();

  bool isOpen() const { return _open; }
  QString error() const { return _error; }

  // Records a copy, replacing an earlier record of the same target (one statement prepared once
  // per instance).
  bool add(const CopyRecord& record);
  // A transaction for the records added until commitGroup(); false when none could be opened
  // (each add is then its own). The destructor commits a group still open.
  bool beginGroup();
  bool commitGroup();
  bool inGroup() const { return _inGroup; }
  std::optional<CopyRecord> find(const QString& target) const;
  // Every record whose target is `folder` or below it.
  QList<CopyRecord> below(const QString& folder) const;

  // A companion the telescope answered "not found" for, by the target its copy would have.
  bool addAbsent(const QString& target, TransferSourceKind kind, const QString& source,
                 const QString& name);
  bool isAbsent(const QString& target) const;

 private:
  QString _connection;
  std::unique_ptr<QSqlQuery> _insert;  // prepared on the first add
  bool _open = false;
  bool _inGroup = false;
  QString _error;
};
