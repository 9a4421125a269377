/*
 * Assembles the videos tab: one VideoHomeBloc, a navigator with its own routes, and the frame that
 * holds the folder browser as the first page. A play request travels from the browser's view to
 * the tab page, which packs address and name into a QVariant and pushes the player route; the
 * route's builder unpacks them again.
 */
#include "media/view/video_home_page.h"

#include "media/bloc/video_home_bloc.h"
#include "media/view/video_folders_page.h"
#include "media/view/video_player_page.h"
#include "shell/navigator.h"

VideoHomeView::VideoHomeView(VideoHomeBloc* bloc, ScopeLinkClient& files, QWidget* parent)
    : MediaHomeFrame(parent) {
  setObjectName(QStringLiteral("VideoHomeView"));
  followBloc(
      bloc, [] { return VideoHomeBackTapStatusChanged{}; },
      [] { return VideoHomeRefreshTapStatusChanged{}; },
      [](const VideoHomeState& s) { return s.isBackVisible; });
  // The browser gets the same bloc as the bar above it, so both work on one state.
  _folders = new VideoFoldersPage(files, bloc, this);
  setBrowser(_folders, _folders->view());
}

VideoHomePage::VideoHomePage(ScopeLinkClient& files, QWidget* parent)
    : MediaTabPage(parent), _bloc(new VideoHomeBloc(this)) {
  setObjectName(QStringLiteral("VideoHomePage"));
  _navigator = new Navigator(this);
  _navigator->setObjectName(QStringLiteral("VideosNavigator"));
  setContent(_navigator);
  _view = new VideoHomeView(_bloc, files, _navigator);
  _navigator->pushPage(QStringLiteral("/video"), _view);
  // The lambdas below capture this local pointer, not the page.
  Navigator* nav = _navigator;
  _navigator->addRoute(QStringLiteral("/video/player"), [nav](const QVariant& arguments) {
    return new VideoPlayerPage(nav, arguments.value<VideoPlayerArguments>());
  });
  connect(_view->folders()->view(), &VideoFoldersView::playRequested, this,
          [nav](const QUrl& url, const QString& name) {
            nav->push(QStringLiteral("/video/player"),
                      QVariant::fromValue(VideoPlayerArguments{url, name}));
          });
}
