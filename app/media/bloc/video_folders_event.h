/*
 * Carries the video browser's input as small structs joined in one variant, which
 * VideoFoldersBloc::onEvent visits by type. Most come from user actions, while the copy status is
 * sent back by a running copy.
 */
#pragma once

#include "media/bloc/video_folders_state.h"

#include <variant>

// Serves for the first load and for a refresh alike; a successful listing clears the folder
// checks.
struct VideoFoldersSubscriptionRequested {};
struct VideoFoldersOpenStatusChanged {
  VideoFolderOpenStatus openStatus;
};
struct VideoFoldersCheckedChanged {
  VideoFolderItem folder;
};
// The state lasts until the next such event, so releasing a key has to be sent as none.
struct VideoFoldersKeyStatusChanged {
  VideoFoldersBoardKeyStatus keyStatus = VideoFoldersBoardKeyStatus::none;
};
struct VideoFoldersCheckAll {};
struct VideoFoldersClearAll {};
// Holds the clicked video, not the resulting selection.
struct VideoFoldersVideosCheckedChanged {
  VideoItem video;
};
struct VideoFoldersMenuStatusChanged {
  VideoFoldersOpenMenuStatus menuStatus;
};
struct VideoFoldersDeleteSubmitted {
  QList<VideoFolderItem> folders;
};
// Names no folder: the one open when the event is handled is used.
struct VideoFoldersDeleteVideosSubmitted {
  QList<VideoItem> videos;
};
struct VideoFoldersVideosCopySubmitted {
  VideoFolderItem folder;
  QList<VideoItem> videos;
  QString folderPath;
};
struct VideoFoldersCancelCopy {};
// Replaces the whole copy status, so each report must be complete in itself.
struct VideoFoldersCopyStatusChanged {
  VideoFoldersCopyStatusUnit copyStatus;
};

// Deletes on the telescope the files of these folders whose copies below `folderPath` are recorded
// and still whole.
// Stops a deletion of copied files before its next delete.
struct VideoFoldersCancelDeleteCopiedSubmitted {};
struct VideoFoldersDeleteCopiedSubmitted {
  QList<VideoFolderItem> folders;
  QString folderPath;
};
using VideoFoldersEvent =
    std::variant<VideoFoldersSubscriptionRequested, VideoFoldersOpenStatusChanged,
                 VideoFoldersCheckedChanged, VideoFoldersKeyStatusChanged, VideoFoldersCheckAll,
                 VideoFoldersClearAll, VideoFoldersVideosCheckedChanged,
                 VideoFoldersMenuStatusChanged, VideoFoldersDeleteSubmitted,
                 VideoFoldersDeleteVideosSubmitted, VideoFoldersVideosCopySubmitted,
                 VideoFoldersCancelCopy, VideoFoldersCopyStatusChanged,
                 VideoFoldersDeleteCopiedSubmitted, VideoFoldersCancelDeleteCopiedSubmitted>;
