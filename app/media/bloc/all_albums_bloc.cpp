/*
 * Runs the album browser by turning each event into a change of the shared state or into a request
 * to the telescope. Requests go through awaitReported, which returns at the first wait and applies
 * the result later, so the state may have changed in between. Counters and a check of the open
 * album therefore decide whether a late listing is still wanted. Copies take another path: their
 * progress comes back as events and enters the state through onEvent.
 */
#include "media/bloc/all_albums_bloc.h"

#include "media/bloc/browser_bloc_support.h"
#include "repository/scopelink_client.h"
#include "transfer/media_mirror.h"
#include "util/overloaded.h"
#include "util/selection_rule.h"

#include <QPointer>

using media_browser::awaitReported;
using media_browser::isOpen;
using media_browser::selectionKeyOf;

// Sends no request; the albums are first listed when AllAlbumSubscriptionRequested arrives.
AllAlbumsBloc::AllAlbumsBloc(ScopeLinkClient& files, QObject* parent)
    : Bloc(QStringLiteral("AllAlbumsBloc"), AllAlbumsState{}, parent), _files(files) {}

// The tasks returned by the loading and deleting methods are dropped on purpose of flow: each goes
// on by itself after its first wait, and its outcome shows only in the state.
void AllAlbumsBloc::onEvent(const AllAlbumsEvent& event) {
  std::visit(
      Overloaded{
          [this](const AllAlbumSubscriptionRequested&) { _loadAlbums(); },
          [this](const AllAlbumsCheckedChanged& e) {
            // The held key is read from the state and not from the event, so a key change must be
            // reported before the click it applies to. Albums and pictures pass different rules
            // for a plain click on an item that is already selected.
            update([&](AllAlbumsState& s) {
              s.checkedAlbums =
                  nextSelection(s.albums, s.checkedAlbums, e.album, selectionKeyOf(s.keyStatus),
                                PlainClickOnSelected::keepSelection);
            });
          },
          [this](const AllAlbumsKeyStatusChanged& e) {
            update([&](AllAlbumsState& s) { s.keyStatus = e.keyStatus; });
          },
          [this](const AllAlbumsShortcutKeyTriggered&) {
            // Selects the open album's pictures, or the albums themselves when none is open; the
            // other selection stays as it is.
            update([](AllAlbumsState& s) {
              if (s.albumOpenStatus.isOpened)
                s.loadImagesInAlbumStatus.checkedImages = s.loadImagesInAlbumStatus.images;
              else
                s.checkedAlbums = s.albums;
            });
          },
          [this](const AllAlbumsClearChecked&) {
            update([](AllAlbumsState& s) { s.checkedAlbums.clear(); });
          },
          [this](const AllAlbumsMenuStatusChanged& e) {
            update([&](AllAlbumsState& s) { s.openMenuStatus = e.menuStatus; });
          },
          [this](const AllAlbumsImagesRequested& e) { _loadImages(e.album); },
          [this](const AllAlbumsOpenStatusChanged& e) {
            // Opening must be reported before the pictures are requested. If a request took number
            // 5 and this event then raised the counter to 6, listing 5 would be dropped on
            // arrival.
            ++_imagesListing;  // a listing still on its way is for what was open before
            update([&](AllAlbumsState& s) {
              if (e.isOpened) {
                s.albumOpenStatus = AlbumOpenStatus{true, e.album};
              } else {
                s.albumOpenStatus = AlbumOpenStatus{false, e.album};
                // The listing still on its way will be dropped: nothing is loading any more.
                if (s.loadImagesInAlbumStatus.status == LoadImagesInAlbumStatus::loading)
                  s.loadImagesInAlbumStatus.status = LoadImagesInAlbumStatus::initial;
                // Without this, the next album opened would show this one's pictures until its own
                // listing arrives.
                s.loadImagesInAlbumStatus.images.clear();
                s.loadImagesInAlbumStatus.checkedImages.clear();
              }
            });
          },
          [this](const AllAlbumsImageCheckedChanged& e) {
            update([&](AllAlbumsState& s) {
              auto& unit = s.loadImagesInAlbumStatus;
              unit.checkedImages =
                  nextSelection(unit.images, unit.checkedImages, e.image,
                                selectionKeyOf(s.keyStatus), PlainClickOnSelected::keepOnlyClicked);
            });
          },
          [this](const AllAlbumsImageClearChecked&) {
            update([](AllAlbumsState& s) { s.loadImagesInAlbumStatus.checkedImages.clear(); });
          },
          [this](const AllAlbumsDeleteSubmitted& e) { _deleteAlbums(e.albums); },
          [this](const AllAlbumsDeleteImagesSubmitted& e) {
            // The event names no album, so the pictures are taken to belong to the one held in the
            // open status.
            const auto album = state().albumOpenStatus.album;
            if (!album) {
              // Passing through loading makes this failure a change of state even when the last
              // deletion failed in the same way.
              update([](AllAlbumsState& s) {
                s.deleteAlbumStatus = {AllAlbumsDeleteStatus::loading, std::nullopt};
              });
              _deleteFailed(QString());
              return;
            }
            _deleteImages(*album, e.images);
          },
          [this](const AllAlbumsCopyImagesSubmitted& e) { _copyImages(e); },
          [this](const AllAlbumsDeleteCopiedSubmitted& e) { _deleteCopied(e); },
          [this](const AllAlbumsCancelDeleteCopiedSubmitted&) {
            // The flag is null until the first deletion of copied files. Each deletion has its own
            // flag, so setting that of a finished one doesn't affect the next.
            if (_stopDeleteCopied) *_stopDeleteCopied = true;
          },
          [this](const AllAlbumsDeleteCopiedPlanRequested& e) { _planDeleteCopied(e); },
          [this](const AllAlbumsCancelCopySubmitted&) {
            // The pointer becomes null by itself once the run is destroyed, so a late cancel does
            // nothing.
            if (_copy) _copy->cancel();
          },
          [this](const AllAlbumsCopyStatusChanged& e) {
            update([&](AllAlbumsState& s) { s.copyStatus = e.copyStatus; });
          },
          [this](const AllAlbumsSetDeleteImageResult& e) {
            // Takes the given list as the open album's full contents and renews its cover from it,
            // without a request.
            update([&](AllAlbumsState& s) {
              s.loadImagesInAlbumStatus.images = e.images;
              s.loadImagesInAlbumStatus.checkedImages.clear();
              if (s.albumOpenStatus.album)
                s.albumCovers.insert(s.albumOpenStatus.album->name, coverOf(e.images));
            });
          },
      },
      event);
}

QCoro::Task<> AllAlbumsBloc::_loadAlbums() {
  update([](AllAlbumsState& s) { s.status = AllAlbumsStatus::loading; });
  return awaitReported(
      QPointer(this), [this] { return _files.getAllAlbums(); },
      [this](QList<AlbumItem> albums) {
        // The old selection may hold albums that the new list no longer has, so it is cleared in
        // the same update.
        update([&](AllAlbumsState& s) {
          s.albums = std::move(albums);
          s.checkedAlbums.clear();
          s.status = AllAlbumsStatus::success;
        });
        // Must follow the update above: a cover is stored only for an album found in the state's
        // list.
        _loadCovers(state().albums);
      },
      [this](const QString& reason) {
        // The albums listed before stay in the state, with their selection.
        update([&](AllAlbumsState& s) {
          s.status = AllAlbumsStatus::failure;
          s.failureReason = reason;
        });
      });
}

// Lists the albums one after the other to get their covers. A newer call raises the counter, so if
// run 1 is still waiting when run 2 starts, run 1 stops at its next check.
void AllAlbumsBloc::_loadCovers(const QList<AlbumItem>& albums) {
  const quint64 run = ++_coversRun;
  QPointer<AllAlbumsBloc> self(this);
  media_browser::loadCovers(
      self, albums, [this](const AlbumItem& album) { return _files.getImagesInAlbum(album); },
      [this](const AlbumItem& album, const FolderCover<ImageItem>& cover) {
        update([&](AllAlbumsState& s) {
          // Deleting albums doesn't end the run, so an album may be gone from the list by the time
          // its cover arrives.
          if (s.albums.contains(album)) s.albumCovers.insert(album.name, cover);
        });
      },
      [self, run] { return self && self->_coversRun == run; });
}

QCoro::Task<> AllAlbumsBloc::_loadImages(AlbumItem album) {
  update([](AllAlbumsState& s) {
    s.loadImagesInAlbumStatus.status = LoadImagesInAlbumStatus::loading;
  });
  // Only the latest listing of the album still open is taken: a late one would put another
  // album's names into the previews and deletes of this one.
  const quint64 listing = ++_imagesListing;
  // Tests both the number and the open album at the moment of the answer, not of the request. It
  // also logs a drop, so call it once per answer.
  const auto current = [this, listing, album] {
    return media_browser::takeListing(
        listing == _imagesListing && isOpen(state().albumOpenStatus, album), album.name);
  };
  return awaitReported(
      QPointer(this), [this, album] { return _files.getImagesInAlbum(album); },
      [this, current, album](QList<ImageItem> images) {
        if (!current()) return;
        update([&](AllAlbumsState& s) {
          s.loadImagesInAlbumStatus.status = LoadImagesInAlbumStatus::success;
          s.loadImagesInAlbumStatus.images = std::move(images);
          s.loadImagesInAlbumStatus.checkedImages.clear();
          // Reads the list from the state because `images` has been moved from by now.
          s.albumCovers.insert(album.name, coverOf(s.loadImagesInAlbumStatus.images));
        });
      },
      [this, current](const QString& reason) {
        // A late failure is dropped too, or it would mark the album open now as failed.
        if (!current()) return;
        update([&](AllAlbumsState& s) {
          s.loadImagesInAlbumStatus.status = LoadImagesInAlbumStatus::failure;
          s.loadImagesInAlbumStatus.error = reason;
        });
      });
}

// The request answers with the albums that are left, which replace the list without another
// listing.
QCoro::Task<> AllAlbumsBloc::_deleteAlbums(QList<AlbumItem> albums) {
  update([](AllAlbumsState& s) {
    s.deleteAlbumStatus = {AllAlbumsDeleteStatus::loading, std::nullopt};
  });
  return awaitReported(
      QPointer(this),
      [this, names = media_browser::namesOf(albums)] { return _files.deleteAlbums(names); },
      [this](QList<AlbumItem> left) {
        update([&](AllAlbumsState& s) {
          s.deleteAlbumStatus.status = AllAlbumsDeleteStatus::success;
          s.albums = std::move(left);
          s.checkedAlbums.clear();
        });
      },
      [this](const QString& reason) { _deleteFailed(reason); });
}

// The album is held by value in the callbacks, since another one may be open when the answer
// comes.
QCoro::Task<> AllAlbumsBloc::_deleteImages(AlbumItem album, QList<ImageItem> images) {
  update([](AllAlbumsState& s) {
    s.deleteAlbumStatus = {AllAlbumsDeleteStatus::loading, std::nullopt};
  });
  return awaitReported(
      QPointer(this),
      [this, album, urls = media_browser::urlsOf(images)] {
        return _files.deleteImages(album, urls);
      },
      [this, album](QList<ImageItem> left) {
        update([&](AllAlbumsState& s) {
          // Set before the check below, so that the deletion doesn't stay at loading when the
          // album has been closed meanwhile.
          s.deleteAlbumStatus.status = AllAlbumsDeleteStatus::success;
          // The album's fresh listing, shown only while that album is still the open one.
          if (!isOpen(s.albumOpenStatus, album)) return;
          // The cover must be made before `left` is moved into the state.
          s.albumCovers.insert(album.name, coverOf(left));
          s.loadImagesInAlbumStatus.images = std::move(left);
          s.loadImagesInAlbumStatus.checkedImages.clear();
        });
      },
      [this](const QString& reason) { _deleteFailed(reason); });
}

void AllAlbumsBloc::_deleteFailed(const QString& reason) {
  update([&](AllAlbumsState& s) {
    s.deleteAlbumStatus = {AllAlbumsDeleteStatus::failure, reason};
  });
}

void AllAlbumsBloc::_copyImages(const AllAlbumsCopyImagesSubmitted& e) {
  // Clears the last copy's progress and message before the new run reports anything.
  update([](AllAlbumsState& s) {
    s.copyStatus = {AllAlbumsCopyStatus::start, 0, 0, QString(), std::nullopt,
                    AllAlbumsFileType::image};
  });
  QList<TransferItem> items;
  // Collects the names that are not copied; startCopy counts them as failed.
  QStringList refused;
  for (const ImageItem& picture : e.images)
    items << media_mirror::pictureItems(_files.rootURL(), e.album.name, picture, e.folderPath,
                                        &refused);
  // The copy reports only through AllAlbumsCopyStatusChanged events.
  _copy = media_browser::startCopy<AllAlbumsCopyStatusChanged>(
      this, AllAlbumsFileType::image, std::move(items), std::move(refused));
}

// The browser's delete-copied plan and status, changed in its own update.
auto AllAlbumsBloc::_deleteCopiedEdit() {
  // The return type is deduced, so this definition must stand above the two methods that call it.
  // The function returned holds a plain `this`; after a wait it is reached only through
  // awaitReported, which first checks that the owner still lives.
  return [this](auto change) {
    update([&](AllAlbumsState& s) { change(s.deleteCopiedPlan, s.deleteCopiedStatus); });
  };
}

// Only plans and deletes nothing. Each call raises the plan's id, so when planning 4 has begun,
// the result of planning 3 is ignored.
void AllAlbumsBloc::_planDeleteCopied(const AllAlbumsDeleteCopiedPlanRequested& e) {
  media_browser::planDeleteCopied(this, &_files, e.folderPath,
                                  {TransferSourceKind::album, media_browser::namesOf(e.albums)},
                                  _deleteCopiedEdit());
}

// The albums named here matter only when no finished plan is held for this folder; otherwise that
// plan decides what is deleted. The new stop flag replaces the old one, so a cancel reaches the
// latest deletion.
void AllAlbumsBloc::_deleteCopied(const AllAlbumsDeleteCopiedSubmitted& e) {
  _stopDeleteCopied = media_browser::deleteCopied(
      this, &_files, e.folderPath, {TransferSourceKind::album, media_browser::namesOf(e.albums)},
      _deleteCopiedEdit());
}
