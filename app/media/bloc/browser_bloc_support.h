#pragma once

// What the album browser's and the video browser's state machines share: the keys of the
// selection rule, the names and file names a request sends, waiting for a telescope request
// with one report of its failure, the start of a copy with its events, and the two steps of
// "Delete copied files".

#include "media/model/folder_cover.h"
#include "repository/business_error.h"
#include "repository/scopelink_client.h"
#include "transfer/copy_run.h"
#include "transfer/delete_copied_plan.h"
#include "transfer/free_space.h"
#include "util/log.h"
#include "util/selection_rule.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace media_browser {

// A browser's own key status (none, ctrlDown, shiftDown) as the selection rule's key.
template <class KeyStatus>
SelectionKey selectionKeyOf(KeyStatus status) {
  if (status == KeyStatus::ctrlDown) return SelectionKey::ctrlDown;
  if (status == KeyStatus::shiftDown) return SelectionKey::shiftDown;
  return SelectionKey::none;
}

// The key status of the held modifiers; Ctrl wins over Shift.
template <class KeyStatus>
KeyStatus keyStatusOf(bool ctrl, bool shift) {
  if (ctrl) return KeyStatus::ctrlDown;
  if (shift) return KeyStatus::shiftDown;
  return KeyStatus::none;
}

// Whether `folder` is the open album or folder of an open status (isOpened and the item).
template <class OpenStatus, class Folder>
bool isOpen(const OpenStatus& status, const Folder& folder) {
  if (!status.isOpened) return false;
  if constexpr (requires { status.album; })
    return status.album == folder;
  else
    return status.folder == folder;
}

// `current`, after logging the drop of a listing of `name` that is not.
inline bool takeListing(bool current, const QString& name) {
  if (!current) qCInfo(lcBloc) << "dropped a late listing of" << name;
  return current;
}

// One text field of each item.
template <class Item>
QStringList textsOf(const QList<Item>& items, QString Item::*field) {
  QStringList texts;
  texts.reserve(items.size());
  for (const Item& item : items) texts << item.*field;
  return texts;
}

// The names of albums or folders.
template <class Folder>
QStringList namesOf(const QList<Folder>& folders) {
  return textsOf(folders, &Folder::name);
}

// The file names of pictures or videos.
template <class File>
QStringList urlsOf(const QList<File>& files) {
  return textsOf(files, &File::url);
}

// The bytes of pictures or videos together.
template <class File>
qint64 totalSizeOf(const QList<File>& files) {
  qint64 total = 0;
  for (const File& f : files) total += f.size;
  return total;
}

// Waits for the telescope request that `start()` makes and hands its result to `onDone`, or the
// text of its failure to `onFailed`. Neither runs when `owner` is gone by then. The caller goes
// on at the first wait, so later events are handled meanwhile.
template <class Owner, class Start, class OnDone, class OnFailed>
QCoro::Task<> awaitReported(QPointer<Owner> owner, Start start, OnDone onDone, OnFailed onFailed) {
  std::optional<QString> failure;
  try {
    auto request = start();
    auto result = co_await request;
    if (!owner) co_return;
    onDone(std::move(result));
  } catch (...) {
    failure = convertHttpError(std::current_exception());
  }
  if (failure && owner) onFailed(*failure);
}

// Lists `folders` one after the other with `list(folder)` (a telescope request) and hands each
// one's cover to `onCover(folder, cover)`, while `owner` lives and `current()` says this run is
// still the latest. A folder whose listing fails gets no cover; the others go on.
template <class Owner, class Folder, class List, class OnCover, class Current>
QCoro::Task<> loadCovers(QPointer<Owner> owner, QList<Folder> folders, List list, OnCover onCover,
                         Current current) {
  for (const Folder& folder : folders) {
    if (!owner || !current()) co_return;
    try {
      auto request = list(folder);
      auto files = co_await request;
      if (!owner || !current()) co_return;
      onCover(folder, coverOf(files));
    } catch (...) {
      if (!owner) co_return;
      qCInfo(lcBloc) << "no cover for" << folder.name << ":"
                     << convertHttpError(std::current_exception());
    }
  }
}

// Starts copying `items` (and counts `refused` names as failed) for `bloc`: each step adds a
// `Changed{unit}` event (the unit of `fileType` with the step's status) to it while it lives:
// copying with the batch's bytes, failure per failed file, success with the ending text and
// the failures at the end. The run belongs to `bloc`.
template <class Changed, class BlocT, class FileType>
QPointer<CopyRun> startCopy(BlocT* bloc, FileType fileType, QList<TransferItem> items,
                            QStringList refused) {
  using Unit = decltype(Changed::copyStatus);
  using Status = decltype(Unit::status);
  QPointer<BlocT> self(bloc);
  auto post = [self, fileType](Status status, qint64 current, qint64 total, QString fileName,
                               std::optional<QString> message,
                               QList<QPair<QString, QString>> failures, CopyTotals totals = {}) {
    if (self)
      self->add(Changed{Unit{status, current, total, std::move(fileName), std::move(message),
                             fileType, std::move(failures), std::move(totals)}});
  };
  return CopyRun::start(
      std::move(items), std::move(refused), ScopeLinkClient::kCopyCompleted,
      CopyRun::Callbacks{
          .onProgress =
              [post](const TransferItem& file, qint64 done, qint64 total) {
                post(Status::copying, done, total, file.name, std::nullopt, {});
              },
          .onFailure =
              [post](const QString& message) { post(Status::failure, 0, 0, {}, message, {}); },
          .onEnd =
              [post](const CopyEnding& ending) {
                post(Status::success, 0, 0, {}, ending.message, ending.failures, ending.totals);
              },
      },
      bloc);
}

// "Delete copied files" of a browser's state machine `owner`, whose state holds a
// DeleteCopiedPlan and a free_space::StatusUnit: `edit(f)` applies f(plan, status) to them in the
// machine's own update. Both steps report a failure as the deletion's ending.
inline free_space::Result failedWith(const QString& reason) {
  free_space::Result failed;
  failed.errors = true;
  failed.error = reason;
  return failed;
}

// The plan of what deleting the copies of `scope` in `dir` would do: planning, then planned, unless
// a later planning (a new id) replaced it meanwhile.
template <class Owner, class Edit>
void planDeleteCopied(Owner* owner, ScopeLinkClient* files, QString dir, free_space::Scope scope,
                      Edit edit) {
  int id = 0;
  edit([&](DeleteCopiedPlan& plan, free_space::StatusUnit&) {
    id = plan.id + 1;
    plan = {DeleteCopiedPlan::Status::planning, dir, id, {}};
  });
  awaitReported(
      QPointer(owner), [files, dir, scope] { return free_space::plan(files, dir, scope); },
      [edit, dir, id](free_space::Plan made) {
        auto shared = std::make_shared<const free_space::Plan>(std::move(made));
        edit([&](DeleteCopiedPlan& plan, free_space::StatusUnit&) {
          if (plan.id == id) plan = {DeleteCopiedPlan::Status::planned, dir, id, shared};
        });
      },
      [edit, id](const QString& reason) {
        edit([&](DeleteCopiedPlan& plan, free_space::StatusUnit& status) {
          if (plan.id != id) return;
          plan = {DeleteCopiedPlan::Status::initial, {}, id, {}};
          status = {free_space::Status::done, failedWith(reason)};
        });
      });
}

// Deletes the copied files: exactly those of the plan the question named when it is the one held
// for `dir`, else those a new plan of `scope` finds. Returns the flag that stops it.
template <class Owner, class Edit>
std::shared_ptr<std::atomic<bool>> deleteCopied(Owner* owner, ScopeLinkClient* files, QString dir,
                                                free_space::Scope scope, Edit edit) {
  DeleteCopiedPlan held;
  edit([&](DeleteCopiedPlan& plan, free_space::StatusUnit& status) {
    held = plan;
    plan = {DeleteCopiedPlan::Status::initial, {}, held.id, {}};
    status = {free_space::Status::deleting, {}};
  });
  auto stop = std::make_shared<std::atomic<bool>>(false);
  const bool planned =
      held.status == DeleteCopiedPlan::Status::planned && held.plan && held.dir == dir;
  const free_space::Plan plan = planned ? *held.plan : free_space::Plan{};
  const auto done = [edit](free_space::Result result) {
    edit([&](DeleteCopiedPlan&, free_space::StatusUnit& status) {
      status = {free_space::Status::done, std::move(result)};
    });
  };
  awaitReported(
      QPointer(owner),
      [files, planned, plan, dir, scope, stop] {
        const free_space::StopCheck stopped = [stop] { return stop->load(); };
        return planned ? free_space::execute(files, plan, stopped)
                       : free_space::freeUp(files, dir, scope, stopped);
      },
      done, [done](const QString& reason) { done(failedWith(reason)); });
  return stop;
}

}  // namespace media_browser
