#pragma once

#include "media_browser/view/media_home_frame.h"

#include <QWidget>

class FileRepository;
class HomeBloc;
class VideoFoldersPage;
class VideoHomeBloc;
class VideoRepository;

// The videos home: the bar (Back or the logo, refresh) above the video browser. Creates
// VideoHomeBloc once and keeps the bar in step with it.
class VideoHomeView : public MediaHomeFrame {
  Q_OBJECT
 public:
  VideoHomeView(VideoHomeBloc* bloc, FileRepository& files, VideoRepository& videos,
                HomeBloc* homeBloc, QWidget* parent = nullptr);

  VideoFoldersPage* folders() const { return _folders; }

 private:
  VideoFoldersPage* _folders;
};

// The videos tab's page. Built from the home page it is placed in when it first gets there, or
// at once from the given repositories.
class VideoHomePage : public MediaTabPage {
  Q_OBJECT
 public:
  explicit VideoHomePage(QWidget* parent = nullptr);
  VideoHomePage(FileRepository& files, VideoRepository& videos, HomeBloc* homeBloc,
                QWidget* parent = nullptr);

  VideoHomeBloc* bloc() const { return _bloc; }
  VideoHomeView* view() const { return _view; }

 protected:
  void buildIn(HomePage& home) override;

 private:
  void build(FileRepository& files, VideoRepository& videos, HomeBloc* homeBloc);

  VideoHomeBloc* _bloc = nullptr;
  VideoHomeView* _view = nullptr;
};
