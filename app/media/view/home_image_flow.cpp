/*
 * Sets up the pictures tab as a navigator with a home page and a detail page. The flow registers
 * both routes first and then pushes "/image", so the home page exists as soon as the tab does.
 * That page creates the bloc before anything else, because the header bar and the album browser
 * share it.
 */
#include "media/view/home_image_flow.h"

#include "media/bloc/home_image_bloc.h"
#include "media/model/image_detail_arguments.h"
#include "media/view/all_albums_page.h"
#include "media/view/image_detail_page.h"
#include "shell/navigator.h"

HomeImagePage::HomeImagePage(Navigator* navigator, ScopeLinkClient& files, QWidget* parent)
    : MediaHomeFrame(parent), _bloc(new HomeImageBloc(this)) {
  setObjectName(QStringLiteral("HomeImagePage"));
  followBloc(
      _bloc, [] { return HomeImageBackTapStatusChanged{HomeImageBackTapStatus::tap}; },
      [] { return HomeImageRefreshTapStatusChanged{HomeImageRefreshTapStatus::tap}; },
      [](const HomeImageState& s) { return s.isBackBtnVisible; });
  _albums = new AllAlbumsPage(files, _bloc, navigator, this);
  setBrowser(_albums, _albums->view());
}

HomeImageFlow::HomeImageFlow(ScopeLinkClient& files, QWidget* parent) : MediaTabPage(parent) {
  setObjectName(QStringLiteral("HomeImageFlow"));
  _navigator = new Navigator(this);
  _navigator->setObjectName(QStringLiteral("PicturesNavigator"));
  setContent(_navigator);
  Navigator* nav = _navigator;
  ScopeLinkClient* client = &files;
  _navigator->addRoute(QStringLiteral("/image"),
                       [nav, client](const QVariant&) { return new HomeImagePage(nav, *client); });
  // A QVariant holding another type gives default-constructed arguments here, not an error.
  _navigator->addRoute(
      QStringLiteral("/image/detail"), [nav, client](const QVariant& arguments) -> QWidget* {
        return new ImageDetailPage(nav, arguments.value<ImageDetailArguments>(), *client);
      });
  // The unchecked cast relies on the "/image" factory above returning a HomeImagePage.
  _home = static_cast<HomeImagePage*>(_navigator->push(QStringLiteral("/image")));
}
