#include "media/view/video_home_page.h"

#include "media/bloc/video_home_bloc.h"
#include "media/view/video_folders_page.h"

VideoHomeView::VideoHomeView(VideoHomeBloc* bloc, ScopeLinkClient& files, QWidget* parent)
    : MediaHomeFrame(parent) {
  setObjectName(QStringLiteral("VideoHomeView"));
  followBloc(
      bloc, [] { return VideoHomeBackTapStatusChanged{}; },
      [] { return VideoHomeRefreshTapStatusChanged{}; },
      [](const VideoHomeState& s) { return s.isBackVisible; });
  _folders = new VideoFoldersPage(files, bloc, this);
  setBrowser(_folders, _folders->view());
}

VideoHomePage::VideoHomePage(ScopeLinkClient& files, QWidget* parent)
    : MediaTabPage(parent), _bloc(new VideoHomeBloc(this)) {
  setObjectName(QStringLiteral("VideoHomePage"));
  _view = new VideoHomeView(_bloc, files, this);
  setContent(_view);
}
