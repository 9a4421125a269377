#pragma once

#include "media/model/copy_status.h"
#include "media/model/folder_cover.h"
#include "model/video_folder_item.h"
#include "model/video_item.h"
#include "transfer/delete_copied_plan.h"
#include "transfer/free_space.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QString>

#include <optional>
#include <variant>

enum class VideoFoldersStatus { initial, loading, success, failure };
enum class VideoFoldersBoardKeyStatus { none, ctrlDown, shiftDown };
enum class VideoFoldersDeleteStatus { initial, loading, success, failure };

struct VideoFolderOpenStatus {
  bool isOpened = false;
  std::optional<VideoFolderItem> folder;
  bool operator==(const VideoFolderOpenStatus&) const = default;
};

struct LoadVideosInFolderStatusUnit {
  VideoFoldersStatus status = VideoFoldersStatus::initial;
  QList<VideoItem> videos;
  QList<VideoItem> checkedVideos;
  std::optional<QString> error;
  bool operator==(const LoadVideosInFolderStatusUnit&) const = default;
};

// What was right-clicked: a folder of the grid or a video of the open folder.
using VideoFoldersMenuTarget = std::variant<VideoFolderItem, VideoItem>;

struct VideoFoldersOpenMenuStatus {
  bool isOpened = false;
  std::optional<QPoint> position;  // global (screen) position of the right press
  std::optional<VideoFoldersMenuTarget> target;
  bool operator==(const VideoFoldersOpenMenuStatus&) const = default;
};

// The video browser: the folders, the open folder and its videos, both selections, the context
// menu and the progress of deletes and copies.
struct VideoFoldersState {
  QList<VideoFolderItem> videoFolders;
  QList<VideoFolderItem> checkedVideoFolders;
  VideoFoldersStatus status = VideoFoldersStatus::initial;
  std::optional<QString> failureReason;
  LoadVideosInFolderStatusUnit loadVideosInFolderStatus;
  VideoFolderOpenStatus videoFolderOpenStatus;
  VideoFoldersBoardKeyStatus keyStatus = VideoFoldersBoardKeyStatus::none;
  VideoFoldersOpenMenuStatus openMenuStatus;
  VideoFoldersDeleteStatus deleteStatus = VideoFoldersDeleteStatus::initial;
  VideoFoldersCopyStatusUnit copyStatus;
  free_space::StatusUnit deleteCopiedStatus;  // deleting copied files on the telescope
  DeleteCopiedPlan deleteCopiedPlan;          // what a deletion would do, before it is asked
  // Each folder's count and newest video, by name, as far as listed (after the folders).
  QHash<QString, FolderCover<VideoItem>> folderCovers;
  bool operator==(const VideoFoldersState&) const = default;
};
