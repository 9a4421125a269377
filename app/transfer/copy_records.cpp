/*
 * Stores copy records and "not found" marks in SQLite through one named Qt connection per
 * instance. The constructor opens the file, creates the tables, migrates older data and only then
 * sets _open; until that is set, queries find nothing and writes return false. The statements for
 * add and isAbsent are prepared once and kept, while the other queries are built per call. A group
 * is a transaction on the shared connection, so other writes made while it is open commit with it.
 */
#include "transfer/copy_records.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <atomic>

namespace {
// Compared with SQLite's user_version, which is 0 in a new file: a fresh database also passes
// through migrate(), finds no old tables and is just stamped with this number.
constexpr int kSchemaVersion = 2;

// These texts are stored and compared for equality in lookups, and the migration's SQL spells out
// 'album', so changing one would cut off the existing rows.
QString kindText(TransferSourceKind kind) {
  return kind == TransferSourceKind::album ? QStringLiteral("album")
                                           : QStringLiteral("video_folder");
}

// Reads values by position, so the numbers must follow the order of kColumns. A kind other than
// "album" reads as a video folder.
CopyRecord fromQuery(const QSqlQuery& q) {
  CopyRecord r;
  r.target = q.value(0).toString();
  r.kind = q.value(1).toString() == QLatin1String("album") ? TransferSourceKind::album
                                                           : TransferSourceKind::videoFolder;
  r.source = q.value(2).toString();
  r.name = q.value(3).toString();
  r.size = q.value(4).toLongLong();
  r.mtime = q.value(5).toString();
  r.sha256 = q.value(6).toString().toLatin1();
  r.copiedAt = QDateTime::fromString(q.value(7).toString(), Qt::ISODate);
  r.listedSize = q.value(8).toLongLong();
  r.companion = q.value(9).toInt() != 0;
  // NULL would convert to 0, a real time (the epoch), so it becomes -1, the mark for unknown.
  r.localMtime = q.value(10).isNull() ? -1 : q.value(10).toLongLong();
  r.complete = q.value(11).toInt() != 0;
  return r;
}

// The order is shared by fromQuery's positions and add's bindings 0 to 11; a new column has to be
// entered in all three places, and add's folder binding moves up.
const QString kColumns = QStringLiteral(
    "target, kind, source, name, size, mtime, sha256, copied_at, listed_size, companion, "
    "local_mtime, complete");

// The form of the folder column: "/data/m31/a.jpeg" gives "/data/m31". inFolder compares for
// equality, so rows written any other way would not be found.
QString folderOf(const QString& target) {
  return QFileInfo(target).absolutePath();
}
}  // namespace

QString CopyRecords::defaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
         QStringLiteral("/copies.sqlite");
}

CopyRecords::CopyRecords(const QString& path) {
  static std::atomic<int> counter{0};
  // Qt keeps connections by name for the whole process, and a second one under the same name would
  // replace the first. The counter is atomic because instances may be created on different
  // threads.
  _connection = QStringLiteral("telvane-copies-%1").arg(counter++);
  // SQLite creates a database file but not the folder it lies in.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _connection);
  db.setDatabaseName(path);
  db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
  if (!db.open()) {
    _error = db.lastError().text();
    return;
  }
  QSqlQuery q(db);
  // Runs on every opening, hence IF NOT EXISTS. The new tables must exist before migrate(), which
  // copies old rows into them.
  const char* setup[] = {
      "PRAGMA journal_mode=WAL",
      "PRAGMA synchronous=NORMAL",
      ("CREATE TABLE IF NOT EXISTS copy_records (target TEXT PRIMARY KEY, folder TEXT NOT NULL, "
       "kind TEXT NOT NULL, source TEXT NOT NULL, name TEXT NOT NULL, size INTEGER NOT NULL, "
       "mtime TEXT NOT NULL, sha256 TEXT NOT NULL, copied_at TEXT NOT NULL, "
       "listed_size INTEGER NOT NULL, companion INTEGER NOT NULL, local_mtime INTEGER, "
       "complete INTEGER NOT NULL)"),
      "CREATE INDEX IF NOT EXISTS copy_records_folder ON copy_records (folder)",
      "CREATE INDEX IF NOT EXISTS copy_records_file ON copy_records (kind, source, name)",
      ("CREATE TABLE IF NOT EXISTS missing_companions (kind TEXT NOT NULL, source TEXT NOT NULL, "
       "name TEXT NOT NULL, picture_size INTEGER NOT NULL, mtime TEXT NOT NULL, "
       "PRIMARY KEY (kind, source, name))"),
  };
  for (const char* statement : setup) {
    if (!q.exec(QString::fromLatin1(statement))) {
      _error = q.lastError().text();
      return;
    }
  }
  if (!migrate()) return;
  _open = true;
}

// Records of the first version: see the class comment.
bool CopyRecords::migrate() {
  // The false asks for the connection as it is, without opening it.
  QSqlDatabase db = QSqlDatabase::database(_connection, false);
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
    _error = q.lastError().text();
    return false;
  }
  if (q.value(0).toInt() >= kSchemaVersion) return true;
  // Ends the read, so that this statement is not active while tables are dropped below.
  q.finish();
  // The rows, the drops and the version number change in one transaction: if it is interrupted,
  // the old tables and the old version remain and the next opening starts over.
  if (!db.transaction()) {
    _error = db.lastError().text();
    return false;
  }
  const bool old = db.tables().contains(QStringLiteral("copies"));
  QList<QString> statements;
  // For example, an album's "a.raw" of 900 bytes gets listed_size -1, companion 1 and complete 0,
  // while "a.jpeg" of 900 bytes gets 900, 0 and 1. The folder stays empty until the step after
  // these statements.
  if (old) {
    // A companion's name holds ".raw" where its picture's held ".jpeg"; only albums have them.
    statements << QStringLiteral(
        "INSERT OR REPLACE INTO copy_records (target, folder, kind, source, name, size, mtime, "
        "sha256, copied_at, listed_size, companion, local_mtime, complete) "
        "SELECT target, '', kind, source, name, size, mtime, sha256, copied_at, "
        "CASE WHEN kind = 'album' AND instr(name, '.raw') > 0 THEN -1 ELSE size END, "
        "CASE WHEN kind = 'album' AND instr(name, '.raw') > 0 THEN 1 ELSE 0 END, NULL, "
        "CASE WHEN kind = 'album' AND instr(name, '.raw') > 0 THEN 0 ELSE 1 END FROM copies");
    statements << QStringLiteral("DROP TABLE copies");
  }
  if (db.tables().contains(QStringLiteral("absent")))
    statements << QStringLiteral("DROP TABLE absent");
  statements << QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion);
  for (const QString& statement : statements) {
    if (!q.exec(statement)) {
      _error = q.lastError().text();
      db.rollback();
      return false;
    }
  }
  if (old) {
    // The folder column, computed here: SQLite has no dirname.
    QSqlQuery read(db);
    QSqlQuery write(db);
    write.prepare(QStringLiteral("UPDATE copy_records SET folder = ? WHERE target = ?"));
    // The targets are all read before the first update, because the updates change the very column
    // this query selects by.
    if (read.exec(QStringLiteral("SELECT target FROM copy_records WHERE folder = ''"))) {
      QList<QString> targets;
      while (read.next()) targets << read.value(0).toString();
      read.finish();
      for (const QString& target : targets) {
        write.bindValue(0, folderOf(target));
        write.bindValue(1, target);
        write.exec();
      }
    }
  }
  if (!db.commit()) {
    _error = db.lastError().text();
    db.rollback();
    return false;
  }
  return true;
}

CopyRecords::~CopyRecords() {
  commitGroup();
  _insert.reset();  // before its connection goes
  _absent.reset();
  {
    // The handle lives in a block of its own: removeDatabase needs every handle and query of the
    // connection to be gone.
    QSqlDatabase db = QSqlDatabase::database(_connection, false);
    if (db.isValid()) db.close();
  }
  QSqlDatabase::removeDatabase(_connection);
}

bool CopyRecords::add(const CopyRecord& record) {
  if (!_open) return false;
  // A failed prepare drops the statement again, so the next add makes a new attempt.
  if (!_insert) {
    _insert = std::make_unique<QSqlQuery>(QSqlDatabase::database(_connection, false));
    if (!_insert->prepare(
            QStringLiteral("INSERT OR REPLACE INTO copy_records (") + kColumns +
            QStringLiteral(", folder) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"))) {
      _error = _insert->lastError().text();
      _insert.reset();
      return false;
    }
  }
  QSqlQuery& q = *_insert;
  q.bindValue(0, record.target);
  q.bindValue(1, kindText(record.kind));
  q.bindValue(2, record.source);
  q.bindValue(3, record.name);
  q.bindValue(4, record.size);
  q.bindValue(5, record.mtime);
  q.bindValue(6, QString::fromLatin1(record.sha256));
  // In UTC the text ends in "Z", which lets fromQuery read it back as UTC and not as local time.
  q.bindValue(7, record.copiedAt.toUTC().toString(Qt::ISODateWithMs));
  q.bindValue(8, record.listedSize);
  q.bindValue(9, record.companion ? 1 : 0);
  q.bindValue(10, record.localMtime >= 0 ? QVariant(record.localMtime) : QVariant());
  q.bindValue(11, record.complete ? 1 : 0);
  q.bindValue(12, folderOf(record.target));
  const bool ok = q.exec();
  if (!ok) _error = q.lastError().text();
  q.finish();  // the statement holds no read lock between adds
  return ok;
}

// SQLite transactions do not nest, so with a group already open this returns true and starts
// nothing.
bool CopyRecords::beginGroup() {
  if (!_open || _inGroup) return _inGroup;
  _inGroup = QSqlDatabase::database(_connection, false).transaction();
  return _inGroup;
}

bool CopyRecords::commitGroup() {
  if (!_inGroup) return true;
  QSqlDatabase db = QSqlDatabase::database(_connection, false);
  if (db.commit()) {
    _inGroup = false;
    return true;
  }
  _error = db.lastError().text();  // still open: a later commit tries again
  return false;
}

// An empty result can mean no record, a closed database or a failed query. The target must match
// the stored text exactly.
std::optional<CopyRecord> CopyRecords::find(const QString& target) const {
  if (!_open) return std::nullopt;
  QSqlQuery q(QSqlDatabase::database(_connection, false));
  q.prepare(QStringLiteral("SELECT ") + kColumns +
            QStringLiteral(" FROM copy_records WHERE target = ?"));
  q.addBindValue(target);
  if (!q.exec() || !q.next()) return std::nullopt;
  return fromQuery(q);
}

QList<CopyRecord> CopyRecords::inFolder(const QString& folder) const {
  QList<CopyRecord> out;
  if (!_open) return out;
  QSqlQuery q(QSqlDatabase::database(_connection, false));
  q.prepare(QStringLiteral("SELECT ") + kColumns +
            QStringLiteral(" FROM copy_records WHERE folder = ?"));
  // The made-up file name brings the folder into folderOf's form: "/data/m31" becomes
  // "/data/m31/x", then "/data/m31" again.
  q.addBindValue(QFileInfo(folder + QStringLiteral("/x")).absolutePath());
  if (!q.exec()) return out;
  while (q.next()) out << fromQuery(q);
  return out;
}

QList<CopyRecord> CopyRecords::below(const QString& folder) const {
  QList<CopyRecord> out;
  if (!_open) return out;
  QString prefix = QDir::cleanPath(folder);
  // The slash keeps "/data/m31" from matching "/data/m310/a.jpeg"; the root already ends in one.
  // The path is not made absolute, so a relative folder finds nothing among absolute targets.
  if (!prefix.endsWith(QLatin1Char('/'))) prefix += QLatin1Char('/');
  QSqlQuery q(QSqlDatabase::database(_connection, false));
  // A plain prefix comparison: LIKE would treat "%" and "_" in folder names as patterns.
  q.prepare(
      QStringLiteral("SELECT ") + kColumns +
      QStringLiteral(" FROM copy_records WHERE substr(target, 1, length(?)) = ? ORDER BY target"));
  // Bound twice, for the length and for the comparison: "/data/m31/" compares the first 10
  // characters of each target. This looks at every row, as no index serves substr.
  q.addBindValue(prefix);
  q.addBindValue(prefix);
  if (!q.exec()) return out;
  while (q.next()) out << fromQuery(q);
  return out;
}

// True means the statement ran, not that a record was there: an unknown target changes no row and
// still gives true.
bool CopyRecords::setLocalMtime(const QString& target, qint64 localMtime) {
  if (!_open) return false;
  QSqlQuery q(QSqlDatabase::database(_connection, false));
  q.prepare(QStringLiteral("UPDATE copy_records SET local_mtime = ? WHERE target = ?"));
  q.addBindValue(localMtime);
  q.addBindValue(target);
  return q.exec();
}

// The key leaves out the version, so a companion has one mark: after answers for picture sizes 500
// and then 600 only 600 is kept, and isAbsent is false for 500.
bool CopyRecords::addAbsent(TransferSourceKind kind, const QString& source, const QString& name,
                            qint64 pictureSize, const QString& mtime) {
  if (!_open) return false;
  QSqlQuery q(QSqlDatabase::database(_connection, false));
  q.prepare(
      QStringLiteral("INSERT OR REPLACE INTO missing_companions (kind, source, name, "
                     "picture_size, mtime) VALUES (?, ?, ?, ?, ?)"));
  q.addBindValue(kindText(kind));
  q.addBindValue(source);
  q.addBindValue(name);
  q.addBindValue(pictureSize);
  q.addBindValue(mtime);
  return q.exec();
}

// False also covers a closed database and a failed query, so it means only that no mark was found.
bool CopyRecords::isAbsent(TransferSourceKind kind, const QString& source, const QString& name,
                           qint64 pictureSize, const QString& mtime) const {
  if (!_open) return false;
  if (!_absent) {
    _absent = std::make_unique<QSqlQuery>(QSqlDatabase::database(_connection, false));
    if (!_absent->prepare(QStringLiteral("SELECT 1 FROM missing_companions WHERE kind = ? AND "
                                         "source = ? AND name = ? AND picture_size = ? AND "
                                         "mtime = ?"))) {
      _absent.reset();
      return false;
    }
  }
  QSqlQuery& q = *_absent;
  q.bindValue(0, kindText(kind));
  q.bindValue(1, source);
  q.bindValue(2, name);
  q.bindValue(3, pictureSize);
  q.bindValue(4, mtime);
  const bool found = q.exec() && q.next();
  q.finish();
  return found;
}
