/*
 * Drives the video browser by turning events into changes of one VideoFoldersState. Listing and
 * delete requests go through awaitReported, which is given the request, a success handler and a
 * failure handler, so answers can arrive after the user has moved on. Two counters deal with that:
 * _coversRun ends outdated cover runs and _videosListing rejects outdated folder listings. Copies
 * come back as events, while the plan and deletion of copied files change the state through the
 * small editor made by _deleteCopiedEdit.
 */
#include "media/bloc/video_folders_bloc.h"

#include "media/bloc/browser_bloc_support.h"
#include "repository/scopelink_client.h"
#include "transfer/media_mirror.h"
#include "util/overloaded.h"
#include "util/selection_rule.h"

#include <QPointer>

using media_browser::awaitReported;
using media_browser::isOpen;
using media_browser::selectionKeyOf;

VideoFoldersBloc::VideoFoldersBloc(ScopeLinkClient& files, QObject* parent)
    : Bloc(QStringLiteral("VideoFoldersBloc"), VideoFoldersState{}, parent), _files(files) {}

void VideoFoldersBloc::onEvent(const VideoFoldersEvent& event) {
  std::visit(Overloaded{
                 [this](const VideoFoldersSubscriptionRequested&) { _loadFolders(); },
                 [this](const VideoFoldersOpenStatusChanged& e) {
                   ++_videosListing;  // a listing still on its way is for what was open before
                   update([&](VideoFoldersState& s) {
                     s.videoFolderOpenStatus = e.openStatus;
                     // On closing, both video lists are emptied, so no videos of the closed folder
                     // stay listed or checked.
                     if (!e.openStatus.isOpened) {
                       // The listing still on its way will be dropped: nothing is loading.
                       if (s.loadVideosInFolderStatus.status == VideoFoldersStatus::loading)
                         s.loadVideosInFolderStatus.status = VideoFoldersStatus::initial;
                       s.loadVideosInFolderStatus.videos.clear();
                       s.loadVideosInFolderStatus.checkedVideos.clear();
                     }
                   });
                   // _loadVideos takes a number of its own, so opening a folder advances the
                   // counter twice. With the counter at 4, this event makes it 5 and the new
                   // listing gets 6; an answer still holding 4 no longer matches.
                   if (e.openStatus.isOpened && e.openStatus.folder)
                     _loadVideos(*e.openStatus.folder);
                 },
                 [this](const VideoFoldersCheckedChanged& e) {
                   // The event names only the clicked folder. The new selection is worked out from
                   // the full list, the present selection and the key state stored by the last
                   // VideoFoldersKeyStatusChanged, so that event has to arrive before the click it
                   // should affect.
                   update([&](VideoFoldersState& s) {
                     s.checkedVideoFolders = nextSelection(s.videoFolders, s.checkedVideoFolders,
                                                           e.folder, selectionKeyOf(s.keyStatus),
                                                           PlainClickOnSelected::keepSelection);
                   });
                 },
                 [this](const VideoFoldersKeyStatusChanged& e) {
                   update([&](VideoFoldersState& s) { s.keyStatus = e.keyStatus; });
                 },
                 [this](const VideoFoldersCheckAll&) {
                   // Check all and clear all act on what is on view: the videos while a folder is
                   // open, otherwise the folders. The other selection is left alone.
                   update([](VideoFoldersState& s) {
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
                     unit.checkedVideos = nextSelection(unit.videos, unit.checkedVideos, e.video,
                                                        selectionKeyOf(s.keyStatus),
                                                        PlainClickOnSelected::keepSelection);
                   });
                 },
                 [this](const VideoFoldersMenuStatusChanged& e) {
                   update([&](VideoFoldersState& s) { s.openMenuStatus = e.menuStatus; });
                 },
                 [this](const VideoFoldersDeleteSubmitted& e) { _deleteFolders(e.folders); },
                 [this](const VideoFoldersDeleteVideosSubmitted& e) {
                   // The event carries videos but no folder, so the folder open at this moment is
                   // the one deleted from.
                   const auto folder = state().videoFolderOpenStatus.folder;
                   if (!folder) {
                     // With no folder open nothing is sent. The status still passes through
                     // loading before it fails, as in a real failed delete, so a second refusal in
                     // a row is a visible change and not the same failure set again.
                     update([](VideoFoldersState& s) {
                       s.deleteStatus = VideoFoldersDeleteStatus::loading;
                     });
                     _deleteFailed(QString());
                     return;
                   }
                   _deleteVideos(*folder, e.videos);
                 },
                 [this](const VideoFoldersVideosCopySubmitted& e) { _copyVideos(e); },
                 [this](const VideoFoldersDeleteCopiedSubmitted& e) { _deleteCopied(e); },
                 [this](const VideoFoldersCancelDeleteCopiedSubmitted&) {
                   // This only raises a flag shared with the running deletion. The pointer is null
                   // until the first deletion has been started.
                   if (_stopDeleteCopied) *_stopDeleteCopied = true;
                 },
                 [this](const VideoFoldersDeleteCopiedPlanRequested& e) { _planDeleteCopied(e); },
                 [this](const VideoFoldersCancelCopy&) {
                   if (_copy) _copy->cancel();
                 },
                 [this](const VideoFoldersCopyStatusChanged& e) {
                   update([&](VideoFoldersState& s) { s.copyStatus = e.copyStatus; });
                 },
             },
             event);
}

QCoro::Task<> VideoFoldersBloc::_loadFolders() {
  update([](VideoFoldersState& s) { s.status = VideoFoldersStatus::loading; });
  // This is no coroutine itself: it passes on the task of awaitReported, along with a QPointer to
  // this object and the handlers for both outcomes.
  return awaitReported(
      QPointer(this), [this] { return _files.getAllVideoFolders(); },
      [this](QList<VideoFolderItem> folders) {
        update([&](VideoFoldersState& s) {
          s.status = VideoFoldersStatus::success;
          s.videoFolders = std::move(folders);
          // The checks referred to the replaced list, so a refresh always starts with nothing
          // selected.
          s.checkedVideoFolders.clear();
        });
        // The folders are read back from the state because the local list was moved from in the
        // update above.
        _loadCovers(state().videoFolders);
      },
      [this](const QString& reason) {
        // A failed refresh keeps the folders and checks from the last good listing.
        update([&](VideoFoldersState& s) {
          s.status = VideoFoldersStatus::failure;
          s.failureReason = reason;
        });
      });
}

void VideoFoldersBloc::_loadCovers(const QList<VideoFolderItem>& folders) {
  // Each call outdates the one before. If run 1 is still listing when a refresh starts run 2, the
  // check at the end of this method turns false for run 1.
  const quint64 run = ++_coversRun;
  QPointer<VideoFoldersBloc> self(this);
  media_browser::loadCovers(
      self, folders,
      [this](const VideoFolderItem& folder) { return _files.getVideosInFolder(folder.name); },
      [this](const VideoFolderItem& folder, const FolderCover<VideoItem>& cover) {
        update([&](VideoFoldersState& s) {
          // A folder may have been deleted while its listing was under way. _deleteFolders does
          // not start a new cover run, so this test is what keeps a cover for a folder no longer
          // in the list from being added.
          if (s.videoFolders.contains(folder)) s.folderCovers.insert(folder.name, cover);
        });
      },
      [self, run] { return self && self->_coversRun == run; });
}

QCoro::Task<> VideoFoldersBloc::_loadVideos(VideoFolderItem folder) {
  update([](VideoFoldersState& s) {
    s.loadVideosInFolderStatus.status = VideoFoldersStatus::loading;
  });
  // Only the latest listing of the folder still open is taken: a late one would put another
  // folder's names into the copies and deletes of this one.
  const quint64 listing = ++_videosListing;
  // Has to be called when the answer arrives, not earlier: it compares the number taken at the
  // start with the counter of that moment, and also asks whether this folder is still the open
  // one.
  const auto current = [this, listing, folder] {
    return media_browser::takeListing(
        listing == _videosListing && isOpen(state().videoFolderOpenStatus, folder), folder.name);
  };
  return awaitReported(
      QPointer(this), [this, folder] { return _files.getVideosInFolder(folder.name); },
      [this, current, folder](QList<VideoItem> videos) {
        // An outdated answer leaves even the loading status alone, as that now belongs to a newer
        // listing or was already reset on closing.
        if (!current()) return;
        update([&](VideoFoldersState& s) {
          s.loadVideosInFolderStatus.status = VideoFoldersStatus::success;
          s.loadVideosInFolderStatus.videos = std::move(videos);
          s.loadVideosInFolderStatus.checkedVideos.clear();
          // The cover is made from the list in the state, since `videos` was moved from two lines
          // earlier. A full listing thus also refreshes the folder's entry in the grid.
          s.folderCovers.insert(folder.name, coverOf(s.loadVideosInFolderStatus.videos));
        });
      },
      [this, current](const QString& reason) {
        // Without this check, a late error from one folder would show up as the failure of
        // another.
        if (!current()) return;
        update([&](VideoFoldersState& s) {
          s.loadVideosInFolderStatus.status = VideoFoldersStatus::failure;
          s.loadVideosInFolderStatus.error = reason;
        });
      });
}

QCoro::Task<> VideoFoldersBloc::_deleteFolders(QList<VideoFolderItem> folders) {
  update([](VideoFoldersState& s) { s.deleteStatus = VideoFoldersDeleteStatus::loading; });
  return awaitReported(
      QPointer(this),
      [this, names = media_browser::namesOf(folders)] { return _files.deleteVideoFolders(names); },
      [this](QList<VideoFolderItem> left) {
        // The answer to the delete is the list of folders that are left, so it replaces the old
        // list without another request.
        update([&](VideoFoldersState& s) {
          s.deleteStatus = VideoFoldersDeleteStatus::success;
          s.videoFolders = std::move(left);
          s.checkedVideoFolders.clear();
        });
      },
      [this](const QString& reason) { _deleteFailed(reason); });
}

QCoro::Task<> VideoFoldersBloc::_deleteVideos(VideoFolderItem folder, QList<VideoItem> videos) {
  update([](VideoFoldersState& s) { s.deleteStatus = VideoFoldersDeleteStatus::loading; });
  return awaitReported(
      QPointer(this),
      [this, folder, urls = media_browser::urlsOf(videos)] {
        return _files.deleteVideos(folder, urls);
      },
      [this, folder](QList<VideoItem> left) {
        update([&](VideoFoldersState& s) {
          // Set before the check below, so the delete is reported as done even if the folder has
          // been closed meanwhile.
          s.deleteStatus = VideoFoldersDeleteStatus::success;
          // The folder's fresh listing, shown only while that folder is still the open one.
          if (!isOpen(s.videoFolderOpenStatus, folder)) return;
          s.loadVideosInFolderStatus.videos = std::move(left);
          s.loadVideosInFolderStatus.checkedVideos.clear();
        });
      },
      [this](const QString& reason) { _deleteFailed(reason); });
}

void VideoFoldersBloc::_deleteFailed(const QString& reason) {
  update([&](VideoFoldersState& s) {
    s.deleteStatus = VideoFoldersDeleteStatus::failure;
    // The folder listing writes its failures to this same field, so it holds the latest reason
    // from either.
    s.failureReason = reason;
  });
}

void VideoFoldersBloc::_copyVideos(const VideoFoldersVideosCopySubmitted& e) {
  update([](VideoFoldersState& s) {
    s.copyStatus = {VideoFoldersCopyStatus::start, 0, 0, QString(), std::nullopt,
                    VideoFoldersFileType::video};
  });
  // The files of all chosen videos go into one run, so a single cancel covers them all. Refused
  // names collect across the loop and are handed over with the items.
  QList<TransferItem> items;
  QStringList refused;
  for (const VideoItem& video : e.videos)
    items << media_mirror::videoItems(_files.rootURL(), e.folder.name, video, e.folderPath,
                                      &refused);
  // The copy reports only through VideoFoldersCopyStatusChanged events.
  _copy = media_browser::startCopy<VideoFoldersCopyStatusChanged>(
      this, VideoFoldersFileType::video, std::move(items), std::move(refused));
}

// The browser's delete-copied plan and status, changed in its own update.
auto VideoFoldersBloc::_deleteCopiedEdit() {
  // The return type is deduced, so this body must stay above the two methods that call it. The
  // returned editor gives `change` just the plan and the status, which lets the shared helpers
  // work without knowing VideoFoldersState.
  return [this](auto change) {
    update([&](VideoFoldersState& s) { change(s.deleteCopiedPlan, s.deleteCopiedStatus); });
  };
}

void VideoFoldersBloc::_planDeleteCopied(const VideoFoldersDeleteCopiedPlanRequested& e) {
  media_browser::planDeleteCopied(
      this, &_files, e.folderPath,
      {TransferSourceKind::videoFolder, media_browser::namesOf(e.folders)}, _deleteCopiedEdit());
}

void VideoFoldersBloc::_deleteCopied(const VideoFoldersDeleteCopiedSubmitted& e) {
  // Keeps the new deletion's stop flag in place of the previous one, so a cancel reaches the
  // deletion started last.
  _stopDeleteCopied = media_browser::deleteCopied(
      this, &_files, e.folderPath,
      {TransferSourceKind::videoFolder, media_browser::namesOf(e.folders)}, _deleteCopiedEdit());
}
