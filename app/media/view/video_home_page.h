#pragma once

#include "media/view/media_home_frame.h"

#include <QWidget>

class Navigator;
class ScopeLinkClient;
class VideoFoldersPage;
class VideoHomeBloc;

// The videos home: the bar (Back or the logo, refresh) above the video browser. Keeps the bar in
// step with VideoHomeBloc.
class VideoHomeView : public MediaHomeFrame {
  Q_OBJECT
 public:
  VideoHomeView(VideoHomeBloc* bloc, ScopeLinkClient& files, QWidget* parent = nullptr);

  VideoFoldersPage* folders() const { return _folders; }

 private:
  VideoFoldersPage* _folders;
};

// The videos tab's page: creates VideoHomeBloc; a navigator of its own with "/video" (the
// VideoHomeView) and "/video/player" (VideoPlayerPage, opened by double click or Enter on a
// video). `files` must outlive the tab;
class VideoHomePage : public MediaTabPage {
  Q_OBJECT
 public:
  VideoHomePage(ScopeLinkClient& files, QWidget* parent = nullptr);

  VideoHomeBloc* bloc() const { return _bloc; }
  VideoHomeView* view() const { return _view; }
  Navigator* navigator() const { return _navigator; }

 private:
  VideoHomeBloc* _bloc = nullptr;
  Navigator* _navigator = nullptr;
  VideoHomeView* _view = nullptr;
};
