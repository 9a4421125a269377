/*
 * Assembles the videos tab: a page owns the VideoHomeBloc and a view that joins the top bar to the
 * folder browser. Both sides share that bloc, so Back and refresh taps travel through its state to
 * the browser, and the browser's back visibility returns the same way.
 */
#include "video_home/view/video_home_page.h"

#include "home/view/home_page.h"
#include "video_folders/view/video_folders_page.h"
#include "video_home/bloc/video_home_bloc.h"

#include <QVBoxLayout>

VideoHomeView::VideoHomeView(VideoHomeBloc* bloc, FileRepository& files, VideoRepository& videos,
                             HomeBloc* homeBloc, QWidget* parent)
    : MediaHomeFrame(parent) {
  setObjectName(QStringLiteral("VideoHomeView"));
  followBloc(
      bloc, [] { return VideoHomeBackTapStatusChanged{}; },
      [] { return VideoHomeRefreshTapStatusChanged{}; },
      [](const VideoHomeState& s) { return s.isBackVisible; });
  _folders = new VideoFoldersPage(files, videos, bloc, homeBloc, this);
  setBrowser(_folders, _folders->view());
}

VideoHomePage::VideoHomePage(QWidget* parent) : MediaTabPage(parent) {
  setObjectName(QStringLiteral("VideoHomePage"));
}

VideoHomePage::VideoHomePage(FileRepository& files, VideoRepository& videos, HomeBloc* homeBloc,
                             QWidget* parent)
    : VideoHomePage(parent) {
  build(files, videos, homeBloc);
}

// homeBlocAbove starts from this page, so the page must already sit inside the home page when this
// runs.
void VideoHomePage::buildIn(HomePage& home) {
  build(home.fileRepository(), home.videoRepository(), homeBlocAbove(this));
}

// The bloc comes first because the view takes it in its constructor; both are children of this
// page.
void VideoHomePage::build(FileRepository& files, VideoRepository& videos, HomeBloc* homeBloc) {
  _bloc = new VideoHomeBloc(this);
  _view = new VideoHomeView(_bloc, files, videos, homeBloc, this);
  setContent(_view);
}
