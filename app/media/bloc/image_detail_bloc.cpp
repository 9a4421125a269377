/*
 * Turns the picture page's events into changes of one ImageDetailState. Paging and zoom apply at
 * once, a delete is awaited in a coroutine, and a copy is handed to a CopyRun that goes on after
 * the event is handled. What the copy reports re-enters through onEvent as a new event, so its
 * progress is applied in the same place as the user's actions.
 */
#include "media/bloc/image_detail_bloc.h"

#include "media/model/zoom_grid.h"
#include "repository/business_error.h"
#include "repository/scopelink_client.h"
#include "transfer/copy_run.h"
#include "transfer/media_mirror.h"
#include "util/common_util.h"
#include "util/overloaded.h"

#include <QPointer>

ImageDetailBloc::ImageDetailBloc(QList<ImageItem> images, qsizetype index, ScopeLinkClient& files,
                                 QObject* parent)
    : Bloc(QStringLiteral("ImageDetailBloc"),
           ImageDetailState{.currentIndex = index, .images = std::move(images)}, parent),
      _files(files) {}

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
                 [this](const ImageDetailCancelCopySubmitted&) {
                   // The pointer is null before the first copy and again once that CopyRun is
                   // destroyed, so a late cancel does nothing.
                   if (_copyRun) _copyRun->cancel();
                 },
             },
             event);
}

// Album and picture are taken by value because the coroutine runs on after the event that carried
// them is gone.
QCoro::Task<> ImageDetailBloc::_delete(AlbumItem album, ImageItem image) {
  QPointer<ImageDetailBloc> guard(this);
  update([](ImageDetailState& s) { s.deleteStatus = {DeleteImagesStatus::loading, {}, {}}; });
  QList<ImageItem> one;
  one.append(image);
  try {
    auto request = _files.deleteImages(album, {image.url});
    QList<ImageItem> left = co_await request;
    if (!guard) co_return;
    update([&](ImageDetailState& s) {
      // The position has to be looked up before s.images is replaced by the listing without the
      // picture. Deleting the last of five pictures, at position 4, passes (4, 4) on to choose the
      // next index.
      const qsizetype position = s.images.indexOf(image);
      s.deleteStatus = {DeleteImagesStatus::success, one, std::nullopt};
      s.images = left;
      s.currentIndex = zoom_grid::indexAfterDelete(position, left.size());
    });
  } catch (...) {
    const QString reason = convertHttpError(std::current_exception());
    if (!guard) co_return;
    // Only the delete status changes here: list and index stay as they were, so a failed delete
    // does not move the page.
    update([&](ImageDetailState& s) {
      s.deleteStatus = {DeleteImagesStatus::failure, {}, reason};
    });
  }
}

void ImageDetailBloc::_copy(const ImageDetailCopySubmitted& e) {
  update([](ImageDetailState& s) {
    s.copyStatus = {ImageDetailCopyStatus::start, 0, 0, QString(), std::nullopt};
  });
  // pictureItems fills this through the pointer, so it must have returned before the list is moved
  // into the run.
  QStringList refused;
  QList<TransferItem> items =
      media_mirror::pictureItems(_files.rootURL(), e.album.name, e.image, e.folderPath, &refused);
  QPointer<ImageDetailBloc> self(this);
  // The callbacks hold a QPointer instead of a bare this, so a report that arrives after the state
  // machine is gone is dropped.
  auto post = [self](ImageDetailCopyStatusUnit unit) {
    if (self) self->add(ImageDetailCopyStatusChanged{std::move(unit)});
  };
  // The copy reports only through ImageDetailCopyStatusChanged events.
  _copyRun = CopyRun::start(
      std::move(items), std::move(refused), ScopeLinkClient::kCopyCompleted,
      CopyRun::Callbacks{
          .onProgress =
              [post](const TransferItem& file, qint64 done, qint64 total) {
                post({ImageDetailCopyStatus::copying, done, total, file.name, std::nullopt});
              },
          .onFailure =
              [post](const QString& message) {
                post({ImageDetailCopyStatus::failure, 0, 0, QString(), message});
              },
          .onEnd =
              [post](const CopyEnding& ending) {
                post({ImageDetailCopyStatus::success, 0, 0, QString(), ending.message,
                      MediaFileType::image, ending.failures, ending.totals});
              },
      },
      this);
}
