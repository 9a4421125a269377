#pragma once

#include "home/bloc/home_bloc.h"
#include "util/event_bus.h"
#include "video_folders/bloc/video_folders_bloc.h"
#include "video_home/bloc/video_home_bloc.h"

#include <QPointer>
#include <QWidget>

class CopyProgressPresenter;
class FileRepository;
class HomeBloc;
class LoadingVeil;
class MediaItemView;
class QLabel;
class QStackedWidget;
class VideoFoldersBloc;
class VideoHomeBloc;
class VideoRepository;

// The video browser of the videos tab: the folder grid, or the videos of the open folder as a
// list. Mouse and keys become VideoFoldersBloc events; its states become the grid, the list,
// menus, dialogs and messages.
class VideoFoldersView : public QWidget {
  Q_OBJECT
 public:
  VideoFoldersView(VideoFoldersBloc* bloc, VideoHomeBloc* videoHomeBloc, HomeBloc* homeBloc,
                   QWidget* parent = nullptr);
  ~VideoFoldersView() override;

  VideoFoldersBloc* bloc() const { return _bloc; }
  MediaItemView* folderGrid() const { return _grid; }
  MediaItemView* videoList() const { return _list; }
  LoadingVeil* gridCover() const { return _gridCover; }
  LoadingVeil* listCover() const { return _listCover; }
  bool isVideoPaneShown() const;
  CopyProgressPresenter* copyProgress() const { return _copy; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void onState();
  void onVideoHomeState();
  void onHomeTab();
  void handleKey(QKeyEvent* event, bool press);
  void syncModifiers(Qt::KeyboardModifiers modifiers);
  void showMenu(const VideoFoldersOpenMenuStatus& status);
  void onCopyStatus(const VideoFoldersCopyStatusUnit& c);

  QPointer<VideoFoldersBloc> _bloc;
  QPointer<VideoHomeBloc> _videoHomeBloc;
  QPointer<HomeBloc> _homeBloc;
  VideoFoldersState _last;
  bool _lastBackTap = false;
  bool _lastRefreshTap = false;
  bool _isCtrlDown = false;
  bool _isShiftDown = false;

  QStackedWidget* _panes;
  MediaItemView* _grid;
  LoadingVeil* _gridCover;
  QWidget* _videoPane;
  QLabel* _folderTitle;
  MediaItemView* _list;
  LoadingVeil* _listCover;
  CopyProgressPresenter* _copy;
  EventSubscription _allDataDeleted;
};

// Creates the video browser's state machine over the home page's repositories, asks for the
// folders at once, and shows VideoFoldersView.
class VideoFoldersPage : public QWidget {
  Q_OBJECT
 public:
  VideoFoldersPage(FileRepository& files, VideoRepository& videos, VideoHomeBloc* videoHomeBloc,
                   HomeBloc* homeBloc, QWidget* parent = nullptr);

  VideoFoldersBloc* bloc() const { return _bloc; }
  VideoFoldersView* view() const { return _view; }

 private:
  VideoFoldersBloc* _bloc;
  VideoFoldersView* _view;
};
