#pragma once

#include "transfer/transfer_types.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QSqlQuery;

// One completed copy: which telescope file, as its listing gave it, was copied to which local
// file, and what the copy's bytes were. A copy stands for its telescope file only while the
// listing still says what it said then (the name, the size, the time as listed) and the local
// file still has the recorded size and time (and, for free space, SHA-256).
struct CopyRecord {
  QString target;  // absolute path of the copy
  TransferSourceKind kind = TransferSourceKind::album;
  QString source;      // album or video folder
  QString name;        // as the telescope lists it
  qint64 size = 0;     // bytes of the copy
  QString mtime;       // the listing's time as listed (a companion: its picture's)
  QByteArray sha256;   // hex
  QDateTime copiedAt;  // UTC
  // The listing's size: for a picture or a video its own, for a ".raw" companion (not listed)
  // its picture's. With `mtime` it names the version of the telescope file that was copied.
  qint64 listedSize = -1;
  bool companion = false;
  // The copy's modification time (seconds since the epoch) as the file system kept it right
  // after the copy; -1 when unknown (a record of an older version: proven by its SHA-256).
  qint64 localMtime = -1;
  // False: the telescope sent no length, so nothing proves the copy whole. An unverified copy
  // is fetched again by the next copy and never stands for its original.
  bool complete = true;
};

// The record of every completed copy, and of the ".raw" companions the telescope said it does not
// have, in a small SQLite database (Qt SQL) in the user's data folder. The application and the
// command line may use it at the same time: the database is in WAL mode and waits up to 10 s for
// a lock. One instance is one connection and belongs to the thread that created it.
//
// A copy record is keyed by its target (a local file is the copy of at most one telescope file)
// and found by its folder; every question about a copy is asked by the telescope file's identity
// (kind, source, name) and its listed version, then confirmed against the local file.
//
// Databases of older versions (a `copies` table keyed by target, an `absent` table keyed by the
// companion's local path) are migrated once on opening: pictures' and videos' records keep their
// copies (their size was the listing's; without a recorded local time the next copy proves each
// by its SHA-256 before it skips it); companions' records become unverified (their length was
// never proven: the next copy fetches them again, free space keeps their pictures until then);
// the "not found" marks are dropped (the next copy asks again).
//
// A writer with many records (the transfer engine) groups them: beginGroup() opens a
// transaction, commitGroup() makes what was added since durable and visible to others. Records
// of a group never committed (the process was killed) are lost; their copies stay on the disk
// but nothing treats them as verified copies: the next run fetches them again and "free space"
// keeps their originals.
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
  // Every record whose target is directly in `folder` (one query: a batch asks once per folder).
  QList<CopyRecord> inFolder(const QString& folder) const;
  // Every record whose target is `folder` or below it.
  QList<CopyRecord> below(const QString& folder) const;
  // Sets the local time of a record proven by its SHA-256.
  bool setLocalMtime(const QString& target, qint64 localMtime);

  // The telescope answered "not found" for the ".raw" companion `name` of the picture version
  // (`pictureSize`, `mtime`). Kept for that version only; a later answer replaces it.
  bool addAbsent(TransferSourceKind kind, const QString& source, const QString& name,
                 qint64 pictureSize, const QString& mtime);
  bool isAbsent(TransferSourceKind kind, const QString& source, const QString& name,
                qint64 pictureSize, const QString& mtime) const;

 private:
  bool migrate();

  QString _connection;
  std::unique_ptr<QSqlQuery> _insert;          // prepared on the first add
  mutable std::unique_ptr<QSqlQuery> _absent;  // prepared on the first isAbsent
  bool _open = false;
  bool _inGroup = false;
  QString _error;
};
