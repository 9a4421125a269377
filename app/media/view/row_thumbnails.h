#pragma once

#include "thumbnail/thumbnail_scheduler.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class MediaItemView;

// Thumbnails in the rows or tiles of a gallery: asks the scheduler for the rows in view first,
// then for one screen ahead in the direction of scrolling, and drops what scrolled away; each
// thumbnail that arrives becomes its row's decoration, drawn where the icon is. The kind of file
// decides how a thumbnail is made (the scheduler's job factory), so pictures and videos share it.
class RowThumbnails : public QObject {
  Q_OBJECT
 public:
  // The thumbnail a row wants, or none (a row with nothing to show keeps its icon).
  using RequestOf = std::function<std::optional<thumbnail::ThumbnailRequest>(int row)>;

  RowThumbnails(MediaItemView* view, thumbnail::ThumbnailScheduler::JobFactory factory,
                QObject* parent = nullptr);

  // The rows the view shows now (call after its rows were set).
  void setSource(int count, RequestOf requestOf);
  thumbnail::ThumbnailScheduler* scheduler() const { return _scheduler; }

 private:
  void update();
  void show(const QString& uri, const QImage& image);

  QPointer<MediaItemView> _view;
  thumbnail::ThumbnailScheduler* _scheduler;
  int _count = 0;
  RequestOf _requestOf;
  QHash<QString, int> _rowOf;
};
