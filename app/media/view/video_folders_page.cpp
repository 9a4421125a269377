/*
 * Shows video folders in a grid and the videos of the opened folder in a list above it, both
 * driven by one VideoFoldersBloc. Taps, keys and menu choices become events of that bloc, and its
 * state changes come back through onState(), which keeps the state in _last and updates the panes
 * by comparing it with the one before. Row numbers from taps are looked up in _last, the lists on
 * screen. A second bloc, the home's, brings the Back and refresh taps and is told when a folder
 * opens or closes.
 */
#include "media/view/video_folders_page.h"

#include "media/bloc/browser_bloc_support.h"
#include "media/bloc/video_folders_bloc.h"
#include "media/bloc/video_home_bloc.h"
#include "media/model/copied_files.h"
#include "media/model/poster_frame.h"
#include "media/view/row_thumbnails.h"
#include "repository/scopelink_client.h"
#include "util/media_texts.h"
#include "widget/snack_bar.h"

#include <QKeyEvent>
#include <QVBoxLayout>

using media_browser::keyStatusOf;

VideoFoldersPage::VideoFoldersPage(ScopeLinkClient& files, VideoHomeBloc* videoHomeBloc,
                                   QWidget* parent)
    : QWidget(parent), _bloc(new VideoFoldersBloc(files, this)) {
  setObjectName(QStringLiteral("VideoFoldersPage"));
  // Sent before the view exists. Nothing is missed, because the view's constructor ends with
  // onState(), which reads whatever state the bloc has by then.
  _bloc->add(VideoFoldersSubscriptionRequested{});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _view = new VideoFoldersView(_bloc, videoHomeBloc, files.rootURL(), this);
  layout->addWidget(_view);
  setFocusProxy(_view);
}

// Posters of videos and covers of folders are separate RowThumbnails, one per pane, but made by
// the same kind of job, since a cover is the poster of a video in the folder.
VideoFoldersView::VideoFoldersView(VideoFoldersBloc* bloc, VideoHomeBloc* videoHomeBloc,
                                   QString rootUrl, QWidget* parent)
    : MediaBrowserView(
          Looks{
              .viewName = QStringLiteral("VideoFoldersView"),
              .accessibleName = QStringLiteral("Video folders"),
              .gridLayerName = QStringLiteral("FolderPane"),
              .gridName = QStringLiteral("FolderGrid"),
              .openLayerName = QStringLiteral("VideoPane"),
              .titleName = QStringLiteral("FolderTitle"),
              .listName = QStringLiteral("VideoList"),
              .listAccessibleName = QStringLiteral("Videos"),
              .fileIcon = QStringLiteral("icon_video"),
              .dimmed = true,
              .listRightMargin = 10,
          },
          parent),
      _bloc(bloc),
      _videoHomeBloc(videoHomeBloc),
      _rootUrl(std::move(rootUrl)),
      _posters(new RowThumbnails(videoList(), VideoPosterThumbnailJob::factory(), this)),
      _covers(new RowThumbnails(folderGrid(), VideoPosterThumbnailJob::factory(), this)) {
  // Either bloc may be null. Without _bloc the handlers return early and the panes stay empty;
  // without the home bloc there are no pulses and no Back updates.
  if (_bloc) connect(_bloc, &BlocBase::stateChanged, this, &VideoFoldersView::onState);
  if (_videoHomeBloc)
    connect(_videoHomeBloc, &BlocBase::stateChanged, this, [this] {
      const VideoHomeState& h = _videoHomeBloc->state();
      takePulses(h.backTapStatus == VideoHomeBackTapStatus::tap,
                 h.refreshTapStatus == VideoHomeRefreshTapStatus::tap);
    });
  // The connection reports later changes only, so the state the bloc already has is drawn here,
  // compared with a default _last.
  onState();
}

// A row with no item in the shown list is ignored.
void VideoFoldersView::tapped(Pane pane, int row) {
  if (!_bloc) return;
  if (pane == Pane::grid) {
    if (const VideoFolderItem* folder = itemAt(_last.videoFolders, row))
      _bloc->add(VideoFoldersCheckedChanged{*folder});
  } else if (const VideoItem* video = itemAt(_last.loadVideosInFolderStatus.videos, row)) {
    _bloc->add(VideoFoldersVideosCheckedChanged{*video});
  }
}

void VideoFoldersView::doubleTapped(Pane pane, int row) {
  if (!_bloc) return;
  if (pane == Pane::list) {
    // Selects the video first, then looks the row up again, because a state change set off by the
    // selection replaces _last and the items in it.
    tapped(pane, row);
    if (const VideoItem* video = itemAt(_last.loadVideosInFolderStatus.videos, row)) play(*video);
  } else if (const VideoFolderItem* folder = itemAt(_last.videoFolders, row)) {
    // Copied, since `folder` points into _last, which onState() may replace after the first event
    // while the second still needs the item.
    const VideoFolderItem opened = *folder;
    _bloc->add(VideoFoldersCheckedChanged{opened});
    _bloc->add(VideoFoldersOpenStatusChanged{{true, opened}});
  }
}

// Asks the bloc for a menu on the item under the pointer. The item is passed as a copy, as the
// pointer leads into _last.
void VideoFoldersView::rightPressed(Pane pane, int row, QPoint at) {
  if (!_bloc) return;
  bool same = false;
  if (pane == Pane::grid) {
    const VideoFolderItem* folder = itemAt(_last.videoFolders, row);
    if (!folder) return;
    same = requestMenu<VideoFoldersCheckedChanged, VideoFoldersMenuStatusChanged>(
        *_bloc, _bloc->state().checkedVideoFolders, VideoFolderItem(*folder), at);
  } else {
    const VideoItem* video = itemAt(_last.loadVideosInFolderStatus.videos, row);
    if (!video) return;
    same = requestMenu<VideoFoldersVideosCheckedChanged, VideoFoldersMenuStatusChanged>(
        *_bloc, _bloc->state().loadVideosInFolderStatus.checkedVideos, VideoItem(*video), at);
  }
  // onState() opens a menu only when openMenuStatus differs from the previous one. A right press
  // that leaves it the same would show nothing, so the menu is opened from here.
  if (same) showMenu(_bloc->state().openMenuStatus);
}

void VideoFoldersView::emptyTapped(Pane) {
  // Clears the videos' selection while a folder is open, the folders' otherwise.
  if (_bloc) _bloc->add(VideoFoldersClearAll{});
}

void VideoFoldersView::keysChanged(bool ctrl, bool shift, bool onlyIfChanged) {
  if (!_bloc) return;
  // With onlyIfChanged set, a status equal to the bloc's sends no event; otherwise it is sent even
  // when equal.
  const auto status = keyStatusOf<VideoFoldersBoardKeyStatus>(ctrl, shift);
  if (!onlyIfChanged || status != _bloc->state().keyStatus)
    _bloc->add(VideoFoldersKeyStatusChanged{status});
}

void VideoFoldersView::selectAllPressed() {
  if (_bloc) _bloc->add(VideoFoldersCheckAll{});
}

void VideoFoldersView::backPulsed() {
  if (_bloc) _bloc->add(VideoFoldersOpenStatusChanged{{false, std::nullopt}});
}

void VideoFoldersView::refreshPulsed() {
  if (!_bloc) return;
  // Refresh acts on the layer in front: the folder list when no folder is open, else the open
  // folder's videos. The status is copied because it is sent back to the bloc it came from.
  const auto open = _bloc->state().videoFolderOpenStatus;
  if (!open.isOpened)
    _bloc->add(VideoFoldersSubscriptionRequested{});
  else
    _bloc->add(VideoFoldersOpenStatusChanged{open});  // opening again reloads the videos
}

// Leaves the open folder before asking for the folders again, so the view returns to the grid.
void VideoFoldersView::allDataDeleted() {
  if (!_bloc) return;
  _bloc->add(VideoFoldersOpenStatusChanged{{false, std::nullopt}});
  _bloc->add(VideoFoldersSubscriptionRequested{});
}

// The layer in front decides: the grid opens the folder selected last, the list plays a video.
// With nothing selected, nothing happens.
void VideoFoldersView::openPressed() {
  if (!_bloc) return;
  const VideoFoldersState& s = _bloc->state();
  if (!isOpenLayerShown()) {
    if (!s.checkedVideoFolders.isEmpty())
      _bloc->add(VideoFoldersOpenStatusChanged{{true, s.checkedVideoFolders.last()}});
  } else if (!s.loadVideosInFolderStatus.checkedVideos.isEmpty()) {
    play(s.loadVideosInFolderStatus.checkedVideos.last());  // the one selected last
  }
}

void VideoFoldersView::deletePressed() {
  if (!_bloc) return;
  // The dialog's answer may come after the bloc is gone, so the callbacks hold a guarded pointer
  // and check it.
  QPointer<VideoFoldersBloc> bloc(_bloc);
  if (!isOpenLayerShown()) {
    // Copied before the question is asked: what gets deleted is the selection whose count the
    // dialog was given, even if the bloc's selection changes meanwhile.
    const QList<VideoFolderItem> selected = _bloc->state().checkedVideoFolders;
    if (selected.isEmpty()) return;
    confirmMediaDelete(this, selected.size(), [bloc, selected] {
      if (bloc) bloc->add(VideoFoldersDeleteSubmitted{selected});
    });
    return;
  }
  const QList<VideoItem> selected = _bloc->state().loadVideosInFolderStatus.checkedVideos;
  if (selected.isEmpty()) return;
  confirmMediaDelete(this, selected.size(), [bloc, selected] {
    if (bloc) bloc->add(VideoFoldersDeleteVideosSubmitted{selected});
  });
}

void VideoFoldersView::arrowSelect(Pane pane, int row) {
  if (!_bloc) return;
  const VideoFoldersState& s = _bloc->state();
  if (pane == Pane::grid) {
    const VideoFolderItem* folder = itemAt(s.videoFolders, row);
    if (!folder) return;
    // Copied because `folder` points into the bloc's own state, which the events below change.
    const VideoFolderItem target = *folder;
    // A plain click on a selected item keeps the whole selection here: clear it first.
    if (s.checkedVideoFolders.contains(target)) _bloc->add(VideoFoldersClearAll{});
    withPlainKeys([&] { _bloc->add(VideoFoldersCheckedChanged{target}); });
    return;
  }
  const VideoItem* video = itemAt(s.loadVideosInFolderStatus.videos, row);
  if (!video) return;
  const VideoItem target = *video;
  if (s.loadVideosInFolderStatus.checkedVideos.contains(target)) _bloc->add(VideoFoldersClearAll{});
  withPlainKeys([&] { _bloc->add(VideoFoldersVideosCheckedChanged{target}); });
}

// The row of the item selected last, or -1 when nothing is selected or that item is no longer in
// the list. With videos a, b, c and the selection c, a, the row is 0.
int VideoFoldersView::currentRow(Pane pane) const {
  if (pane == Pane::grid)
    return _last.checkedVideoFolders.isEmpty()
               ? -1
               : int(_last.videoFolders.indexOf(_last.checkedVideoFolders.last()));
  const auto& unit = _last.loadVideosInFolderStatus;
  return unit.checkedVideos.isEmpty() ? -1 : int(unit.videos.indexOf(unit.checkedVideos.last()));
}

// Empty when no folder is set or there is no root URL. play() then does nothing and showPosters()
// asks for no thumbnail. The folder comes from _last, so _last must be current before this is
// called.
QUrl VideoFoldersView::fileUrl(const VideoItem& video) const {
  const auto& folder = _last.videoFolderOpenStatus.folder;
  if (!folder || _rootUrl.isEmpty()) return {};
  return ScopeLinkClient::videoFileUrl(_rootUrl, folder->name, video.url);
}

void VideoFoldersView::play(const VideoItem& video) {
  const QUrl url = fileUrl(video);
  if (!url.isEmpty()) Q_EMIT playRequested(url, video.url);
}

void VideoFoldersView::showPosters(const QList<VideoItem>& videos) {
  QPointer<VideoFoldersView> self(this);
  // The function keeps its own copy of the videos, so its rows match the count passed with it even
  // after _last has moved on. It may be called later, when a row scrolls into view, hence the
  // guarded `self`.
  _posters->setSource(
      int(videos.size()), [self, videos](int row) -> std::optional<thumbnail::ThumbnailRequest> {
        if (!self) return std::nullopt;
        const VideoItem& video = videos.at(row);
        const QUrl url = self->fileUrl(video);
        if (url.isEmpty()) return std::nullopt;
        // Size and time are part of the key beside the URL, so a file replaced under the same name
        // asks for a new thumbnail.
        return thumbnail::ThumbnailRequest{{url.toString(QUrl::FullyEncoded), video.size,
                                            thumbnail::listingTimeSeconds(video.mtime)},
                                           url};
      });
}

// Marks the listed videos that were copied already. onState() calls it when the list or the folder
// changes and again after a successful copy.
void VideoFoldersView::askCopied() {
  const auto& folder = _last.videoFolderOpenStatus.folder;
  if (!folder) return;
  QList<copied_files::ListedFile> files;
  for (const VideoItem& v : _last.loadVideosInFolderStatus.videos)
    files.append({v.url, v.size, v.mtime});
  QPointer<VideoFoldersView> self(this);
  const QString name = folder->name;
  const QList<VideoItem> videos = _last.loadVideosInFolderStatus.videos;
  copied_files::askCopied(this, TransferSourceKind::videoFolder, name, files,
                          [self, videos](const QSet<QString>& copied) {
                            // Badges are set by row number, so an answer for a list that is no
                            // longer shown is dropped: its rows would mark the wrong videos.
                            if (!self || self->_last.loadVideosInFolderStatus.videos != videos)
                              return;
                            MediaItemsModel* rows = self->videoList()->items();
                            // Rows not in the answer are set to 0, so a badge from an earlier
                            // answer does not stay.
                            for (int row = 0; row < videos.size() && row < rows->rowCount(); ++row)
                              rows->setBadges(row, copied.contains(videos.at(row).url)
                                                       ? MediaItemsModel::copiedBadge
                                                       : 0);
                          });
}

void VideoFoldersView::cancelCopyPressed() {
  if (_bloc) _bloc->add(VideoFoldersCancelCopy{});
}

// Holds during the deletion itself, not while its plan is being made, though onState() shows both
// as busy.
bool VideoFoldersView::deletingCopied() const {
  return _last.deleteCopiedStatus.status == free_space::Status::deleting;
}

void VideoFoldersView::cancelDeleteCopiedPressed() {
  if (_bloc) _bloc->add(VideoFoldersCancelDeleteCopiedSubmitted{});
}

void VideoFoldersView::onState() {
  if (!_bloc) return;
  // Both states are held as copies: `prev` before _last is overwritten, and `s` so that the whole
  // update works on one state even if an event sent from here changes the bloc's.
  const VideoFoldersState prev = _last;
  const VideoFoldersState s = _bloc->state();
  // Set before anything is shown, because fileUrl(), askCopied() and currentRow() read it. Set
  // later, the posters of a folder just opened would get URLs with the previous folder's name.
  _last = s;

  const auto& unit = s.loadVideosInFolderStatus;
  const auto& prevUnit = prev.loadVideosInFolderStatus;
  // Covers can arrive after the folders, so either change goes through showCovers(). Otherwise the
  // folders are the same and the plain update handles a changed selection.
  if (s.videoFolders != prev.videoFolders || s.folderCovers != prev.folderCovers) {
    // The function below captures the root by value and not the view, so it does not depend on the
    // view's lifetime.
    const QString root = _rootUrl;
    showCovers(folderGrid(), _covers, s.videoFolders, s.checkedVideoFolders, prev.videoFolders,
               s.folderCovers, prev.folderCovers, true,
               [root](const VideoFolderItem& folder, const VideoItem& video) {
                 return root.isEmpty()
                            ? QUrl()
                            : ScopeLinkClient::videoFileUrl(root, folder.name, video.url);
               });
  } else {
    showItems(folderGrid(), s.videoFolders, s.checkedVideoFolders, prev.videoFolders,
              prev.checkedVideoFolders, folderRow<VideoFolderItem>);
  }
  showItems(videoList(), unit.videos, unit.checkedVideos, prevUnit.videos, prevUnit.checkedVideos,
            [](const VideoItem& v) { return fileRow(v, media_texts::videoTypeText); });
  // The folder is compared too, because two folders can list equal videos while their file URLs
  // differ by folder name.
  if (unit.videos != prevUnit.videos ||
      s.videoFolderOpenStatus.folder != prev.videoFolderOpenStatus.folder) {
    showPosters(unit.videos);
    askCopied();
  }
  const bool opened = s.videoFolderOpenStatus.isOpened;
  showOpenLayer(opened,
                s.videoFolderOpenStatus.folder ? s.videoFolderOpenStatus.folder->name : QString());
  // Planning counts as deleting here, so the panes are already busy before the plan is shown.
  const bool deleting = s.deleteStatus == VideoFoldersDeleteStatus::loading ||
                        s.deleteCopiedStatus.status == free_space::Status::deleting ||
                        s.deleteCopiedPlan.status == DeleteCopiedPlan::Status::planning;
  // The first flag is for the folders and the second for the videos. Loading marks its own pane,
  // deleting marks both.
  showBusy(s.status == VideoFoldersStatus::loading || deleting,
           unit.status == VideoFoldersStatus::loading || deleting);

  // The home bloc hears of it only when a folder opens or closes, not at every state change.
  if (opened != prev.videoFolderOpenStatus.isOpened && _videoHomeBloc)
    _videoHomeBloc->add(VideoHomeBackVisibilityChanged{opened});
  if (s.openMenuStatus != prev.openMenuStatus && s.openMenuStatus.isOpened)
    showMenu(s.openMenuStatus);
  // The files just copied need their badges, and the video list itself has not changed, so the
  // check above would not ask.
  if (s.copyStatus != prev.copyStatus && s.copyStatus.status == VideoFoldersCopyStatus::success)
    askCopied();
  if (s.copyStatus != prev.copyStatus)
    showCopyStatus(s.copyStatus, s.copyStatus.fileType == VideoFoldersFileType::video
                                     ? QStringLiteral("In preparation, please wait...")
                                     : QStringLiteral("Compressing, please wait..."));
  showDeleteCopiedStatus(s.deleteCopiedStatus, prev.deleteCopiedStatus);
  // The submitted event carries an empty folder list and the directory; the folders were given
  // earlier, with the plan request from the menu.
  showDeleteCopiedPlan(s.deleteCopiedPlan, prev.deleteCopiedPlan,
                       [bloc = QPointer<VideoFoldersBloc>(_bloc)](const QString& dir) {
                         if (bloc) bloc->add(VideoFoldersDeleteCopiedSubmitted{{}, dir});
                       });
  // Only the change to failure shows a message, so later states that still hold the failure, such
  // as a new selection, do not repeat it.
  if (s.status != prev.status && s.status == VideoFoldersStatus::failure) {
    SnackBar::hideCurrent(this);
    SnackBar::show(this, s.failureReason.value_or(
                             QStringLiteral("Load video folders failure, try it again later!")));
  }
  // The same rule for the videos: a failure that follows another failure directly, with no other
  // status between, shows no second message.
  if (unit != prevUnit && unit.status == VideoFoldersStatus::failure &&
      prevUnit.status != VideoFoldersStatus::failure) {
    SnackBar::hideCurrent(this);
    SnackBar::show(this,
                   unit.error.value_or(QStringLiteral("Load videos failure, try it again later!")));
  }
}

void VideoFoldersView::showMenu(const VideoFoldersOpenMenuStatus& status) {
  if (!status.target || !_bloc) return;
  // Without a stored position the menu opens at the mouse pointer.
  const QPoint at = status.position.value_or(QCursor::pos());
  QPointer<VideoFoldersBloc> bloc(_bloc);
  // The target's type picks the menu: a folder gets open, delete and delete copied, a video gets
  // copy and delete.
  if (const auto* folder = std::get_if<VideoFolderItem>(&*status.target)) {
    // Delete and delete copied act on the whole selection as it was when the menu opened, while
    // open acts on the one folder that was pressed.
    const QList<VideoFolderItem> selected = _bloc->state().checkedVideoFolders;
    MediaBrowserView::showMenu(
        at, {
                openEntry([bloc, folder = *folder] {
                  if (bloc) bloc->add(VideoFoldersOpenStatusChanged{{true, folder}});
                }),
                deleteEntry(selected.size(),
                            [bloc, selected] {
                              if (bloc) bloc->add(VideoFoldersDeleteSubmitted{selected});
                            }),
                deleteCopiedEntry([bloc, selected](const QString& path) {
                  if (bloc) bloc->add(VideoFoldersDeleteCopiedPlanRequested{selected, path});
                }),
            });
    return;
  }
  const QList<VideoItem> selected = _bloc->state().loadVideosInFolderStatus.checkedVideos;
  // Held with the selection, so the copy names the folder that was open when the menu appeared,
  // even if another is opened before the choice. With no folder, choosing copy sends nothing.
  const std::optional<VideoFolderItem> open = _bloc->state().videoFolderOpenStatus.folder;
  MediaBrowserView::showMenu(
      at, {
              copyEntry(selected.size(), selected.size() == 1 ? selected.first().url : QString(),
                        [bloc, open, selected](const QString& path) {
                          if (bloc && open)
                            bloc->add(VideoFoldersVideosCopySubmitted{*open, selected, path});
                        }),
              deleteEntry(selected.size(),
                          [bloc, selected] {
                            if (bloc) bloc->add(VideoFoldersDeleteVideosSubmitted{selected});
                          }),
          });
}
