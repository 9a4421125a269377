#include "media/bloc/image_detail_bloc.h"

#include "media/model/zoom_grid.h"
#include "repository/business_error.h"
#include "repository/scopelink_client.h"
#include "util/common_util.h"
#include "util/overloaded.h"

#include <QPointer>

namespace {
// A copy of `image` of `album` whose callbacks each add an ImageDetailCopyStatusChanged event to
// `bloc` while the machine lives.
CopyRequest copyRequest(ImageDetailBloc* bloc, const AlbumItem& album, const ImageItem& image,
                        const QString& folderPath) {
  QPointer<ImageDetailBloc> self(bloc);
  auto post = [self](ImageDetailCopyStatusUnit unit) {
    if (self) self->add(ImageDetailCopyStatusChanged{std::move(unit)});
  };
  return CopyRequest{
      .kind = FileKind::image,
      .dir = album.name,
      .names = {image.url},
      .totalBytes = image.size,
      .folderPath = folderPath,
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
                 [this](const ImageDetailCancelCopySubmitted&) { _files.cancelDownload(); },
             },
             event);
}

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
      const qsizetype position = s.images.indexOf(image);
      s.deleteStatus = {DeleteImagesStatus::success, one, std::nullopt};
      s.images = left;
      s.currentIndex = zoom_grid::indexAfterDelete(position, left.size());
    });
  } catch (...) {
    const QString reason = convertHttpError(std::current_exception());
    if (!guard) co_return;
    update([&](ImageDetailState& s) {
      s.deleteStatus = {DeleteImagesStatus::failure, {}, reason};
    });
  }
}

void ImageDetailBloc::_copy(const ImageDetailCopySubmitted& e) {
  update([](ImageDetailState& s) {
    s.copyStatus = {ImageDetailCopyStatus::start, 0, 0, QString(), std::nullopt};
  });
  // Not awaited: the download reports only through the callbacks.
  [[maybe_unused]] auto copy = _files.copyFileTo(copyRequest(this, e.album, e.image, e.folderPath));
}
