/*
 * Defines the inputs of the album browser's state machine as plain values, joined in a variant
 * that AllAlbumsBloc::onEvent takes apart by type. They carry their own albums and pictures, so a
 * waiting event doesn't depend on the lists in the state.
 */
#pragma once

#include "media/bloc/all_albums_state.h"

#include <variant>

struct AllAlbumSubscriptionRequested {};
struct AllAlbumsCheckedChanged {
  AlbumItem album;
};
struct AllAlbumsKeyStatusChanged {
  // Stays in force for later clicks until another such event replaces it.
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
  // Stored in the open status on closing as well as on opening.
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
  // Must be pictures of the album held in the open status, to which the delete request is sent.
  QList<ImageItem> images;
};
struct AllAlbumsCopyImagesSubmitted {
  AlbumItem album;
  QList<ImageItem> images;
  QString folderPath;
};
struct AllAlbumsCancelCopySubmitted {};
struct AllAlbumsCopyStatusChanged {
  // startCopy deduces the unit's type from this member's name and fills it by position.
  AllAlbumsCopyStatusUnit copyStatus;
};
struct AllAlbumsSetDeleteImageResult {
  // The pictures that remain, not the deleted ones.
  QList<ImageItem> images;
};

// Deletes on the telescope the files of these albums whose copies below `folderPath` are recorded
// and still whole.
// Stops a deletion of copied files before its next delete.
struct AllAlbumsCancelDeleteCopiedSubmitted {};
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
                 AllAlbumsCancelDeleteCopiedSubmitted>;
