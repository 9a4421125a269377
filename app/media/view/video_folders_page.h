#pragma once

#include "media/bloc/video_folders_bloc.h"
#include "media/bloc/video_home_bloc.h"
#include "media/view/media_browser_view.h"

#include <QPointer>
#include <QWidget>

class RowThumbnails;
class VideoFoldersBloc;
class VideoHomeBloc;
class ScopeLinkClient;

// The video browser of the videos tab: the folder grid, or the videos of the open folder as a
// list. Mouse and keys become VideoFoldersBloc events; its states become the grid, the list,
// menus, dialogs and messages. A plain click on a selected video keeps the selection.
class VideoFoldersView : public MediaBrowserView {
  Q_OBJECT
 public:
  VideoFoldersView(VideoFoldersBloc* bloc, VideoHomeBloc* videoHomeBloc, QString rootUrl = {},
                   QWidget* parent = nullptr);

  VideoFoldersBloc* bloc() const { return _bloc; }
  MediaItemView* folderGrid() const { return grid(); }
  MediaItemView* videoList() const { return list(); }
  bool isVideoPaneShown() const { return isOpenLayerShown(); }
  // The videos' poster frames in the list.
  RowThumbnails* posters() const { return _posters; }

 Q_SIGNALS:
  // A video to play (double click, or Enter on the selection): its file address and name.
  void playRequested(const QUrl& url, const QString& name);

 protected:
  void tapped(Pane pane, int row) override;
  void doubleTapped(Pane pane, int row) override;
  void rightPressed(Pane pane, int row, QPoint globalPosition) override;
  void emptyTapped(Pane pane) override;
  void keysChanged(bool ctrl, bool shift, bool onlyIfChanged) override;
  void selectAllPressed() override;
  void backPulsed() override;
  void refreshPulsed() override;
  void allDataDeleted() override;
  void cancelCopyPressed() override;
  bool deletingCopied() const override;
  void cancelDeleteCopiedPressed() override;
  void openPressed() override;
  void deletePressed() override;
  void arrowSelect(Pane pane, int row) override;
  int currentRow(Pane pane) const override;

 private:
  void play(const VideoItem& video);
  QUrl fileUrl(const VideoItem& video) const;
  void showPosters(const QList<VideoItem>& videos);
  // Asks which videos of the open folder are copied to this PC, then draws the badges.
  void askCopied();

  void onState();
  void showMenu(const VideoFoldersOpenMenuStatus& status);

  QPointer<VideoFoldersBloc> _bloc;
  QPointer<VideoHomeBloc> _videoHomeBloc;
  VideoFoldersState _last;
  QString _rootUrl;
  RowThumbnails* _posters;
  RowThumbnails* _covers;  // the folder tiles' newest posters
};

// Creates the video browser's state machine over the file-service client, asks for the folders
// at once, and shows VideoFoldersView.
class VideoFoldersPage : public QWidget {
  Q_OBJECT
 public:
  VideoFoldersPage(ScopeLinkClient& files, VideoHomeBloc* videoHomeBloc, QWidget* parent = nullptr);

  VideoFoldersBloc* bloc() const { return _bloc; }
  VideoFoldersView* view() const { return _view; }

 private:
  VideoFoldersBloc* _bloc;
  VideoFoldersView* _view;
};
