/*
 * Turns tool events into state changes for listing albums, stacking frames and saving the result.
 * An album run goes through listing, copying and stacking; files picked on this PC enter at
 * stacking, and both meet in _stackFiles. The engine works on a pool thread and reports through a
 * Relay, whose queued calls bring progress and the result back to this thread, where the state is
 * updated. Waiting steps check on resuming that the machine still exists, and the album steps also
 * that their run number is current. Cancelling only raises flags: the phase stays busy until the
 * step under way notices and moves to cancelled.
 */
#include "stack/bloc/stack_tool_bloc.h"

#include "l10n/l10n.h"
#include "repository/business_error.h"
#include "repository/file_names.h"
#include "repository/scopelink_client.h"
#include "transfer/copy_run.h"
#include "transfer/media_mirror.h"
#include "util/log.h"
#include "util/overloaded.h"

#include <qcoro/qcorofuture.h>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent>

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>

// The running stack's link between its worker thread and this thread. It lives on this thread
// for as long as the worker holds it (deleted later from whichever side lets go last), so the
// worker can always post to it; what it posts reaches the machine only while the machine exists.
struct StackToolBloc::Relay : QObject {
  // Set on this thread by _cancel and the destructor; the engine gets its address through
  // StackOptions::cancel, hence the atomic.
  std::atomic<bool> cancel{false};
  std::mutex mutex;
  std::optional<stack::Progress> latest;  // guarded by mutex
  // Set by the worker and cleared by _takeProgress, both under the mutex. If 50 reports arrive
  // while this thread is occupied, one call is queued and it sees the 50th.
  bool posted = false;                    // a delivery of `latest` is on its way
  QPointer<StackToolBloc> bloc;           // read on this thread only
};

namespace {
// One stack at a time on a thread of its own: the engine uses every core itself, and a long
// night must not hold a thread of the shared pool the rest of the application uses.
QThreadPool* stackPool() {
  // Built on first use and shared by all machines. With one thread, a stack started while a
  // cancelled one is still winding down waits in the queue for it to end.
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool(QCoreApplication::instance());
    p->setMaxThreadCount(1);
    return p;
  }();
  return pool;
}

QString fileNameOf(const std::filesystem::path& path) {
  return QString::fromStdString(path.filename().string());
}

std::filesystem::path toPath(const QString& path) {
  return std::filesystem::path(path.toStdString());
}
}  // namespace

StackToolBloc::StackToolBloc(ScopeLinkClient* files, Options options, QObject* parent)
    : Bloc(QStringLiteral("StackToolBloc"),
           StackToolState{.albumsStatus =
                              files ? StackAlbumsStatus::initial : StackAlbumsStatus::unavailable},
           parent),
      _files(files),
      _options(std::move(options)) {
  // After these two defaults the rest of the class can use the folder and the stacker without
  // testing them for empty.
  if (_options.copyFolder.isEmpty()) _options.copyFolder = defaultCopyFolder();
  if (!_options.stacker) _options.stacker = &stack::stackFrames;
}

StackToolBloc::~StackToolBloc() {
  // The worker's closure holds its own reference to the relay, so the flag stays valid after this
  // object is gone. Nothing here waits for the worker.
  if (_relay) _relay->cancel = true;  // the worker ends soon after, on its own
  if (_copy) _copy->cancel();
}

QString StackToolBloc::defaultCopyFolder() {
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  return pictures.isEmpty() ? QDir::homePath() : pictures;
}

QStringList StackToolBloc::inputExtensions() {
  return {QStringLiteral("raw"),  QStringLiteral("dng"), QStringLiteral("tif"),
          QStringLiteral("tiff"), QStringLiteral("png"), QStringLiteral("fits"),
          QStringLiteral("fit"),  QStringLiteral("fts")};
}

bool StackToolBloc::isAlbumFrame(const QString& name) {
  // The suffix is what follows the last dot, in lower case: "M31.night2.FITS" gives "fits" and
  // passes. The set is narrower than inputExtensions(): tif, tiff, png and fts files in an album
  // are not taken as frames.
  const QString suffix = QFileInfo(name).suffix().toLower();
  return suffix == QLatin1String("raw") || suffix == QLatin1String("dng") ||
         suffix == QLatin1String("fits") || suffix == QLatin1String("fit");
}

QString StackToolBloc::albumFolder(const QString& album) const {
  return media_mirror::picturesFolder(_options.copyFolder, album);
}

void StackToolBloc::onEvent(const StackToolEvent& event) {
  std::visit(Overloaded{
                 [this](const StackAlbumsRequested&) {
                   // A request during a running listing is dropped, so two listings never compete
                   // to write the albums.
                   if (_files && state().albumsStatus != StackAlbumsStatus::loading) _loadAlbums();
                 },
                 [this](const StackAlbumChosen& e) {
                   if (!state().busy() && _files) _stackAlbum(e.album);
                 },
                 [this](const StackFilesChosen& e) {
                   if (state().busy()) return;
                   const QString folder =
                       e.paths.isEmpty() ? QString() : QFileInfo(e.paths.first()).absolutePath();
                   _stackFiles(e.paths, QString(), folder);
                 },
                 [this](const StackCancelRequested&) { _cancel(); },
                 [this](const StackSaveRequested& e) {
                   // The phase is tested as well as the result, because a failed stack may keep
                   // its result for the frames' report.
                   if (state().result && state().phase == StackPhase::done &&
                       state().saveStatus != StackSaveStatus::saving)
                     _save(e.path, e.format);
                 },
                 [this](const StackStartOver&) {
                   if (state().busy()) return;
                   update([](StackToolState& s) {
                     // Fields are reset one by one, not by assigning a fresh state, so that the
                     // album list and its status survive and the picker needs no new listing.
                     const StackToolState fresh;
                     s.phase = fresh.phase;
                     s.album = fresh.album;
                     s.folder = fresh.folder;
                     s.inputs = fresh.inputs;
                     s.copy = fresh.copy;
                     s.copyFailures = fresh.copyFailures;
                     s.run = fresh.run;
                     s.cancelling = false;
                     s.error.clear();
                     s.result.reset();
                     s.saveStatus = fresh.saveStatus;
                     s.savedPath.clear();
                     s.saveError.clear();
                   });
                 },
             },
             event);
}

QCoro::Task<> StackToolBloc::_loadAlbums() {
  QPointer<StackToolBloc> self(this);
  update([](StackToolState& s) {
    s.albumsStatus = StackAlbumsStatus::loading;
    s.albumsError.clear();
  });
  QList<AlbumItem> albums;
  QString error;
  try {
    auto listing = _files->getAllAlbums();
    albums = co_await listing;
  } catch (const std::exception& e) {
    error = convertHttpError(e);
  }
  // The machine may have been destroyed during the wait, so no member is touched before this
  // check.
  if (!self) co_return;
  update([&](StackToolState& s) {
    s.albumsStatus = error.isEmpty() ? StackAlbumsStatus::loaded : StackAlbumsStatus::failed;
    // After a failure this list is empty, so the albums shown before are replaced by the error.
    s.albums = albums;
    s.albumsError = error;
  });
}

QCoro::Task<> StackToolBloc::_stackAlbum(AlbumItem album) {
  QPointer<StackToolBloc> self(this);
  const AppLocalizations& l10n = AppLocalizations::of();
  // Taking a new number makes callbacks of earlier runs stale; the code below compares its copy
  // with _runs after each wait.
  const quint64 run = ++_runs;
  update([&](StackToolState& s) {
    s.phase = StackPhase::listingAlbum;
    s.album = album.name;
    s.folder.clear();
    s.inputs.clear();
    s.copy = {};
    s.copyFailures.clear();
    s.run = {};
    s.cancelling = false;
    s.error.clear();
    s.result.reset();
    s.saveStatus = StackSaveStatus::idle;
    s.savedPath.clear();
    s.saveError.clear();
  });
  // The name becomes part of a local folder path, so one that is not a single path component ends
  // the run before anything is listed or created.
  if (!file_names::isSinglePathComponent(album.name)) {
    _fail(AppLocalizations::fill(l10n.stackNoRawTemplate(), album.name));
    co_return;
  }
  QList<ImageItem> pictures;
  QString listingError;
  try {
    auto listing = _files->getImagesInAlbum(album);
    pictures = co_await listing;
  } catch (const std::exception& e) {
    listingError = convertHttpError(e);
  }
  // The pointer is tested first because _runs is itself a member.
  if (!self || run != _runs) co_return;
  // During the listing there is neither a copy nor a relay for _cancel to reach, so a cancel takes
  // effect here, once the listing returns. It is tested before the listing error, so a cancelled
  // run ends as cancelled even if the listing failed too.
  if (state().cancelling) {
    update([](StackToolState& s) {
      s.phase = StackPhase::cancelled;
      s.cancelling = false;
    });
    co_return;
  }
  if (!listingError.isEmpty()) {
    _fail(AppLocalizations::fill(l10n.stackAlbumsFailedTemplate(), listingError));
    co_return;
  }

  // Only the RAW pictures: a picture's ".raw" companion, or a RAW file listed itself.
  const QString folder = albumFolder(album.name);
  QList<TransferItem> items;
  QStringList refused;
  // Companions are kept whatever their extension; other items must pass isAlbumFrame. Refusals
  // gathered along the way are handed to the copy run with the items.
  for (const ImageItem& picture : pictures) {
    const QList<TransferItem> mirrored =
        media_mirror::pictureItems(_files->rootURL(), album.name, picture, folder, &refused);
    for (const TransferItem& item : mirrored)
      if (item.companion || isAlbumFrame(item.name)) items << item;
  }
  if (items.isEmpty()) {
    _fail(AppLocalizations::fill(l10n.stackNoRawTemplate(), album.name));
    co_return;
  }
  if (!QDir().mkpath(folder)) {
    _fail(
        AppLocalizations::fill(l10n.stackCopyStoppedTemplate(), QDir::toNativeSeparators(folder)));
    co_return;
  }
  update([&](StackToolState& s) {
    s.phase = StackPhase::copying;
    s.folder = folder;
  });

  // Shared with the onEnd callback, which keeps it alive for its write whatever has become of this
  // coroutine.
  auto ending = std::make_shared<CopyEnding>();
  CopyRun::Callbacks callbacks;
  callbacks.onProgress = [self, run](const TransferItem& file, qint64 done, qint64 total) {
    if (!self || run != self->_runs) return;
    self->update([&](StackToolState& s) { s.copy = {done, total, file.name}; });
  };
  // A failed file adds a message and does not end the run here; the frames that did arrive may
  // still be enough to stack.
  callbacks.onFailure = [self, run](const QString& message) {
    if (!self || run != self->_runs) return;
    self->update([&](StackToolState& s) { s.copyFailures << message; });
  };
  callbacks.onEnd = [ending](const CopyEnding& end) { *ending = end; };
  QPointer<CopyRun> copy =
      CopyRun::start(items, refused, ScopeLinkClient::kCopyCompleted, std::move(callbacks), this);
  // Lets _cancel and the destructor reach the copy while the coroutine is suspended below.
  _copy = copy;
  co_await CopyRun::ending(copy);
  // _copy is cleared only after this check, so an outdated run cannot clear the pointer of a newer
  // one.
  if (!self || run != _runs) co_return;
  _copy.clear();
  // The state's flag also catches a cancel that came too late for the copy run to report itself as
  // cancelled.
  if (ending->cancelled || state().cancelling) {
    update([](StackToolState& s) {
      s.phase = StackPhase::cancelled;
      s.cancelling = false;
    });
    co_return;
  }
  if (!ending->stopReason.isEmpty()) {
    _fail(AppLocalizations::fill(l10n.stackCopyStoppedTemplate(), ending->stopReason));
    co_return;
  }
  QStringList frames;
  // What counts is the file on disk, not the copy's reports, so files from an earlier copy are
  // included. With 10 items of which 3 are missing, 7 are stacked and the failure messages stay in
  // the state.
  for (const TransferItem& item : items)
    if (QFileInfo::exists(item.targetPath)) frames << item.targetPath;
  if (frames.size() < 2) {
    // Say why: the copies failed, or the pictures have no RAW companions on the telescope.
    if (!state().copyFailures.isEmpty())
      _fail(AppLocalizations::fill(l10n.stackCopyFilesFailedTemplate(),
                                   state().copyFailures.first()));
    else if (frames.isEmpty())
      _fail(AppLocalizations::fill(l10n.stackNoRawTemplate(), album.name));
    else
      _fail(l10n.stackTooFewFiles());
    co_return;
  }
  // This takes a new run number, which also silences any late callback of the copy.
  _stackFiles(frames, album.name, folder);
}

// Common entry for album copies and picked files; an empty `album` marks the latter. It returns
// once the work is queued, and the outcome arrives later through _takeResult.
void StackToolBloc::_stackFiles(QStringList paths, QString album, QString folder) {
  const quint64 run = ++_runs;
  const bool fromAlbum = !album.isEmpty();
  update([&](StackToolState& s) {
    s.phase = StackPhase::stacking;
    s.album = album;
    s.folder = folder;
    s.inputs = paths;
    // For an album the copy's failures belong to this same run and must remain for the report; for
    // picked files they would be left over from an earlier one.
    if (!fromAlbum) {
      s.copy = {};
      s.copyFailures.clear();
    }
    s.run = StackRunProgress{.total = static_cast<int>(paths.size())};
    s.cancelling = false;
    s.error.clear();
    s.result.reset();
    s.saveStatus = StackSaveStatus::idle;
    s.savedPath.clear();
    s.saveError.clear();
  });
  // The album path has already checked this, so it matters for picked files: a single file ends as
  // failed, with the inputs already recorded in the state.
  if (paths.size() < 2) {
    _fail(AppLocalizations::of().stackTooFewFiles());
    return;
  }
  std::vector<std::filesystem::path> files;
  files.reserve(paths.size());
  for (const QString& p : paths) files.push_back(toPath(p));

  // The last reference may be dropped on the worker, while a QObject must be destroyed on its own
  // thread; deleteLater hands the deletion over to that thread.
  std::shared_ptr<Relay> relay(new Relay, [](Relay* r) { r->deleteLater(); });
  relay->bloc = this;
  // Also identifies the current stack: the final delivery below is accepted only if its relay is
  // still this one.
  _relay = relay;
  stack::StackOptions options;
  options.threads = _options.threads;
  StackFunction stacker = _options.stacker;
  qCInfo(lcBloc) << "stacking" << files.size() << "frames, run" << run;
  // The closure owns the file list and a relay reference for the whole engine call, which keeps
  // the cancel flag's address and the raw pointer in `progress` valid.
  stackPool()->start([relay, files = std::move(files), options, stacker]() mutable {
    options.cancel = &relay->cancel;
    const stack::ProgressFn progress = [raw = relay.get()](const stack::Progress& p) {
      std::lock_guard lock(raw->mutex);
      raw->latest = p;
      // A delivery already queued will read the newer value, so no second one is posted and the
      // event queue cannot fill up with progress.
      if (raw->posted) return;
      raw->posted = true;
      QMetaObject::invokeMethod(
          raw,
          [raw] {
            if (raw->bloc) raw->bloc->_takeProgress();
          },
          Qt::QueuedConnection);
    };
    // Shared so that the pixels pass to this thread, and on into the state, without being copied.
    auto result = std::make_shared<stack::StackResult>();
    // A standard exception from the engine becomes a failed result, so it follows the same path as
    // a failure the engine reports itself.
    try {
      *result = stacker(files, options, progress);
    } catch (const std::exception& e) {
      result->outcome = stack::Outcome::failed;
      result->error = e.what();
    }
    // Posted to the same object after the progress calls, so it is delivered after them.
    QMetaObject::invokeMethod(
        relay.get(),
        [relay, result] {
          if (relay->bloc && relay->bloc->_relay == relay) {
            // Released before the result is taken, so a later _cancel or _takeProgress finds no
            // running stack.
            relay->bloc->_relay.reset();
            relay->bloc->_takeResult(result);
          }
        },
        Qt::QueuedConnection);
  });
}

void StackToolBloc::_takeProgress() {
  if (!_relay) return;
  std::optional<stack::Progress> latest;
  {
    // Reading the value and clearing `posted` under one lock ensures that a report arriving just
    // afterwards queues a new delivery. The state is updated outside the lock, so the worker is
    // not held up by it.
    std::lock_guard lock(_relay->mutex);
    latest = _relay->latest;
    _relay->posted = false;
  }
  if (!latest || state().phase != StackPhase::stacking) return;
  update([&](StackToolState& s) {
    s.run = StackRunProgress{latest->stage, latest->done, latest->total, fileNameOf(latest->file)};
  });
}

void StackToolBloc::_takeResult(std::shared_ptr<const stack::StackResult> result) {
  const AppLocalizations& l10n = AppLocalizations::of();
  // A cancel wins even if the engine finished before seeing the flag: the completed stack is then
  // dropped.
  if (result->outcome == stack::Outcome::cancelled || state().cancelling) {
    update([](StackToolState& s) {
      s.phase = StackPhase::cancelled;
      s.cancelling = false;
    });
    return;
  }
  if (result->outcome == stack::Outcome::failed) {
    // The reason is set into a sentence template, so surrounding space and all final full stops
    // go: "No stars found.. " becomes "No stars found".
    QString reason = QString::fromStdString(result->error).trimmed();
    while (reason.endsWith(QLatin1Char('.'))) reason.chop(1);
    update([&](StackToolState& s) {
      s.phase = StackPhase::failed;
      s.error = AppLocalizations::fill(l10n.stackFailedTemplate(), reason);
      // The frames' report says which files were left out and why.
      if (!result->frames.empty()) s.result = result;
    });
    return;
  }
  update([&](StackToolState& s) {
    s.phase = StackPhase::done;
    s.result = result;
  });
}

// Makes a request and leaves the phase alone, so busy() stays true and no new run can start before
// the old one has ended. Depending on the phase, the copy, the relay or neither is there to be
// told.
void StackToolBloc::_cancel() {
  if (!state().busy() || state().cancelling) return;
  update([](StackToolState& s) { s.cancelling = true; });
  if (_copy) _copy->cancel();
  if (_relay) _relay->cancel = true;
}

void StackToolBloc::_fail(const QString& error) {
  update([&](StackToolState& s) {
    s.phase = StackPhase::failed;
    s.cancelling = false;
    s.error = error;
  });
}

QCoro::Task<> StackToolBloc::_save(QString path, StackFileFormat format) {
  QPointer<StackToolBloc> self(this);
  // This reference keeps the pixels alive for the writer even if the user starts over or the
  // machine is destroyed meanwhile.
  std::shared_ptr<const stack::StackResult> result = state().result;
  update([](StackToolState& s) {
    s.saveStatus = StackSaveStatus::saving;
    s.saveError.clear();
  });
  // Runs on the global thread pool, not on stackPool(), with its captures held by value, so it
  // does not depend on this object.
  auto writing = QtConcurrent::run([result, path, format]() -> QString {
    std::string error;
    const std::filesystem::path target = toPath(path);
    const bool ok = format == StackFileFormat::fits ? stack::writeFits(target, *result, error)
                                                    : stack::writeTiff16(target, *result, error);
    return ok ? QString() : QString::fromStdString(error);
  });
  const QString error = co_await writing;
  if (!self) co_return;
  update([&](StackToolState& s) {
    // Compares pointers: starting over or stacking again replaces the result, and the old save
    // must not show up in the new run's status. The file is still written.
    if (s.result != result) return;  // started over meanwhile
    if (error.isEmpty()) {
      s.saveStatus = StackSaveStatus::saved;
      s.savedPath = path;
    } else {
      QString reason = error.trimmed();
      while (reason.endsWith(QLatin1Char('.'))) reason.chop(1);
      s.saveStatus = StackSaveStatus::failed;
      s.saveError =
          AppLocalizations::fill(AppLocalizations::of().stackSaveFailedTemplate(), reason);
    }
  });
}
