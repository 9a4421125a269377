/*
 * Runs the state of the picture detail page: the current index, the scale, and the delete and copy
 * jobs. Deleting is a coroutine that suspends during the request and then writes its result
 * straight into the state. Copying returns at once, and its callbacks come back as
 * ImageDetailCopyStatusChanged events through onEvent(). The repository is held by reference and
 * must outlive the bloc.
 */
#include "image_detail/bloc/image_detail_bloc.h"

#include "image_detail/model/zoom_grid.h"
#include "repository/business_error.h"
#include "repository/image_repository.h"
#include "util/common_util.h"
#include "util/overloaded.h"

#include <QPointer>

namespace {
struct CopyCallbacks {
  ScopeLinkClient::DoneCallback onDone;
  ScopeLinkClient::ErrorCallback onError;
  ScopeLinkClient::ProgressCallback onProgress;
};

// Gives the three callbacks one shared way back through a guarded pointer, so a report that
// arrives after the bloc is destroyed does nothing.
CopyCallbacks copyCallbacks(ImageDetailBloc* bloc) {
  QPointer<ImageDetailBloc> self(bloc);
  auto post = [self](ImageDetailCopyStatusUnit unit) {
    if (self) self->add(ImageDetailCopyStatusChanged{std::move(unit)});
  };
  return CopyCallbacks{
      .onDone =
          [post](const QString& message) {
            post({ImageDetailCopyStatus::success, 0, 0, QString(), message});
          },
      .onError =
          [post](const QString& message) {
            post({ImageDetailCopyStatus::failure, 0, 0, QString(), message});
          },
      .onProgress =
          [post](const QString& fileName, qint64 done, qint64 total) {
            post({ImageDetailCopyStatus::copying, done, total, fileName, std::nullopt});
          },
  };
}
}  // namespace

ImageDetailBloc::ImageDetailBloc(QList<ImageItem> images, qsizetype index,
                                 ImageRepository& imageRepository, QObject* parent)
    : Bloc(QStringLiteral("ImageDetailBloc"),
           ImageDetailState{.currentIndex = index, .images = std::move(images)}, parent),
      _images(imageRepository) {}

void ImageDetailBloc::onEvent(const ImageDetailEvent& event) {
  std::visit(Overloaded{
                 [this](const ImageDetailIndexChanged& e) {
                   update([&](ImageDetailState& s) { s.currentIndex = e.index; });
                 },
                 [this](const ImageDetailScaleChanged& e) {
                   update([&](ImageDetailState& s) { s.imageScale = e.scale; });
                 },
                 [this](const ImageDetailDeleteSubmitted& e) { _delete(e.album, e.image); },
                 [this](const ImageDetailCopySubmitted& e) { _copy(e); },
                 [this](const ImageDetailCopyStatusChanged& e) {
                   update([&](ImageDetailState& s) { s.copyStatus = e.copyStatus; });
                 },
                 [this](const ImageDetailCancelCopySubmitted&) { _images.cancelCopy(); },
             },
             event);
}

// Album and image are taken by value, because the event they come from may be gone after the first
// suspension; the coroutine frame keeps the copies.
QCoro::Task<> ImageDetailBloc::_delete(AlbumItem album, ImageItem image) {
  // The bloc can be destroyed while the request runs, so this is checked after the suspension, on
  // success and on failure, before any member is used.
  QPointer<ImageDetailBloc> guard(this);
  update([](ImageDetailState& s) { s.deleteStatus = {DeleteImagesStatus::loading, {}, {}}; });
  QList<ImageItem> one;
  one.append(image);
  try {
    auto request = _images.deleteImages(album, one);
    QList<ImageItem> left = co_await request;
    if (!guard) co_return;
    update([&](ImageDetailState& s) {
      // Read before s.images is replaced: once the deleted image is missing from the list,
      // indexOf() would give -1.
      const qsizetype position = s.images.indexOf(image);
      s.deleteStatus = {DeleteImagesStatus::success, one, std::nullopt};
      s.images = left;
      // Set in the same update as the list, so no published state pairs the shorter list with the
      // old index.
      s.currentIndex = zoom_grid::indexAfterDelete(position, left.size());
    });
  } catch (...) {
    // std::current_exception() yields the exception only while it is being handled, so the
    // conversion belongs inside this block.
    const QString reason = convertHttpError(std::current_exception());
    if (!guard) co_return;
    // Images and index stay untouched on failure, so the page keeps showing the same picture.
    update([&](ImageDetailState& s) {
      s.deleteStatus = {DeleteImagesStatus::failure, {}, reason};
    });
  }
}

void ImageDetailBloc::_copy(const ImageDetailCopySubmitted& e) {
  // Resets the figures, file name and message of an earlier copy before the new one reports.
  update([](ImageDetailState& s) {
    s.copyStatus = {ImageDetailCopyStatus::start, 0, 0, QString(), std::nullopt};
  });
  QList<ImageItem> one;
  one.append(e.image);
  // The callbacks are moved out in the call below, so cb is not to be used after it.
  CopyCallbacks cb = copyCallbacks(this);
  // Not awaited: the download reports only through the callbacks.
  [[maybe_unused]] auto copy =
      _images.copyImagesTo(e.album, e.folderPath, one, std::move(cb.onDone), std::move(cb.onError),
                           std::move(cb.onProgress), e.image.size);
}
