#pragma once

#include "transfer/transfer_types.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

// "Is this telescope file copied to this PC?", for the galleries' badges: asked of the copy
// records (transfer/copy_records.h) by the telescope file's identity — the album or video folder,
// the name, and the listing's size and time — and confirmed by the local copy still being there
// with the recorded size. Nothing here is keyed by a local path.
namespace copied_files {

struct ListedFile {
  QString name;
  qint64 size = 0;
  QString mtime;
};

// The names among `files` (of `source`) that have such a copy. `recordsPath` empty: the
// records' default place. Blocking (a database read): call it on a worker.
QSet<QString> copiedAmong(TransferSourceKind kind, const QString& source,
                          const QList<ListedFile>& files, const QString& recordsPath = {});

// copiedAmong on a worker; `done` runs on the calling thread while `context` lives.
void askCopied(QObject* context, TransferSourceKind kind, const QString& source,
               const QList<ListedFile>& files, std::function<void(const QSet<QString>&)> done,
               const QString& recordsPath = {});

}  // namespace copied_files
