/*
 * Finds which listed files already have an intact copy on this PC, by matching copy records and
 * then looking at the disk. copiedAmong does the work and blocks; askCopied runs it on a pool
 * thread and hands the answer to a callback.
 */
#include "media/model/copied_files.h"

#include "transfer/copy_records.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QPointer>
#include <QtConcurrent>

namespace copied_files {

QSet<QString> copiedAmong(TransferSourceKind kind, const QString& source,
                          const QList<ListedFile>& files, const QString& recordsPath) {
  QSet<QString> out;
  if (files.isEmpty()) return out;
  const CopyRecords records(recordsPath.isEmpty() ? CopyRecords::defaultPath() : recordsPath);
  // Records that cannot be opened give the same empty answer as no copies.
  if (!records.isOpen()) return out;
  // The records of this album or folder, wherever their copies went (every drive's root).
  QMultiHash<QString, CopyRecord> byName;
  for (const QFileInfo& drive : QDir::drives())
    for (const CopyRecord& r : records.below(drive.absolutePath()))
      if (r.kind == kind && r.source == source) byName.insert(r.name, r);
  for (const ListedFile& f : files) {
    // One name can have several records, which lie next to each other in the hash; a single good
    // one is enough.
    for (auto it = byName.constFind(f.name); it != byName.cend() && it.key() == f.name; ++it) {
      const CopyRecord& r = it.value();
      // Same name but another size or time means a different file: a record of 100 bytes does not
      // vouch for a listed file of 120.
      if (r.size != f.size || r.mtime != f.mtime) continue;
      const QFileInfo copy(r.target);
      if (copy.isFile() && copy.size() == r.size) {
        out.insert(f.name);
        break;
      }
    }
  }
  return out;
}

void askCopied(QObject* context, TransferSourceKind kind, const QString& source,
               const QList<ListedFile>& files, std::function<void(const QSet<QString>&)> done,
               const QString& recordsPath) {
  // The context owns the watcher, so if it is destroyed first, `done` is not called.
  auto* watcher = new QFutureWatcher<QSet<QString>>(context);
  QObject::connect(watcher, &QFutureWatcher<QSet<QString>>::finished, context,
                   [watcher, done = std::move(done)] {
                     watcher->deleteLater();
                     done(watcher->result());
                   });
  watcher->setFuture(QtConcurrent::run([kind, source, files, recordsPath] {
    return copiedAmong(kind, source, files, recordsPath);
  }));
}

}  // namespace copied_files
