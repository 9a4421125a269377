#pragma once

#include "media/model/copy_status.h"
#include "model/image_item.h"

#include <QList>

enum class DeleteImagesStatus { initial, loading, success, failure };

struct DeleteImagesStatusUnit {
  DeleteImagesStatus status = DeleteImagesStatus::initial;
  QList<ImageItem> deletedImages;  // after a success: the deleted picture
  std::optional<QString> error;
  bool operator==(const DeleteImagesStatusUnit&) const = default;
};

// The picture detail page: which picture shows, its zoom, and the progress of deletes and copies.
struct ImageDetailState {
  qsizetype currentIndex = 0;
  QList<ImageItem> images;
  double imageScale = 1.0;
  DeleteImagesStatusUnit deleteStatus;
  ImageDetailCopyStatusUnit copyStatus;
  bool operator==(const ImageDetailState&) const = default;
};
