#pragma once

#include "media/model/copy_status.h"
#include "media/model/folder_cover.h"
#include "model/album_item.h"
#include "model/image_item.h"
#include "transfer/delete_copied_plan.h"
#include "transfer/free_space.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QString>

#include <optional>
#include <variant>

enum class AllAlbumsStatus { initial, loading, success, failure };
enum class LoadImagesInAlbumStatus { initial, loading, success, failure };
enum class AllAlbumsBoardKeyStatus { none, ctrlDown, shiftDown };
enum class AllAlbumsDeleteStatus { initial, loading, success, failure };
enum class ShortcutKey { ctrlAndA };

struct AlbumOpenStatus {
  bool isOpened = false;
  std::optional<AlbumItem> album;
  bool operator==(const AlbumOpenStatus&) const = default;
};

struct LoadImagesInAlbumStatusUnit {
  LoadImagesInAlbumStatus status = LoadImagesInAlbumStatus::initial;
  QList<ImageItem> images;
  QList<ImageItem> checkedImages;
  std::optional<QString> error;
  bool operator==(const LoadImagesInAlbumStatusUnit&) const = default;
};

// What was right-clicked: an album of the grid or a picture of the open album.
using AllAlbumsMenuTarget = std::variant<AlbumItem, ImageItem>;

struct AllAlbumsOpenMenuStatus {
  bool isOpened = false;
  std::optional<QPoint> position;  // global (screen) position of the right press
  std::optional<AllAlbumsMenuTarget> target;
  bool operator==(const AllAlbumsOpenMenuStatus&) const = default;
};

struct AllAlbumsDeleteStatusUnit {
  AllAlbumsDeleteStatus status = AllAlbumsDeleteStatus::initial;
  std::optional<QString> error;
  bool operator==(const AllAlbumsDeleteStatusUnit&) const = default;
};

// The album browser: the albums, the open album and its pictures, both selections, the context
// menu and the progress of deletes and copies.
struct AllAlbumsState {
  QList<AlbumItem> albums;
  QList<AlbumItem> checkedAlbums;
  AllAlbumsStatus status = AllAlbumsStatus::initial;
  std::optional<QString> failureReason;
  AlbumOpenStatus albumOpenStatus;
  LoadImagesInAlbumStatusUnit loadImagesInAlbumStatus;
  AllAlbumsBoardKeyStatus keyStatus = AllAlbumsBoardKeyStatus::none;
  AllAlbumsOpenMenuStatus openMenuStatus;
  AllAlbumsDeleteStatusUnit deleteAlbumStatus;
  AllAlbumsCopyStatusUnit copyStatus;
  free_space::StatusUnit deleteCopiedStatus;  // deleting copied files on the telescope
  DeleteCopiedPlan deleteCopiedPlan;          // what a deletion would do, before it is asked
  // Each album's count and newest picture, by name, as far as listed (after the albums).
  QHash<QString, FolderCover<ImageItem>> albumCovers;
  bool operator==(const AllAlbumsState&) const = default;
};
