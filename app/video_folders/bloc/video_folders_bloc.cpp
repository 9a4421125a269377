/*
 * Runs the video folder gallery: it lists folders, opens one to list its videos, and selects,
 * deletes and copies. Events enter through onEvent, which either changes the state at once or
 * starts a coroutine that sets a loading status, waits for a repository and stores the result or
 * the failure. Copying reports through callbacks instead, which come back as events. Folders and
 * the videos of the open folder have separate lists and selections, and the open status decides
 * which of them select-all and clear-all act on.
 */
#include "video_folders/bloc/video_folders_bloc.h"

#include "repository/business_error.h"
#include "repository/file_repository.h"
#include "repository/video_repository.h"
#include "util/common_util.h"
#include "util/overloaded.h"
#include "util/selection_rule.h"

#include <QPointer>

namespace {
// Translates the board's key status into the one nextSelection understands; `none` leaves the
// switch and gets the plain-click value.
SelectionKey keyOf(VideoFoldersBoardKeyStatus k) {
  switch (k) {
    case VideoFoldersBoardKeyStatus::ctrlDown:
      return SelectionKey::ctrlDown;
    case VideoFoldersBoardKeyStatus::shiftDown:
      return SelectionKey::shiftDown;
    case VideoFoldersBoardKeyStatus::none:
      break;
  }
  return SelectionKey::none;
}

struct CopyCallbacks {
  ScopeLinkClient::DoneCallback onDone;
  ScopeLinkClient::ErrorCallback onError;
  ScopeLinkClient::ProgressCallback onProgress;
};

// Each callback adds a copy status to the machine while it lives.
CopyCallbacks copyCallbacks(VideoFoldersBloc* bloc) {
  // The copy may outlast the machine. The pointer then turns null and later reports are dropped.
  QPointer<VideoFoldersBloc> self(bloc);
  auto post = [self](VideoFoldersCopyStatusUnit unit) {
    // The report goes in as an event, so onEvent stays the place where it reaches the state.
    if (self) self->add(VideoFoldersCopyStatusChanged{std::move(unit)});
  };
  return CopyCallbacks{
      .onDone =
          [post](const QString& message) {
            post({VideoFoldersFileType::video, VideoFoldersCopyStatus::success, 0, 0, QString(),
                  message});
          },
      .onError =
          [post](const QString& message) {
            post({VideoFoldersFileType::video, VideoFoldersCopyStatus::failure, 0, 0, QString(),
                  message});
          },
      .onProgress =
          [post](const QString& fileName, qint64 done, qint64 total) {
            // Only progress reports carry counts and a file name. The two final ones carry zeros,
            // an empty name and the message instead.
            post({VideoFoldersFileType::video, VideoFoldersCopyStatus::copying, done, total,
                  fileName, std::nullopt});
          },
  };
}

QStringList namesOf(const QList<VideoFolderItem>& folders) {
  QStringList names;
  for (const auto& f : folders) names << f.name;
  return names;
}

QStringList urlsOf(const QList<VideoItem>& videos) {
  QStringList names;
  for (const auto& v : videos) names << v.url;
  return names;
}
}  // namespace

VideoFoldersBloc::VideoFoldersBloc(FileRepository& fileRepository, VideoRepository& videoRepository,
                                   QObject* parent)
    : Bloc(QStringLiteral("VideoFoldersBloc"), VideoFoldersState{}, parent),
      _files(fileRepository),
      _videos(videoRepository) {}

// The coroutines started here are not awaited: a QCoro task runs at once up to its first
// suspension and carries on after its Task object is dropped. Other events can therefore be
// handled while a request is still pending.
void VideoFoldersBloc::onEvent(const VideoFoldersEvent& event) {
  std::visit(Overloaded{
                 [this](const VideoFoldersSubscriptionRequested&) { _loadFolders(); },
                 [this](const VideoFoldersOpenStatusChanged& e) {
                   update([&](VideoFoldersState& s) {
                     s.videoFolderOpenStatus = e.openStatus;
                     // Closing a folder empties its videos and their selection, so the next folder
                     // opened does not begin with them.
                     if (!e.openStatus.isOpened) {
                       s.loadVideosInFolderStatus.videos.clear();
                       s.loadVideosInFolderStatus.checkedVideos.clear();
                     }
                   });
                   if (e.openStatus.isOpened && e.openStatus.folder)
                     _loadVideos(*e.openStatus.folder);
                 },
                 [this](const VideoFoldersCheckedChanged& e) {
                   update([&](VideoFoldersState& s) {
                     // The click event carries no modifier; the last key status stored in the
                     // state decides. With folders A, B, C, D and only B selected, a click on D
                     // under Shift selects B, C and D, under Ctrl B and D, and without a key only
                     // D.
                     s.checkedVideoFolders =
                         nextSelection(s.videoFolders, s.checkedVideoFolders, e.folder,
                                       keyOf(s.keyStatus), PlainClickOnSelected::keepSelection);
                   });
                 },
                 [this](const VideoFoldersKeyStatusChanged& e) {
                   update([&](VideoFoldersState& s) { s.keyStatus = e.keyStatus; });
                 },
                 [this](const VideoFoldersCheckAll&) {
                   update([](VideoFoldersState& s) {
                     // With a folder open, its videos are selected and the folder selection stays
                     // as it was. The assigned QList shares its data with the source list, which
                     // lets selectedFlags recognise a full selection without comparing items.
                     if (s.videoFolderOpenStatus.isOpened)
                       s.loadVideosInFolderStatus.checkedVideos = s.loadVideosInFolderStatus.videos;
                     else
                       s.checkedVideoFolders = s.videoFolders;
                   });
                 },
                 [this](const VideoFoldersClearAll&) {
                   update([](VideoFoldersState& s) {
                     if (s.videoFolderOpenStatus.isOpened)
                       s.loadVideosInFolderStatus.checkedVideos.clear();
                     else
                       s.checkedVideoFolders.clear();
                   });
                 },
                 [this](const VideoFoldersVideosCheckedChanged& e) {
                   update([&](VideoFoldersState& s) {
                     auto& unit = s.loadVideosInFolderStatus;
                     unit.checkedVideos =
                         nextSelection(unit.videos, unit.checkedVideos, e.video, keyOf(s.keyStatus),
                                       PlainClickOnSelected::keepSelection);
                   });
                 },
                 [this](const VideoFoldersMenuStatusChanged& e) {
                   update([&](VideoFoldersState& s) { s.openMenuStatus = e.menuStatus; });
                 },
                 [this](const VideoFoldersDeleteSubmitted& e) { _deleteFolders(e.folders); },
                 [this](const VideoFoldersDeleteVideosSubmitted& e) {
                   // A copy, because the updates below change the state it comes from.
                   const auto folder = state().videoFolderOpenStatus.folder;
                   if (!folder) {
                     // Nothing can be deleted without a folder. Passing through loading makes the
                     // failure a change of status even when the previous delete failed too.
                     update([](VideoFoldersState& s) {
                       s.deleteStatus = VideoFoldersDeleteStatus::loading;
                     });
                     update([](VideoFoldersState& s) {
                       s.deleteStatus = VideoFoldersDeleteStatus::failure;
                       s.failureReason = QString();
                     });
                     return;
                   }
                   _deleteVideos(*folder, e.videos);
                 },
                 [this](const VideoFoldersVideosCopySubmitted& e) { _copyVideos(e); },
                 [this](const VideoFoldersCancelCopy&) { _files.cancelCopy(); },
                 [this](const VideoFoldersCopyStatusChanged& e) {
                   update([&](VideoFoldersState& s) { s.copyStatus = e.copyStatus; });
                 },
             },
             event);
}

QCoro::Task<> VideoFoldersBloc::_loadFolders() {
  // The machine may be destroyed while the coroutine waits, so the guard must be checked after
  // each co_await and before `this` is used again.
  QPointer<VideoFoldersBloc> guard(this);
  update([](VideoFoldersState& s) { s.status = VideoFoldersStatus::loading; });
  try {
    auto request = _videos.getAllVideoFolders();
    QList<VideoFolderItem> folders = co_await request;
    if (!guard) co_return;
    update([&](VideoFoldersState& s) {
      s.status = VideoFoldersStatus::success;
      s.videoFolders = folders;
      // The selection holds copies of items from the old list, which the new one may lack.
      s.checkedVideoFolders.clear();
    });
  } catch (...) {
    // The conversion uses no member, so it can run before the guard check. The folders and the
    // selection from before stay in the state on failure.
    const QString reason = convertHttpError(std::current_exception());
    if (!guard) co_return;
    update([&](VideoFoldersState& s) {
      s.status = VideoFoldersStatus::failure;
      s.failureReason = reason;
    });
  }
}

// `folder` is taken by value so that it lives in the coroutine's frame: the event it comes from
// may be gone when the coroutine resumes.
QCoro::Task<> VideoFoldersBloc::_loadVideos(VideoFolderItem folder) {
  QPointer<VideoFoldersBloc> guard(this);
  update([](VideoFoldersState& s) {
    s.loadVideosInFolderStatus.status = VideoFoldersStatus::loading;
  });
  try {
    auto request = _videos.getVideosInFolder(folder.name);
    QList<VideoItem> videos = co_await request;
    if (!guard) co_return;
    update([&](VideoFoldersState& s) {
      s.loadVideosInFolderStatus.status = VideoFoldersStatus::success;
      s.loadVideosInFolderStatus.videos = videos;
      s.loadVideosInFolderStatus.checkedVideos.clear();
    });
  } catch (...) {
    const QString reason = convertHttpError(std::current_exception());
    if (!guard) co_return;
    // The failure stays within the open folder's own status and error; the folder list's `status`
    // and `failureReason` are untouched.
    update([&](VideoFoldersState& s) {
      s.loadVideosInFolderStatus.status = VideoFoldersStatus::failure;
      s.loadVideosInFolderStatus.error = reason;
    });
  }
}

// Takes its list by value for the same reason as _loadVideos.
QCoro::Task<> VideoFoldersBloc::_deleteFolders(QList<VideoFolderItem> folders) {
  QPointer<VideoFoldersBloc> guard(this);
  update([](VideoFoldersState& s) { s.deleteStatus = VideoFoldersDeleteStatus::loading; });
  try {
    auto request = _files.deleteVideoFolders(namesOf(folders));
    QList<VideoFolderItem> left = co_await request;
    if (!guard) co_return;
    update([&](VideoFoldersState& s) {
      s.deleteStatus = VideoFoldersDeleteStatus::success;
      // The request returns the folders that remain, so no second listing is needed.
      s.videoFolders = left;
      s.checkedVideoFolders.clear();
    });
  } catch (...) {
    const QString reason = convertHttpError(std::current_exception());
    if (!guard) co_return;
    // The lists and the selection are kept, so the same delete can be submitted again.
    // `failureReason` is shared with the folder listing and the video delete.
    update([&](VideoFoldersState& s) {
      s.deleteStatus = VideoFoldersDeleteStatus::failure;
      s.failureReason = reason;
    });
  }
}

QCoro::Task<> VideoFoldersBloc::_deleteVideos(VideoFolderItem folder, QList<VideoItem> videos) {
  QPointer<VideoFoldersBloc> guard(this);
  update([](VideoFoldersState& s) { s.deleteStatus = VideoFoldersDeleteStatus::loading; });
  try {
    // Videos are named by their urls, folders by their names.
    auto request = _files.deleteVideos(folder, urlsOf(videos));
    QList<VideoItem> left = co_await request;
    if (!guard) co_return;
    update([&](VideoFoldersState& s) {
      s.deleteStatus = VideoFoldersDeleteStatus::success;
      // Only the open folder's videos are replaced; the folder list is not loaded again.
      s.loadVideosInFolderStatus.videos = left;
      s.loadVideosInFolderStatus.checkedVideos.clear();
    });
  } catch (...) {
    const QString reason = convertHttpError(std::current_exception());
    if (!guard) co_return;
    update([&](VideoFoldersState& s) {
      s.deleteStatus = VideoFoldersDeleteStatus::failure;
      s.failureReason = reason;
    });
  }
}

void VideoFoldersBloc::_copyVideos(const VideoFoldersVideosCopySubmitted& e) {
  // Replaces the whole status, so counts and message of an earlier copy vanish. It must come
  // before copyFilesTo, or it could overwrite a status that the new copy has already reported.
  update([](VideoFoldersState& s) {
    s.copyStatus = {
        VideoFoldersFileType::video, VideoFoldersCopyStatus::start, 0, 0, QString(), std::nullopt};
  });
  // The sum is handed to the copy as its total: videos of 1000 and 500 give 1500, an empty list 0.
  qint64 total = 0;
  for (const auto& v : e.videos) total += v.size;
  CopyCallbacks cb = copyCallbacks(this);
  // Not awaited: the download reports only through the callbacks.
  [[maybe_unused]] auto copy = _files.copyFilesTo(
      e.folderPath, std::move(cb.onDone), std::move(cb.onError), std::move(cb.onProgress),
      urlsOf(e.videos), total, FileKind::video, std::nullopt, e.folder);
}
