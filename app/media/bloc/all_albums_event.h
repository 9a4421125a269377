#pragma once

#include "media/bloc/all_albums_state.h"

#include <variant>

struct AllAlbumSubscriptionRequested {};
struct AllAlbumsCheckedChanged {
  AlbumItem album;
};
struct AllAlbumsKeyStatusChanged {
  AllAlbumsBoardKeyStatus keyStatus = AllAlbumsBoardKeyStatus::none;
};
struct AllAlbumsShortcutKeyTriggered {
  ShortcutKey shortcutKey = ShortcutKey::ctrlAndA;
};
struct AllAlbumsClearChecked {};
struct AllAlbumsMenuStatusChanged {
  AllAlbumsOpenMenuStatus menuStatus;
};
struct AllAlbumsImagesRequested {
  AlbumItem album;
};
struct AllAlbumsOpenStatusChanged {
  bool isOpened = false;
  std::optional<AlbumItem> album;
};
struct AllAlbumsImageCheckedChanged {
  ImageItem image;
};
struct AllAlbumsImageClearChecked {};
struct AllAlbumsDeleteSubmitted {
  QList<AlbumItem> albums;
};
struct AllAlbumsDeleteImagesSubmitted {
  QList<ImageItem> images;
};
struct AllAlbumsCopyImagesSubmitted {
  AlbumItem album;
  QList<ImageItem> images;
  QString folderPath;
};
struct AllAlbumsCancelCopySubmitted {};
struct AllAlbumsCopyStatusChanged {
  AllAlbumsCopyStatusUnit copyStatus;
};
struct AllAlbumsSetDeleteImageResult {
  QList<ImageItem> images;
};

// Stops a deletion of copied files before its next delete.
struct AllAlbumsCancelDeleteCopiedSubmitted {};
// Works out what a deletion of copied files of these albums (copies below `folderPath`) would
// delete and keep; the state's plan holds it for the question.
struct AllAlbumsDeleteCopiedPlanRequested {
  QList<AlbumItem> albums;
  QString folderPath;
};
// Deletes the planned files when the state holds a plan for `folderPath`; otherwise plans and
// deletes at once.
struct AllAlbumsDeleteCopiedSubmitted {
  QList<AlbumItem> albums;
  QString folderPath;
};
using AllAlbumsEvent =
    std::variant<AllAlbumSubscriptionRequested, AllAlbumsCheckedChanged, AllAlbumsKeyStatusChanged,
                 AllAlbumsShortcutKeyTriggered, AllAlbumsClearChecked, AllAlbumsMenuStatusChanged,
                 AllAlbumsImagesRequested, AllAlbumsOpenStatusChanged, AllAlbumsImageCheckedChanged,
                 AllAlbumsImageClearChecked, AllAlbumsDeleteSubmitted,
                 AllAlbumsDeleteImagesSubmitted, AllAlbumsCopyImagesSubmitted,
                 AllAlbumsCancelCopySubmitted, AllAlbumsCopyStatusChanged,
                 AllAlbumsSetDeleteImageResult, AllAlbumsDeleteCopiedSubmitted,
                 AllAlbumsCancelDeleteCopiedSubmitted, AllAlbumsDeleteCopiedPlanRequested>;
