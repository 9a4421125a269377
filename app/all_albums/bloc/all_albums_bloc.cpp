/*
 * Turns the album browser's events into state changes: a visitor edits the state directly for
 * simple events and passes loading, deleting and copying on to the repositories. Loads and deletes
 * are coroutines that publish a loading status, await the answer, then publish either the new list
 * or a failure text. Copying is started without waiting, and its reports come back as events
 * through the same visitor. Albums and pictures have separate selections but share one key status,
 * which has to be up to date before a click event arrives.
 */
#include "all_albums/bloc/all_albums_bloc.h"

#include "repository/business_error.h"
#include "repository/file_repository.h"
#include "repository/image_repository.h"
#include "util/common_util.h"
#include "util/overloaded.h"
#include "util/selection_rule.h"

#include <QPointer>

namespace {
// Translates the stored key status into the enum that nextSelection takes; `none` leaves the
// switch and ends at the final return.
SelectionKey keyOf(AllAlbumsBoardKeyStatus k) {
  switch (k) {
    case AllAlbumsBoardKeyStatus::ctrlDown:
      return SelectionKey::ctrlDown;
    case AllAlbumsBoardKeyStatus::shiftDown:
      return SelectionKey::shiftDown;
    case AllAlbumsBoardKeyStatus::none:
      break;
  }
  return SelectionKey::none;
}

// Bundles the three handlers so that _copyImages can move each one into its own argument of
// copyFilesTo.
struct CopyCallbacks {
  ScopeLinkClient::DoneCallback onDone;
  ScopeLinkClient::ErrorCallback onError;
  ScopeLinkClient::ProgressCallback onProgress;
};

// Each callback adds a copy status to the machine while it lives.
CopyCallbacks copyCallbacks(AllAlbumsBloc* bloc) {
  // QPointer becomes null when the bloc is destroyed. Each callback keeps its own copy through
  // `post`, so a report that arrives later is dropped.
  QPointer<AllAlbumsBloc> self(bloc);
  auto post = [self](AllAlbumsCopyStatusUnit unit) {
    if (self) self->add(AllAlbumsCopyStatusChanged{std::move(unit)});
  };
  return CopyCallbacks{
      .onDone =
          [post](const QString& message) {
            // An end report carries only its message; the two counters stay 0.
            post(
                {AllAlbumsFileType::image, AllAlbumsCopyStatus::success, 0, 0, QString(), message});
          },
      .onError =
          [post](const QString& message) {
            post(
                {AllAlbumsFileType::image, AllAlbumsCopyStatus::failure, 0, 0, QString(), message});
          },
      .onProgress =
          [post](const QString& fileName, qint64 done, qint64 total) {
            // For example, 30 of 120 done on a.jpg arrives as copying, 30, 120, a.jpg, with no
            // message.
            post({AllAlbumsFileType::image, AllAlbumsCopyStatus::copying, done, total, fileName,
                  std::nullopt});
          },
  };
}

// The file repository is told which albums to delete by name; order and duplicates are kept.
QStringList namesOf(const QList<AlbumItem>& albums) {
  QStringList names;
  for (const auto& a : albums) names << a.name;
  return names;
}

// Pictures are named to the file repository by url, both for deleting and for copying.
QStringList urlsOf(const QList<ImageItem>& images) {
  QStringList names;
  for (const auto& i : images) names << i.url;
  return names;
}
}  // namespace

// Starts from a default state and loads nothing; the first load waits for
// AllAlbumSubscriptionRequested.
AllAlbumsBloc::AllAlbumsBloc(FileRepository& fileRepository, ImageRepository& imageRepository,
                             QObject* parent)
    : Bloc(QStringLiteral("AllAlbumsBloc"), AllAlbumsState{}, parent),
      _files(fileRepository),
      _images(imageRepository) {}

// std::visit needs a handler for every event type, so a new one does not compile until it is
// handled here. The coroutines called from here run up to their first suspension and then return;
// their tasks are dropped, so results show up only as later state updates.
void AllAlbumsBloc::onEvent(const AllAlbumsEvent& event) {
  std::visit(
      Overloaded{
          [this](const AllAlbumSubscriptionRequested&) { _loadAlbums(); },
          [this](const AllAlbumsCheckedChanged& e) {
            // The click is combined with the key status held in the state, not with the live
            // keyboard. Albums use keepSelection for a plain click on a checked item, while
            // pictures below use keepOnlyClicked.
            update([&](AllAlbumsState& s) {
              s.checkedAlbums =
                  nextSelection(s.albums, s.checkedAlbums, e.album, keyOf(s.keyStatus),
                                PlainClickOnSelected::keepSelection);
            });
          },
          [this](const AllAlbumsKeyStatusChanged& e) {
            update([&](AllAlbumsState& s) { s.keyStatus = e.keyStatus; });
          },
          [this](const AllAlbumsShortcutKeyTriggered&) {
            // Selects everything in the layer that is showing. With an album of 12 pictures open,
            // all 12 become checked and the album selection stays as it was.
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
            // Closing also drops the pictures and their selection, so the next album does not
            // start out showing the previous one's. Opening does not load anything here; the view
            // asks for the pictures once it sees the new open status.
            update([&](AllAlbumsState& s) {
              if (e.isOpened) {
                s.albumOpenStatus = AlbumOpenStatus{true, e.album};
              } else {
                s.albumOpenStatus = AlbumOpenStatus{false, e.album};
                s.loadImagesInAlbumStatus.images.clear();
                s.loadImagesInAlbumStatus.checkedImages.clear();
              }
            });
          },
          [this](const AllAlbumsImageCheckedChanged& e) {
            update([&](AllAlbumsState& s) {
              auto& unit = s.loadImagesInAlbumStatus;
              unit.checkedImages =
                  nextSelection(unit.images, unit.checkedImages, e.image, keyOf(s.keyStatus),
                                PlainClickOnSelected::keepOnlyClicked);
            });
          },
          [this](const AllAlbumsImageClearChecked&) {
            update([](AllAlbumsState& s) { s.loadImagesInAlbumStatus.checkedImages.clear(); });
          },
          [this](const AllAlbumsDeleteSubmitted& e) { _deleteAlbums(e.albums); },
          [this](const AllAlbumsDeleteImagesSubmitted& e) {
            // The event names only the pictures, so the album comes from the open status. Without
            // one there is nothing to address the deletion to, and it fails before reaching the
            // repository.
            const auto album = state().albumOpenStatus.album;
            if (!album) {
              // Passing through loading makes each failure a visible change: after an earlier
              // failure the status goes failure, loading, failure instead of staying the same.
              update([](AllAlbumsState& s) {
                s.deleteAlbumStatus = {AllAlbumsDeleteStatus::loading, std::nullopt};
              });
              update([](AllAlbumsState& s) {
                s.deleteAlbumStatus = {AllAlbumsDeleteStatus::failure, QString()};
              });
              return;
            }
            _deleteImages(*album, e.images);
          },
          [this](const AllAlbumsCopyImagesSubmitted& e) { _copyImages(e); },
          [this](const AllAlbumsCancelCopySubmitted&) { _files.cancelCopy(); },
          [this](const AllAlbumsCopyStatusChanged& e) {
            // Reports from copyCallbacks land here. Each replaces the whole unit, so nothing of an
            // earlier report is merged in.
            update([&](AllAlbumsState& s) { s.copyStatus = e.copyStatus; });
          },
          [this](const AllAlbumsSetDeleteImageResult& e) {
            // The event brings a finished list, so no repository call is made. The selection is
            // cleared because it could name pictures that are no longer in the list.
            update([&](AllAlbumsState& s) {
              s.loadImagesInAlbumStatus.images = e.images;
              s.loadImagesInAlbumStatus.checkedImages.clear();
            });
          },
      },
      event);
}

QCoro::Task<> AllAlbumsBloc::_loadAlbums() {
  // The bloc may be destroyed while the coroutine is suspended. The guard lives in the coroutine's
  // own frame, so it can still be tested after the await, and must be before `this` is used again.
  QPointer<AllAlbumsBloc> guard(this);
  update([](AllAlbumsState& s) { s.status = AllAlbumsStatus::loading; });
  try {
    auto request = _images.getAllAlbums();
    QList<AlbumItem> albums = co_await request;
    if (!guard) co_return;
    update([&](AllAlbumsState& s) {
      s.albums = albums;
      s.checkedAlbums.clear();
      s.status = AllAlbumsStatus::success;
    });
  } catch (...) {
    // The text is made inside the handler, where current_exception still refers to the caught
    // error. A failed load leaves the earlier albums and their selection in place.
    const QString reason = convertHttpError(std::current_exception());
    if (!guard) co_return;
    update([&](AllAlbumsState& s) {
      s.status = AllAlbumsStatus::failure;
      s.failureReason = reason;
    });
  }
}

// The album is taken by value so that the coroutine owns it: a reference into the event could
// dangle once onEvent has returned.
QCoro::Task<> AllAlbumsBloc::_loadImages(AlbumItem album) {
  QPointer<AllAlbumsBloc> guard(this);
  // Only the status changes here; pictures already listed stay until the answer replaces them.
  update([](AllAlbumsState& s) {
    s.loadImagesInAlbumStatus.status = LoadImagesInAlbumStatus::loading;
  });
  try {
    auto request = _images.getImagesInAlbum(album);
    QList<ImageItem> images = co_await request;
    if (!guard) co_return;
    update([&](AllAlbumsState& s) {
      s.loadImagesInAlbumStatus.status = LoadImagesInAlbumStatus::success;
      s.loadImagesInAlbumStatus.images = images;
      s.loadImagesInAlbumStatus.checkedImages.clear();
    });
  } catch (...) {
    const QString reason = convertHttpError(std::current_exception());
    if (!guard) co_return;
    update([&](AllAlbumsState& s) {
      s.loadImagesInAlbumStatus.status = LoadImagesInAlbumStatus::failure;
      s.loadImagesInAlbumStatus.error = reason;
    });
  }
}

// The repository answers with the albums that are left, so success needs no second load. The list
// is taken by value for the same reason as in _loadImages.
QCoro::Task<> AllAlbumsBloc::_deleteAlbums(QList<AlbumItem> albums) {
  QPointer<AllAlbumsBloc> guard(this);
  update([](AllAlbumsState& s) {
    s.deleteAlbumStatus = {AllAlbumsDeleteStatus::loading, std::nullopt};
  });
  try {
    auto request = _files.deleteAlbums(namesOf(albums));
    QList<AlbumItem> left = co_await request;
    if (!guard) co_return;
    update([&](AllAlbumsState& s) {
      // Setting the status alone is enough, as the loading step has already reset the other field
      // to nullopt.
      s.deleteAlbumStatus.status = AllAlbumsDeleteStatus::success;
      s.albums = left;
      s.checkedAlbums.clear();
    });
  } catch (...) {
    const QString reason = convertHttpError(std::current_exception());
    if (!guard) co_return;
    update([&](AllAlbumsState& s) {
      s.deleteAlbumStatus = {AllAlbumsDeleteStatus::failure, reason};
    });
  }
}

// Reports through deleteAlbumStatus, the same field that album deletion uses, so observers see one
// delete status for both.
QCoro::Task<> AllAlbumsBloc::_deleteImages(AlbumItem album, QList<ImageItem> images) {
  QPointer<AllAlbumsBloc> guard(this);
  update([](AllAlbumsState& s) {
    s.deleteAlbumStatus = {AllAlbumsDeleteStatus::loading, std::nullopt};
  });
  try {
    auto request = _files.deleteImages(album, urlsOf(images));
    QList<ImageItem> left = co_await request;
    if (!guard) co_return;
    update([&](AllAlbumsState& s) {
      s.deleteAlbumStatus.status = AllAlbumsDeleteStatus::success;
      s.loadImagesInAlbumStatus.images = left;
      s.loadImagesInAlbumStatus.checkedImages.clear();
    });
  } catch (...) {
    const QString reason = convertHttpError(std::current_exception());
    if (!guard) co_return;
    update([&](AllAlbumsState& s) {
      s.deleteAlbumStatus = {AllAlbumsDeleteStatus::failure, reason};
    });
  }
}

void AllAlbumsBloc::_copyImages(const AllAlbumsCopyImagesSubmitted& e) {
  // Start is published before the copy is launched; the other way round it could overwrite a
  // report made during the call.
  update([](AllAlbumsState& s) {
    s.copyStatus = {
        AllAlbumsFileType::image, AllAlbumsCopyStatus::start, 0, 0, QString(), std::nullopt};
  });
  // Sum of the picture sizes, for example 100 + 250 + 50 = 400, and 0 for an empty list. The
  // 64-bit type leaves room for sums beyond 2 GiB.
  qint64 total = 0;
  for (const auto& i : e.images) total += i.size;
  CopyCallbacks cb = copyCallbacks(this);
  // Not awaited: the download reports only through the callbacks.
  [[maybe_unused]] auto copy = _files.copyFilesTo(
      e.folderPath, std::move(cb.onDone), std::move(cb.onError), std::move(cb.onProgress),
      urlsOf(e.images), total, FileKind::image, e.album);
}
