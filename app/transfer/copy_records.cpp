/*
 * Keeps the rows of finished copies and of absent files in two SQLite tables, through one Qt SQL
 * connection that the constructor opens and the destructor closes. `_open` turns true only after
 * every setup statement has succeeded, and the methods that use the tables check it or `_inGroup`
 * first, so a database that failed to open gives false or empty results. Writes commit one by one
 * unless beginGroup() has started a transaction, which then covers both tables until
 * commitGroup(). `_error` holds the last text stored by the constructor, add() or commitGroup().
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
QString kindText(TransferSourceKind kind) {
  return kind == TransferSourceKind::album ? QStringLiteral("album")
                                           : QStringLiteral("video_folder");
}

// The indexes follow the order of kColumns, so a column added or moved there must move here and in
// the binds of add() too. Any kind text other than "album" reads as a video folder.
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
  return r;
}

const QString kColumns =
    QStringLiteral("target, kind, source, name, size, mtime, sha256, copied_at");
}  // namespace

QString CopyRecords::defaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
         QStringLiteral("/copies.sqlite");
}

CopyRecords::CopyRecords(const QString& path) {
  // Qt keeps connections by name for the whole process, and adding a name again replaces the
  // earlier connection; the counter gives each instance its own.
  static std::atomic<int> counter{0};
  _connection = QStringLiteral("telvane-copies-%1").arg(counter++);
  // SQLite creates a missing database file, but not its folder.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _connection);
  db.setDatabaseName(path);
  db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
  if (!db.open()) {
    _error = db.lastError().text();
    return;
  }
  QSqlQuery q(db);
  const char* setup[] = {
      "PRAGMA journal_mode=WAL",
      "PRAGMA synchronous=NORMAL",
      "CREATE TABLE IF NOT EXISTS copies (target TEXT PRIMARY KEY, kind TEXT NOT NULL, "
      "source TEXT NOT NULL, name TEXT NOT NULL, size INTEGER NOT NULL, mtime TEXT NOT NULL, "
      "sha256 TEXT NOT NULL, copied_at TEXT NOT NULL)",
      "CREATE TABLE IF NOT EXISTS absent (target TEXT PRIMARY KEY, kind TEXT NOT NULL, "
      "source TEXT NOT NULL, name TEXT NOT NULL)",
  };
  for (const char* statement : setup) {
    if (!q.exec(QString::fromLatin1(statement))) {
      _error = q.lastError().text();
      return;
    }
  }
  _open = true;
}

CopyRecords::~CopyRecords() {
  // Must run before the close below, which would roll an open transaction back.
  commitGroup();
  _insert.reset();  // before its connection goes
  {
    QSqlDatabase db = QSqlDatabase::database(_connection, false);
    if (db.isValid()) db.close();
  }
  // Qt wants no database handle or query in use when a connection is removed, hence the inner
  // scope that ends `db` first.
  QSqlDatabase::removeDatabase(_connection);
}

bool CopyRecords::add(const CopyRecord& record) {
  if (!_open) return false;
  if (!_insert) {
    _insert = std::make_unique<QSqlQuery>(QSqlDatabase::database(_connection, false));
    if (!_insert->prepare(QStringLiteral("INSERT OR REPLACE INTO copies (") + kColumns +
                          QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?)"))) {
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
  // Stored as UTC text: 14:30 at UTC+2 is written as 12:30 with a closing "Z".
  q.bindValue(7, record.copiedAt.toUTC().toString(Qt::ISODateWithMs));
  const bool ok = q.exec();
  if (!ok) _error = q.lastError().text();
  q.finish();  // the statement holds no read lock between adds
  return ok;
}

bool CopyRecords::beginGroup() {
  // Inside a group this answers true without a second BEGIN, which SQLite refuses within a
  // transaction. With a closed database `_inGroup` was never set, so the answer is false.
  if (!_open || _inGroup) return _inGroup;
  _inGroup = QSqlDatabase::database(_connection, false).transaction();
  return _inGroup;
}

bool CopyRecords::commitGroup() {
  // No open group counts as success, so the destructor can call this unconditionally.
  if (!_inGroup) return true;
  QSqlDatabase db = QSqlDatabase::database(_connection, false);
  if (db.commit()) {
    _inGroup = false;
    return true;
  }
  _error = db.lastError().text();  // still open: a later commit tries again
  return false;
}

// A failed query gives the same nullopt as a target without a record.
std::optional<CopyRecord> CopyRecords::find(const QString& target) const {
  if (!_open) return std::nullopt;
  QSqlQuery q(QSqlDatabase::database(_connection, false));
  q.prepare(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM copies WHERE target = ?"));
  q.addBindValue(target);
  if (!q.exec() || !q.next()) return std::nullopt;
  return fromQuery(q);
}

QList<CopyRecord> CopyRecords::below(const QString& folder) const {
  QList<CopyRecord> out;
  if (!_open) return out;
  QString prefix = QDir::cleanPath(folder);
  // The closing slash keeps siblings out: "/a/b" becomes "/a/b/", 5 characters, which matches
  // "/a/b/x" but not "/a/bc/x".
  if (!prefix.endsWith(QLatin1Char('/'))) prefix += QLatin1Char('/');
  QSqlQuery q(QSqlDatabase::database(_connection, false));
  // A plain prefix comparison: LIKE would treat "%" and "_" in folder names as patterns.
  q.prepare(QStringLiteral("SELECT ") + kColumns +
            QStringLiteral(" FROM copies WHERE substr(target, 1, length(?)) = ? ORDER BY target"));
  q.addBindValue(prefix);
  q.addBindValue(prefix);
  if (!q.exec()) return out;
  while (q.next()) out << fromQuery(q);
  return out;
}

// Uses the same connection as add(), so inside a group the row becomes durable only with
// commitGroup().
bool CopyRecords::addAbsent(const QString& target, TransferSourceKind kind, const QString& source,
                            const QString& name) {
  if (!_open) return false;
  QSqlQuery q(QSqlDatabase::database(_connection, false));
  q.prepare(QStringLiteral(
      "INSERT OR REPLACE INTO absent (target, kind, source, name) VALUES (?, ?, ?, ?)"));
  q.addBindValue(target);
  q.addBindValue(kindText(kind));
  q.addBindValue(source);
  q.addBindValue(name);
  return q.exec();
}

// A closed database or a failed query also answers false, so absence is claimed only for a row
// that was found; free-space planning then keeps the picture.
bool CopyRecords::isAbsent(const QString& target) const {
  if (!_open) return false;
  QSqlQuery q(QSqlDatabase::database(_connection, false));
  q.prepare(QStringLiteral("SELECT 1 FROM absent WHERE target = ?"));
  q.addBindValue(target);
  return q.exec() && q.next();
}
