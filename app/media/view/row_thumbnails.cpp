#include "media/view/row_thumbnails.h"

#include "widget/media_item_view.h"

using thumbnail::ThumbnailRequest;

RowThumbnails::RowThumbnails(MediaItemView* view, thumbnail::ThumbnailScheduler::JobFactory factory,
                             QObject* parent)
    : QObject(parent),
      _view(view),
      _scheduler(new thumbnail::ThumbnailScheduler(std::move(factory), this)) {
  // Tiles are up to 320 px: the desktop's large thumbnails (256 px).
  _scheduler->setFlavor(thumbnail::Flavor::large);
  // Night pictures are dark sky until stretched: rows show them stretched.
  _scheduler->setStretchCache(
      thumbnail::ThumbnailCache(thumbnail::ThumbnailScheduler::defaultStretchRoot()));
  connect(view, &MediaItemView::visibleRowsChanged, this, &RowThumbnails::update);
  connect(_scheduler, &thumbnail::ThumbnailScheduler::ready, this, &RowThumbnails::show);
}

void RowThumbnails::setSource(int count, RequestOf requestOf) {
  _count = count;
  _requestOf = std::move(requestOf);
  // A late thumbnail of the previous list must not land on a row of the new one.
  _rowOf.clear();
  update();
}

void RowThumbnails::update() {
  if (!_view || !_requestOf) return;
  const MediaItemView::RowSpan span = _view->visibleRows();
  QList<ThumbnailRequest> wanted;
  const auto want = [&](int row) {
    if (row < 0 || row >= _count || _view->items()->hasDecoration(row)) return;
    if (auto request = _requestOf(row)) {
      _rowOf.insert(request->key.uri, row);
      wanted << *request;
    }
  };
  if (span.first <= span.last) {
    // Thumbnails far from view are let go (an album of thousands in large tiles would hold
    // hundreds of megabytes); they come back from the cache when scrolled to.
    const int screen = _view->rowsPerScreen();
    if (_view->items()->decorationCount() > 6 * screen)
      _view->items()->dropDecorationsOutside(span.first - 2 * screen, span.last + 2 * screen);
    for (int row = span.first; row <= span.last; ++row) want(row);
    // One screen ahead in the direction of scrolling, nearest first.
    const int ahead = _view->rowsPerScreen();
    for (int i = 1; i <= ahead; ++i)
      want(_view->scrollDirection() > 0 ? span.last + i : span.first - i);
  }
  _scheduler->setWanted(wanted);
}

void RowThumbnails::show(const QString& uri, const QImage& image) {
  const int row = _rowOf.value(uri, -1);
  if (!_view || row < 0 || row >= _count || image.isNull()) return;
  // Kept at most at the size drawn: an album of thousands holds small pictures only.
  const qreal ratio = _view->devicePixelRatioF();
  const QSize box = _view->decorationSize() * ratio;
  QPixmap picture =
      QPixmap::fromImage(image.width() > box.width() || image.height() > box.height()
                             ? image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             : image);
  picture.setDevicePixelRatio(ratio);
  _view->items()->setDecoration(row, picture);
}
