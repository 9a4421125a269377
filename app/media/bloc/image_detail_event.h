/*
 * Defines what the picture detail page can be told: new paging and zoom values, requests to
 * delete, copy or cancel, and reports from a running copy.
 */
#pragma once

#include "media/bloc/image_detail_state.h"
#include "model/album_item.h"

#include <variant>

struct ImageDetailIndexChanged {
  qsizetype index = 0;
};
struct ImageDetailScaleChanged {
  double scale = 1.0;
};
struct ImageDetailDeleteSubmitted {
  AlbumItem album;
  ImageItem image;
};
struct ImageDetailCopySubmitted {
  AlbumItem album;
  ImageItem image;
  QString folderPath;
};
/* Added by the copy's callbacks; it replaces the whole copy status, not single fields. */
struct ImageDetailCopyStatusChanged {
  ImageDetailCopyStatusUnit copyStatus;
};
struct ImageDetailCancelCopySubmitted {};

using ImageDetailEvent = std::variant<ImageDetailIndexChanged, ImageDetailScaleChanged,
                                      ImageDetailDeleteSubmitted, ImageDetailCopySubmitted,
                                      ImageDetailCopyStatusChanged, ImageDetailCancelCopySubmitted>;
