#pragma once

#include "util/copy_totals.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// The progress of a copy from the telescope, as the albums, the picture detail page and the
// video folders show it: one type for all three (each machine names it after itself).
enum class MediaCopyStatus { initial, start, copying, success, failure };
// What a copy is of: the albums and the video folders tell a copy of files from one of whole
// folders (the detail page copies one picture).
enum class MediaFileType { album, image, folder, video };

struct MediaCopyStatusUnit {
  MediaCopyStatus status = MediaCopyStatus::initial;
  qint64 current = 0;
  qint64 total = 0;
  QString fileName;
  std::optional<QString> message;
  MediaFileType fileType = MediaFileType::image;
  // At the end (success): the files that were not copied ("<album or folder>/<name>") and why.
  QList<QPair<QString, QString>> failures;
  CopyTotals totals;  // at the end (success): what is on this PC now, and where
  bool operator==(const MediaCopyStatusUnit&) const = default;
};

using AllAlbumsCopyStatus = MediaCopyStatus;
using AllAlbumsFileType = MediaFileType;
using AllAlbumsCopyStatusUnit = MediaCopyStatusUnit;
using VideoFoldersCopyStatus = MediaCopyStatus;
using VideoFoldersFileType = MediaFileType;
using VideoFoldersCopyStatusUnit = MediaCopyStatusUnit;
using ImageDetailCopyStatus = MediaCopyStatus;
using ImageDetailCopyStatusUnit = MediaCopyStatusUnit;
