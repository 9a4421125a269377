#include "transfer/free_space.h"

#include "repository/business_error.h"
#include "repository/scopelink_client.h"
#include "transfer/media_mirror.h"
#include "util/common_util.h"
#include "util/digest.h"

#include <qcoro/qcorofuture.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <map>

namespace free_space {

int Plan::toDelete() const {
  int n = 0;
  for (const Group& g : groups)
    for (const Decision& d : g.decisions) n += d.reason.isEmpty() ? 1 : 0;
  return n;
}

qint64 Plan::toFree() const {
  qint64 n = 0;
  for (const Group& g : groups)
    for (const Decision& d : g.decisions)
      if (d.reason.isEmpty()) n += d.bytes;
  return n;
}

int Plan::toKeep() const {
  int n = 0;
  for (const Group& g : groups)
    for (const Decision& d : g.decisions) n += d.reason.isEmpty() ? 0 : 1;
  return n;
}

QList<QPair<QString, QString>> reportLines(const Result& result) {
  QList<QPair<QString, QString>> lines;
  for (const Outcome& o : result.outcomes)
    lines.append({o.file, o.action == Outcome::Action::deleted
                              ? QStringLiteral("deleted")
                              : QStringLiteral("kept: ") + o.reason});
  return lines;
}

QString Result::summaryText() const {
  if (!error.isEmpty()) return error;
  return QStringLiteral("Deleted %1 files, freed %2; kept %3.")
      .arg(deleted)
      .arg(CommonUtil::convertToReadableSize(freed))
      .arg(kept);
}

namespace {

QByteArray fileSha256(const QString& path) {
  return Digest::ofFile(path, Digest::Algorithm::sha256);
}

// Why a recorded copy may not stand for its original; empty when it may.
QString copyProblem(const CopyRecord& r) {
  const QFileInfo info(r.target);
  if (!info.isFile()) return QStringLiteral("the copy is missing");
  if (info.size() != r.size) return QStringLiteral("the copy's size changed");
  if (fileSha256(r.target) != r.sha256) return QStringLiteral("the copy's bytes changed");
  return {};
}

// The problems of the copies, by target; runs on a worker thread (copies may be gigabytes).
QHash<QString, QString> copyProblems(const QList<CopyRecord>& records) {
  QHash<QString, QString> out;
  for (const CopyRecord& r : records) out.insert(r.target, copyProblem(r));
  return out;
}

bool hasCompanion(TransferSourceKind kind, const QString& name) {
  return kind == TransferSourceKind::album && name.contains(QStringLiteral(".jpeg"));
}

struct Listed {
  qint64 size = 0;
  QString mtime;
};

// What the planner needs of the records, read at once (a records connection belongs to one
// thread, and the plan waits for the telescope in between).
struct RecordsRead {
  std::map<std::pair<int, QString>, QList<CopyRecord>> groups;
  QSet<QString> absent;  // companion targets the telescope said it does not have
  QString error;
};

RecordsRead readRecords(const QString& path, const QString& dir,
                        const std::optional<Scope>& scope) {
  RecordsRead read;
  CopyRecords records(path.isEmpty() ? CopyRecords::defaultPath() : path);
  if (!records.isOpen()) {
    read.error = records.error();
    return read;
  }
  for (const CopyRecord& r : records.below(QDir(dir).absolutePath())) {
    if (scope && (r.kind != scope->kind || !scope->sources.contains(r.source))) continue;
    read.groups[{static_cast<int>(r.kind), r.source}] << r;
    if (hasCompanion(r.kind, r.name)) {
      const QString companion =
          QFileInfo(r.target).absolutePath() + QLatin1Char('/') + media_mirror::companionOf(r.name);
      if (records.isAbsent(companion)) read.absent.insert(companion);
    }
  }
  return read;
}

// The records of one album or folder to hash again: those of files still listed unchanged, and
// their companions.
QList<CopyRecord> toCheck(TransferSourceKind kind, const QList<CopyRecord>& list,
                          const std::map<QString, Listed>& listed, bool listedOk) {
  std::map<QString, const CopyRecord*> byName;
  for (const CopyRecord& r : list) byName[r.name] = &r;
  QList<CopyRecord> out;
  for (const CopyRecord& r : list) {
    const auto it = listed.find(r.name);
    if (!listedOk || it == listed.end() || it->second.size != r.size || it->second.mtime != r.mtime)
      continue;
    out << r;
    if (!hasCompanion(kind, r.name)) continue;
    const auto c = byName.find(media_mirror::companionOf(r.name));
    if (c != byName.end()) out << *c->second;
  }
  return out;
}

Group decide(TransferSourceKind kind, const QString& source, const QList<CopyRecord>& list,
             const std::map<QString, Listed>& listed, bool listedOk, const QString& error,
             const QHash<QString, QString>& problems, const QSet<QString>& absent) {
  std::map<QString, const CopyRecord*> byName;
  for (const CopyRecord& r : list) byName[r.name] = &r;
  Group group{kind, source, {}};
  for (const CopyRecord& r : list) {
    const auto it = listed.find(r.name);
    if (listedOk && it == listed.end()) continue;  // a companion, or no longer there
    Decision d{r, {}, r.size};
    if (!listedOk) {
      d.reason = QStringLiteral("the telescope's listing failed: ") + error;
    } else if (it->second.size != r.size || it->second.mtime != r.mtime) {
      d.reason = QStringLiteral("the file on the telescope changed since it was copied");
    } else {
      d.reason = problems.value(r.target);
    }
    if (d.reason.isEmpty() && hasCompanion(kind, r.name)) {
      // Deleting a picture deletes its RAW companion too: that needs a good copy as well,
      // unless the telescope said it has none.
      const QString companion = media_mirror::companionOf(r.name);
      const auto c = byName.find(companion);
      if (c != byName.end()) {
        const QString problem = problems.value(c->second->target);
        if (!problem.isEmpty())
          d.reason = QStringLiteral("its RAW companion: ") + problem;
        else
          d.bytes += c->second->size;
      } else if (!absent.contains(QFileInfo(r.target).absolutePath() + QLatin1Char('/') +
                                  companion)) {
        d.reason = QStringLiteral("its RAW companion has no recorded copy");
      }
    }
    group.decisions << d;
  }
  return group;
}

QString goneText() {
  return QStringLiteral("the connection to the telescope is gone");
}

QString errorText(const std::exception& e) {
  return convertHttpError(e);
}

}  // namespace

// Strings and lambdas are built outside the coroutines (see the GCC notes in ARCHITECTURE.md).
QCoro::Task<Plan> plan(QPointer<ScopeLinkClient> client, QString dir, std::optional<Scope> scope,
                       QString recordsPath) {
  Plan out;
  const RecordsRead read = readRecords(recordsPath, dir, scope);
  out.recordsError = read.error;
  for (const auto& entry : read.groups) {
    const auto kind = static_cast<TransferSourceKind>(entry.first.first);
    const QString source = entry.first.second;
    const QList<CopyRecord>& list = entry.second;
    QString error;
    std::map<QString, Listed> listed;
    bool listedOk = true;
    if (!client) break;
    try {
      if (kind == TransferSourceKind::album) {
        auto listing = client->getImagesInAlbum(AlbumItem{source});
        const QList<ImageItem> pictures = co_await listing;
        for (const ImageItem& p : pictures) listed[p.url] = Listed{p.size, p.mtime};
      } else {
        auto listing = client->getVideosInFolder(source);
        const QList<VideoItem> videos = co_await listing;
        for (const VideoItem& v : videos) listed[v.url] = Listed{v.size, v.mtime};
      }
    } catch (const std::exception& e) {
      listedOk = false;
      error = errorText(e);
    }
    if (!listedOk) out.errors = true;
    const QList<CopyRecord> checks = toCheck(kind, list, listed, listedOk);
    QHash<QString, QString> problems;
    if (!checks.isEmpty()) {
      auto hashing = QtConcurrent::run(copyProblems, checks);
      problems = co_await hashing;
    }
    Group group = decide(kind, source, list, listed, listedOk, error, problems, read.absent);
    if (!group.decisions.isEmpty()) out.groups << group;
  }
  co_return out;
}

namespace {
QString decidedFile(const Decision& d) {
  return d.record.source + QLatin1Char('/') + d.record.name;
}

Outcome kept(const Decision& d, const QString& reason) {
  return Outcome{decidedFile(d), Outcome::Action::kept, reason, 0};
}
}  // namespace

Result keptOnly(const Plan& plan) {
  Result r;
  r.errors = plan.errors;
  for (const Group& g : plan.groups)
    for (const Decision& d : g.decisions)
      if (!d.reason.isEmpty()) {
        r.outcomes << kept(d, d.reason);
        ++r.kept;
      }
  return r;
}

namespace {
// Adds the outcomes of one group once its delete batch has answered (`left`: the names still
// listed; none: the batch failed with `error`).
void settle(const Group& g, const std::optional<QStringList>& left, const QString& error,
            Result* r) {
  for (const Decision& d : g.decisions) {
    if (!d.reason.isEmpty()) {
      ++r->kept;
      r->outcomes << kept(d, d.reason);
    }
  }
  for (const Decision& d : g.decisions) {
    if (!d.reason.isEmpty()) continue;
    if (!left) {
      r->errors = true;
      ++r->kept;
      r->outcomes << kept(d, QStringLiteral("the delete failed: ") + error);
    } else if (left->contains(d.record.name)) {
      r->errors = true;
      ++r->kept;
      r->outcomes << kept(d, QStringLiteral("the telescope did not delete it"));
    } else {
      ++r->deleted;
      r->freed += d.bytes;
      r->outcomes << Outcome{decidedFile(d), Outcome::Action::deleted, {}, d.bytes};
    }
  }
}

QStringList namesToDelete(const Group& g) {
  QStringList names;
  for (const Decision& d : g.decisions)
    if (d.reason.isEmpty()) names << d.record.name;
  return names;
}
}  // namespace

QCoro::Task<Result> execute(QPointer<ScopeLinkClient> client, Plan plan) {
  Result r;
  r.errors = plan.errors;
  for (const Group& g : plan.groups) {
    const QStringList names = namesToDelete(g);
    if (names.isEmpty()) {
      settle(g, QStringList{}, {}, &r);
      continue;
    }
    QString error;
    std::optional<QStringList> left;
    if (!client) {
      settle(g, std::nullopt, goneText(), &r);
      continue;
    }
    try {
      if (g.kind == TransferSourceKind::album) {
        auto deleting = client->deleteImages(AlbumItem{g.source}, names);
        const QList<ImageItem> after = co_await deleting;
        left.emplace();
        for (const ImageItem& p : after) *left << p.url;
      } else {
        auto deleting = client->deleteVideos(VideoFolderItem{g.source}, names);
        const QList<VideoItem> after = co_await deleting;
        left.emplace();
        for (const VideoItem& v : after) *left << v.url;
      }
    } catch (const std::exception& e) {
      error = errorText(e);
    }
    settle(g, left, error, &r);
  }
  co_return r;
}

namespace {
Result planFailed(const QString& error) {
  Result r;
  r.errors = true;
  r.error = QStringLiteral("The copy records could not be read: ") + error;
  return r;
}
}  // namespace

QCoro::Task<Result> freeUp(QPointer<ScopeLinkClient> client, QString dir,
                           std::optional<Scope> scope) {
  auto planning = plan(client, dir, scope);
  Plan planned = co_await planning;
  if (!planned.recordsError.isEmpty()) co_return planFailed(planned.recordsError);
  auto executing = execute(client, std::move(planned));
  Result result = co_await executing;
  co_return result;
}

}  // namespace free_space
