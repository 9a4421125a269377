/*
 * Decides which telescope files may be deleted because their recorded copies on this PC still
 * match, then deletes them. The planning half reads the records, lists each album or folder on the
 * telescope, hashes the matching copies on a worker thread and hands it all to decide, which
 * settles on one Decision per file name. The executing half takes that Plan, lists each group
 * again, checks every candidate once more right before its request, and lists a last time to count
 * as deleted only names that are gone. Telescope failures travel as text, which becomes the reason
 * a file is kept.
 */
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
    for (const Decision& d : g.decisions) n += d.deletes() ? 1 : 0;
  return n;
}

// Sums Decision::bytes, which already includes the companion: a 1000-byte picture with a 5000-byte
// companion adds 6000, yet counts as one file in toDelete.
qint64 Plan::toFree() const {
  qint64 n = 0;
  for (const Group& g : groups)
    for (const Decision& d : g.decisions)
      if (d.deletes()) n += d.bytes;
  return n;
}

int Plan::toKeep() const {
  int n = 0;
  for (const Group& g : groups)
    for (const Decision& d : g.decisions) n += d.deletes() ? 0 : 1;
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

// An error replaces the counts altogether. Otherwise the ending depends on `kept`: with 1 deleted
// and 0 kept the text is "Deleted 1 file, freed X.", with 2 deleted and 3 kept it is "Deleted 2
// files, freed X; kept 3."
QString Result::summaryText() const {
  if (!error.isEmpty()) return error;
  const QString done = QStringLiteral("Deleted %1 %2, freed %3")
                           .arg(deleted)
                           .arg(deleted == 1 ? QStringLiteral("file") : QStringLiteral("files"))
                           .arg(CommonUtil::convertToReadableSize(freed));
  return kept == 0 ? done + u'.' : done + QStringLiteral("; kept %1.").arg(kept);
}

namespace {

QByteArray fileSha256(const QString& path) {
  return Digest::ofFile(path, Digest::Algorithm::sha256);
}

// Why a recorded copy may not stand for its original; none when it may.
std::optional<QString> copyProblem(const CopyRecord& r) {
  // Cheapest test first: a missing file or a wrong size is settled without reading the copy, so
  // only a copy of the right size is hashed in full.
  const QFileInfo info(r.target);
  if (!info.isFile()) return QStringLiteral("the copy is missing");
  if (info.size() != r.size) return QStringLiteral("the copy's size changed");
  if (fileSha256(r.target) != r.sha256) return QStringLiteral("the copy's bytes changed");
  return std::nullopt;
}

// The copies that may not stand for their originals, by target, with why; runs on a worker
// thread (copies may be gigabytes).
using Problems = QHash<QString, QString>;
// A target that is not in the result was either found intact or not checked at all. Readers of the
// map must therefore first rule out the records that toCheck leaves out, as decide and
// companionProblem do.
Problems copyProblems(const QList<CopyRecord>& records) {
  Problems out;
  for (const CopyRecord& r : records)
    if (const auto problem = copyProblem(r)) out.insert(r.target, *problem);
  return out;
}

// A decision's kind with the text the user reads.
struct Held {
  Keep keep = Keep::none;
  QString text;
};

bool hasCompanion(TransferSourceKind kind, const QString& name) {
  return kind == TransferSourceKind::album && name.contains(QStringLiteral(".jpeg"));
}

struct Listed {
  qint64 size = 0;
  QString mtime;
};

// Compares with the size the telescope listed when the copy was made, not with `size`, which is
// that of the local copy. The time is compared as text, so it must match character for character.
bool sameVersion(const CopyRecord& r, const Listed& l) {
  return r.listedSize == l.size && r.mtime == l.mtime;
}

// The line breaks keep the fields apart: name "a1" with size 2 and name "a" with size 12 would
// otherwise both begin with "a12". For a companion, the size and time passed in are those of its
// picture.
QString versionKey(const QString& name, qint64 size, const QString& mtime) {
  return name + QLatin1Char('\n') + QString::number(size) + QLatin1Char('\n') + mtime;
}

// What the planner needs of the records, read at once (a records connection belongs to one
// thread, and the plan waits for the telescope in between).
struct RecordsRead {
  std::map<std::pair<int, QString>, QList<CopyRecord>> groups;
  // Per group: the companions the telescope said it lacks, by versionKey(companion, picture
  // size, picture time).
  std::map<std::pair<int, QString>, QSet<QString>> absent;
  QString error;
};

// Copies everything needed out of the records before returning, so the connection is closed again
// before plan first suspends. When the records cannot be opened the groups stay empty and only
// `error` is set, which leaves plan with nothing to loop over.
RecordsRead readRecords(const QString& path, const QString& dir,
                        const std::optional<Scope>& scope) {
  RecordsRead read;
  CopyRecords records(path.isEmpty() ? CopyRecords::defaultPath() : path);
  if (!records.isOpen()) {
    read.error = records.error();
    return read;
  }
  for (const CopyRecord& r : records.below(QDir(dir).absolutePath())) {
    // Without a scope all records below the folder pass; with one, both the kind and the source
    // must match.
    if (scope && (r.kind != scope->kind || !scope->sources.contains(r.source))) continue;
    const std::pair<int, QString> key{static_cast<int>(r.kind), r.source};
    read.groups[key] << r;
    if (!r.companion && hasCompanion(r.kind, r.name)) {
      const QString companion = media_mirror::companionOf(r.name);
      // The lookup uses the picture's listed size and time, so an answer given for an older
      // version of the picture does not count for this one.
      if (records.isAbsent(r.kind, r.source, companion, r.listedSize, r.mtime))
        read.absent[key].insert(versionKey(companion, r.listedSize, r.mtime));
    }
  }
  return read;
}

// The records of one album or folder to hash again: the copies of files still listed in the
// recorded version, and the whole copies of their companions for that version.
QList<CopyRecord> toCheck(const QList<CopyRecord>& list, const std::map<QString, Listed>& listed,
                          bool listedOk) {
  QList<CopyRecord> out;
  // With no listing, decide keeps the whole group without looking at any copy, so hashing would be
  // wasted.
  if (!listedOk) return out;
  QSet<QString> wanted;  // companions, by versionKey
  for (const CopyRecord& r : list) {
    if (r.companion) continue;
    const auto it = listed.find(r.name);
    // Must stay in step with decide, which looks for a copy problem only after these same two
    // tests have passed. A copy skipped here but consulted there would pass as intact without
    // having been read.
    if (it == listed.end() || !sameVersion(r, it->second)) continue;
    out << r;
    if (hasCompanion(r.kind, r.name))
      wanted.insert(versionKey(media_mirror::companionOf(r.name), r.listedSize, r.mtime));
  }
  // A second pass, because a companion's record may come before its picture's in the list and
  // `wanted` is only full once all pictures have been seen.
  for (const CopyRecord& r : list)
    if (r.companion && r.complete && wanted.contains(versionKey(r.name, r.listedSize, r.mtime)))
      out << r;
  return out;
}

QString changedText() {
  return QStringLiteral("changed on the telescope since it was copied");
}

// What keeps picture `r` because of its companion; Keep::none when nothing does (its bytes are
// added to `bytes`). Sets `ask` when the telescope said it has none for this version.
// A group's companion records by versionKey(name, picture size, picture time).
using Companions = QHash<QString, QList<const CopyRecord*>>;

// Goes through the companion copies recorded for this picture version and stops at the first good
// one, adding its size to `bytes` and handing it back in `copy`. With an unverified copy first and
// an intact one second, the result is Keep::none. When none is good, the problem of the last one
// examined is returned.
Held companionProblem(const CopyRecord& r, const Companions& companions, const Problems& problems,
                      const QSet<QString>& absent, qint64* bytes, bool* ask,
                      std::optional<CopyRecord>* copy) {
  const QString companion = media_mirror::companionOf(r.name);
  const QString key = versionKey(companion, r.listedSize, r.mtime);
  Held problem;
  bool recorded = false;
  for (const CopyRecord* record : companions.value(key)) {
    const CopyRecord& c = *record;
    recorded = true;
    // Has to come before the lookup in `problems`: toCheck leaves incomplete copies out, so they
    // have no entry there and would look intact.
    if (!c.complete) {
      problem = {Keep::companionUnverified,
                 QStringLiteral("its RAW companion's copy is unverified (the telescope sent no "
                                "length)")};
      continue;
    }
    const auto p = problems.constFind(c.target);
    if (p == problems.cend()) {
      *bytes += c.size;
      *copy = c;
      return {};
    }
    problem = {Keep::companionNotIntact, QStringLiteral("its RAW companion: ") + *p};
  }
  // A recorded but bad copy outranks an "absent" note: a companion that was once copied evidently
  // existed, so asking the telescope is not enough to release the picture.
  if (recorded) return problem;
  if (absent.contains(key)) {
    *ask = true;
    return {};
  }
  return {Keep::companionNotCopied, QStringLiteral("its RAW companion has no recorded copy")};
}

Group decide(TransferSourceKind kind, const QString& source, const QList<CopyRecord>& list,
             const std::map<QString, Listed>& listed, bool listedOk, const QString& error,
             const Problems& problems, const QSet<QString>& absent) {
  Group group{kind, source, {}};
  // Holds pointers into `list`, which must stay unchanged while this function runs.
  Companions companions;
  for (const CopyRecord& r : list)
    if (r.companion) companions[versionKey(r.name, r.listedSize, r.mtime)] << &r;
  // One decision per telescope file: a file copied into several folders is deleted when one of
  // its copies allows it.
  std::map<QString, qsizetype> decided;
  for (const CopyRecord& r : list) {
    if (r.companion) continue;  // decided with its picture
    const auto it = listed.find(r.name);
    if (listedOk && it == listed.end()) continue;  // no longer there
    // The order of the tests matters: `it` may only be dereferenced when the listing succeeded,
    // and `problems` only says something about copies whose version still matches.
    Held held;
    if (!listedOk)
      held = {Keep::listingFailed, QStringLiteral("the telescope's listing failed: ") + error};
    else if (!sameVersion(r, it->second))
      held = {Keep::changedOnTelescope, changedText()};
    else if (const auto p = problems.constFind(r.target); p != problems.cend())
      held = {Keep::copyNotIntact, *p};
    // Starts with the size of the picture's or video's own copy; companionProblem adds the
    // companion's on top.
    Decision d{r, Keep::none, {}, r.size};
    // Deleting a picture deletes its RAW companion too: that needs a good copy as well.
    if (held.keep == Keep::none && hasCompanion(kind, r.name))
      held = companionProblem(r, companions, problems, absent, &d.bytes, &d.askCompanion,
                              &d.companionCopy);
    d.keep = held.keep;
    d.reason = held.text;
    // `decided` maps a name to its position in the group. For three copies judged bad, good, good,
    // the first is stored, the second replaces it and the third changes nothing. If all are bad,
    // the first one's reason stays.
    const auto seen = decided.find(r.name);
    if (seen == decided.end()) {
      decided.emplace(r.name, group.decisions.size());
      group.decisions << d;
    } else if (!group.decisions.at(seen->second).deletes() && d.deletes()) {
      group.decisions[seen->second] = d;
    }
  }
  return group;
}

QString goneText() {
  return QStringLiteral("the connection to the telescope is gone");
}

QString errorText(const std::exception& e) {
  return convertHttpError(e);
}

// The group's listing now, by name (none: it failed, with `error`).
QCoro::Task<std::optional<std::map<QString, Listed>>> listGroup(QPointer<ScopeLinkClient> client,
                                                                TransferSourceKind kind,
                                                                QString source, QString* error) {
  std::map<QString, Listed> listed;
  // The QPointer turns null when the client is destroyed, which can happen while a caller is
  // suspended, so it is tested on each call. `error` must outlive the task; the callers keep it in
  // their own coroutine frame while they wait.
  if (!client) {
    *error = goneText();
    co_return std::nullopt;
  }
  try {
    if (kind == TransferSourceKind::album) {
      auto listing = client->getImagesInAlbum(AlbumItem{source});
      const QList<ImageItem> pictures = co_await listing;
      // Keyed by `url`, the field that must equal a record's `name` for the lookups in toCheck,
      // decide and execute to find the file.
      for (const ImageItem& p : pictures) listed[p.url] = Listed{p.size, p.mtime};
    } else {
      auto listing = client->getVideosInFolder(source);
      const QList<VideoItem> videos = co_await listing;
      for (const VideoItem& v : videos) listed[v.url] = Listed{v.size, v.mtime};
    }
  } catch (const std::exception& e) {
    *error = errorText(e);
    co_return std::nullopt;
  }
  co_return listed;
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
    if (!client) break;
    QString error;
    auto listing = listGroup(client, kind, source, &error);
    const std::optional<std::map<QString, Listed>> listedNow = co_await listing;
    const bool listedOk = listedNow.has_value();
    const std::map<QString, Listed> listed = listedNow.value_or(std::map<QString, Listed>{});
    // The other groups are still planned. The flag reaches the final Result through keptOnly or
    // execute.
    if (!listedOk) out.errors = true;
    const QList<CopyRecord> checks = toCheck(list, listed, listedOk);
    Problems problems;
    if (!checks.isEmpty()) {
      // QtConcurrent::run copies its arguments, so the worker thread has a list of its own.
      auto hashing = QtConcurrent::run(copyProblems, checks);
      problems = co_await hashing;
    }
    const auto absent = read.absent.find(entry.first);
    Group group = decide(kind, source, list, listed, listedOk, error, problems,
                         absent == read.absent.end() ? QSet<QString>() : absent->second);
    // A group whose recorded files have all gone from the telescope ends up without decisions and
    // is left out.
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

// Files the plan would delete do not appear here at all, and `deleted` and `freed` stay 0.
Result keptOnly(const Plan& plan) {
  Result r;
  r.errors = plan.errors;
  for (const Group& g : plan.groups)
    for (const Decision& d : g.decisions)
      if (!d.deletes()) {
        r.outcomes << kept(d, d.reason);
        ++r.kept;
      }
  return r;
}

namespace {
Outcome deletedOutcome(const Decision& d) {
  return Outcome{decidedFile(d), Outcome::Action::deleted, {}, d.bytes};
}

QString stoppedText() {
  return QStringLiteral("stopped before its delete");
}

QString listingFailedText(const QString& error) {
  return QStringLiteral("the telescope's listing failed: ") + error;
}

QString deleteFailedText(const QString& error) {
  return QStringLiteral("the delete failed: ") + error;
}

QString companionThereText() {
  return QStringLiteral("its RAW companion is on the telescope but has no recorded copy");
}

QString companionAskFailedText(const QString& error) {
  return QStringLiteral("the telescope could not be asked for its RAW companion: ") + error;
}

QString notDeletedText() {
  return QStringLiteral("the telescope did not delete it");
}

QString goneFromTelescopeText() {
  return QStringLiteral("no longer on the telescope");
}

// Between the plan's hashing and the delete (a question to the user may wait long), a copy
// must still be the file that was hashed: same size and modification time.
bool copyUnchanged(const CopyRecord& r) {
  const QFileInfo info(r.target);
  return info.isFile() && info.size() == r.size &&
         (r.localMtime < 0 || info.lastModified().toSecsSinceEpoch() == r.localMtime);
}

QString copyChangedText() {
  return QStringLiteral("its copy on this PC changed since it was checked");
}

// Calling an empty std::function throws, so a missing check is tested for first and means "go on".
bool stopNow(const StopCheck& stop) {
  return stop && stop();
}

// None when the delete request was answered, else why not.
QCoro::Task<std::optional<QString>> deleteOne(QPointer<ScopeLinkClient> client,
                                              TransferSourceKind kind, QString source,
                                              QString name) {
  if (!client) co_return goneText();
  try {
    if (kind == TransferSourceKind::album) {
      auto deleting = client->deleteImage(AlbumItem{source}, name);
      co_await deleting;
    } else {
      auto deleting = client->deleteVideo(VideoFolderItem{source}, name);
      co_await deleting;
    }
  } catch (const std::exception& e) {
    co_return errorText(e);
  }
  // Only says that the request went through; execute lists the group again before it counts the
  // file as deleted.
  co_return std::nullopt;
}

// None when the telescope answers "not found" for the companion, else why it is kept.
QCoro::Task<std::optional<QString>> companionStillMissing(QPointer<ScopeLinkClient> client,
                                                          QString album, QString companion) {
  if (!client) co_return goneText();
  try {
    auto asking = client->imageFileExists(AlbumItem{album}, companion);
    const bool there = co_await asking;
    if (there) co_return companionThereText();
  } catch (const std::exception& e) {
    // A question that fails counts against the delete, just like a companion that is there: only a
    // clear "not found" lets the picture go.
    co_return companionAskFailedText(errorText(e));
  }
  co_return std::nullopt;
}

// Raises the count and adds the outcome together so that the two agree. `error` is true for
// failures and stops, and false where a file is simply no longer eligible, such as one changed
// since the plan.
void keep(Result* r, QList<Outcome>* kept, const Decision& d, const QString& reason, bool error) {
  ++r->kept;
  if (error) r->errors = true;
  *kept << Outcome{decidedFile(d), Outcome::Action::kept, reason, 0};
}
}  // namespace

QCoro::Task<Result> execute(QPointer<ScopeLinkClient> client, Plan plan, StopCheck stop) {
  Result r;
  r.errors = plan.errors;
  for (const Group& g : plan.groups) {
    QList<Outcome> kept;
    QList<Outcome> deleted;
    QList<Decision> toDelete;
    for (const Decision& d : g.decisions) {
      if (!d.deletes())
        keep(&r, &kept, d, d.reason, false);
      else
        toDelete << d;
    }
    // Asked before the listing, so a stopped run sends no further requests for the remaining
    // groups. `stopped` stays set once it is true, and `stop` is then not called again.
    if (!toDelete.isEmpty() && (r.stopped || stopNow(stop))) {
      r.stopped = true;
      for (const Decision& d : toDelete) keep(&r, &kept, d, stoppedText(), true);
      toDelete.clear();
    }
    // The second look: what is deleted must still be listed as it was copied.
    QString error;
    std::optional<std::map<QString, Listed>> now;
    if (!toDelete.isEmpty()) {
      auto listing = listGroup(client, g.kind, g.source, &error);
      now = co_await listing;
      if (!now) {
        for (const Decision& d : toDelete) keep(&r, &kept, d, listingFailedText(error), true);
        // Emptying the list also keeps the loop below from dereferencing `now`, which holds
        // nothing here.
        toDelete.clear();
      }
    }
    QList<Decision> sent;
    for (const Decision& d : toDelete) {
      const auto it = now->find(d.record.name);
      if (it == now->end()) {
        keep(&r, &kept, d, goneFromTelescopeText(), false);
        continue;
      }
      if (!sameVersion(d.record, it->second)) {
        keep(&r, &kept, d, changedText(), false);
        continue;
      }
      // Both copies must hold, since deleting the picture takes its companion along.
      if (!copyUnchanged(d.record) || (d.companionCopy && !copyUnchanged(*d.companionCopy))) {
        keep(&r, &kept, d, copyChangedText(), false);
        continue;
      }
      if (d.askCompanion) {
        auto asking =
            companionStillMissing(client, g.source, media_mirror::companionOf(d.record.name));
        const std::optional<QString> why = co_await asking;
        if (why) {
          keep(&r, &kept, d, *why, false);
          continue;
        }
      }
      // Comes after the question about the companion, because a stop may arrive while that answer
      // is awaited. Files already sent are not affected and are still confirmed below.
      if (r.stopped || stopNow(stop)) {
        r.stopped = true;
        keep(&r, &kept, d, stoppedText(), true);
        continue;
      }
      auto deleting = deleteOne(client, g.kind, g.source, d.record.name);
      const std::optional<QString> failed = co_await deleting;
      if (failed) {
        keep(&r, &kept, d, deleteFailedText(*failed), true);
        continue;
      }
      // Not counted yet: `deleted` and `freed` only change after the next listing.
      sent << d;
    }
    if (!sent.isEmpty()) {
      // A name still listed was not deleted.
      auto listing = listGroup(client, g.kind, g.source, &error);
      const auto after = co_await listing;
      for (const Decision& d : sent) {
        // Without a listing there is no proof that the file is gone, so it counts as kept and adds
        // nothing to `freed`.
        if (!after) {
          keep(&r, &kept, d, deleteFailedText(error), true);
        } else if (after->count(d.record.name)) {
          keep(&r, &kept, d, notDeletedText(), true);
        } else {
          ++r.deleted;
          r.freed += d.bytes;
          deleted << deletedOutcome(d);
        }
      }
    }
    // The two lists are joined only here, which puts a group's kept files ahead of its deleted
    // ones even though they were decided in mixed order.
    r.outcomes << kept << deleted;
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
                           std::optional<Scope> scope, StopCheck stop) {
  auto planning = plan(client, dir, scope);
  Plan planned = co_await planning;
  // Has to come before execute: the plan is empty in this case, and running it would report
  // "Deleted 0 files" instead of the error.
  if (!planned.recordsError.isEmpty()) co_return planFailed(planned.recordsError);
  auto executing = execute(client, std::move(planned), std::move(stop));
  Result result = co_await executing;
  co_return result;
}

}  // namespace free_space
