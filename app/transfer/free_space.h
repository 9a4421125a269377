#pragma once

#include "transfer/copy_records.h"
#include "transfer/transfer_types.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class ScopeLinkClient;

// Frees the telescope's storage safely. The rule: whatever is deleted on the telescope (a picture
// and the ".raw" companion that goes with it) has a byte-identical copy, flushed to disk, on
// this PC at that moment. A file is deleted only when
// - its copy below the folder is recorded for the version the telescope lists now (name, size
//   and time as listed) and, read again now, has the recorded size and SHA-256;
// - for a picture with a companion: the companion's copy is recorded, whole, for that same
//   picture version and reads back right too; or the telescope said "not found" for the
//   companion of that version, and says so again right before the delete;
// - a second listing, right before the deletes (after any question to the user), still lists
//   it as recorded.
// Everything else is kept with its reason. The command line and the application share it.
namespace free_space {

// Why an original is kept, as a kind; `none`: nothing keeps it, it is deleted.
enum class Keep {
  none,
  listingFailed,        // the telescope's listing of its album or folder failed
  changedOnTelescope,   // listed now in another version than the one copied
  copyNotIntact,        // its copy is missing or its size or bytes changed
  companionUnverified,  // its RAW companion's copy came without a length to prove it whole
  companionNotIntact,   // its RAW companion's copy is missing or its size or bytes changed
  companionNotCopied,   // no copy of its RAW companion is recorded
};

// One recorded copy and what is to be done with its original.
struct Decision {
  CopyRecord record;
  Keep keep = Keep::none;
  QString reason;    // what the user reads about `keep`; empty when it is deleted
  qint64 bytes = 0;  // freed by deleting it (with its companion)
  // The telescope said it has no companion for this picture version: it is asked again right
  // before the delete, which happens only on "not found".
  bool askCompanion = false;
  // The companion's copy that allows the delete, when there is one.
  std::optional<CopyRecord> companionCopy;

  bool deletes() const { return keep == Keep::none; }
};

// The decisions of one album or video folder.
struct Group {
  TransferSourceKind kind = TransferSourceKind::album;
  QString source;
  QList<Decision> decisions;
};

struct Plan {
  QList<Group> groups;
  bool errors = false;   // a listing failed
  QString recordsError;  // the copy records could not be read: nothing is planned

  int toDelete() const;
  qint64 toFree() const;
  int toKeep() const;
};

// Which albums or video folders a plan covers; none: all of them.
struct Scope {
  TransferSourceKind kind = TransferSourceKind::album;
  QStringList sources;
};

// Lists again every album or video folder with records below `dir` (within `scope`) and hashes
// the recorded copies of files still listed unchanged again (on a worker thread: copies may be
// gigabytes). `recordsPath` empty: the default records. A file the telescope no longer lists,
// or a companion, gets no decision of its own. Never throws.
QCoro::Task<Plan> plan(QPointer<ScopeLinkClient> client, QString dir,
                       std::optional<Scope> scope = std::nullopt, QString recordsPath = {});

// What happened to one file.
struct Outcome {
  QString file;  // "<album or folder>/<name>"
  enum class Action { deleted, kept } action = Action::kept;
  QString reason;  // for `kept`
  qint64 bytes = 0;
  bool operator==(const Outcome&) const = default;
};

struct Result {
  QList<Outcome> outcomes;  // kept files first within a group, then the deleted ones
  int deleted = 0;
  int kept = 0;
  qint64 freed = 0;
  bool errors = false;   // a listing or a delete failed
  bool stopped = false;  // stopped (a signal, cancel) before deleting all it planned
  QString error;         // nothing was planned (the records could not be read, the client is gone)

  // "Deleted N files, freed X; kept K." (or the error).
  QString summaryText() const;
  bool operator==(const Result&) const = default;
};

// Each file of a result with what happened to it: "deleted", or "kept: <why>".
QList<QPair<QString, QString>> reportLines(const Result& result);

// Answers true once the deletes must stop (checked before every delete).
using StopCheck = std::function<bool()>;

// Deletes the plan's files, group by group: lists the group again first and deletes, one
// request per file, only the files still listed as recorded; before every delete `stop` is
// asked, and once it says so the rest is kept ("stopped before its delete"). Then reads the
// listing again: a name still listed was not deleted.
QCoro::Task<Result> execute(QPointer<ScopeLinkClient> client, Plan plan, StopCheck stop = {});

// Plans and executes at once (the application asks before). A plan that cannot read the records
// ends with that error and nothing deleted.
QCoro::Task<Result> freeUp(QPointer<ScopeLinkClient> client, QString dir,
                           std::optional<Scope> scope = std::nullopt, StopCheck stop = {});

// The progress of a deletion of copied files, as the state machines hold it.
enum class Status { initial, deleting, done };
struct StatusUnit {
  Status status = Status::initial;
  Result result;
  bool operator==(const StatusUnit&) const = default;
};

// What a plan would do, as a result (nothing deleted): the kept files with their reasons.
Result keptOnly(const Plan& plan);

}  // namespace free_space
