#pragma once

#include "model/exif.h"

#include <QList>
#include <QString>

// One picture of an album. `url` is the file name inside the album. Two pictures are equal when
// url, size and mtime are; the EXIF lines take no part.
struct ImageItem {
  QString url;
  qint64 size = 0;
  QString mtime;
  QList<Exif> exifList;

  bool operator==(const ImageItem& other) const {
    return url == other.url && size == other.size && mtime == other.mtime;
  }

  // Absent keys take their defaults; an "exif_list" that is not a list gives no lines; an EXIF
  // object without "exif_type" is a failure.
  static ImageItem fromJson(const nlohmann::ordered_json& object);
  nlohmann::ordered_json toJson() const;
};
