/*
 * Builds the pictures tab: the album browser in its frame, inside a navigator that belongs to the
 * tab. The constructor with repositories and buildIn() both end in build(), which registers the
 * routes and then pushes the first. The route callbacks keep referring to the repositories, so
 * these must outlive the navigator.
 */
#include "home_image/view/home_image_flow.h"

#include "all_albums/view/all_albums_page.h"
#include "all_images/model/image_detail_arguments.h"
#include "home/bloc/home_bloc.h"
#include "home/view/home_page.h"
#include "home_image/bloc/home_image_bloc.h"
#include "image_detail/view/image_detail_page.h"
#include "shell/navigator.h"

#include <QVBoxLayout>

HomeImagePage::HomeImagePage(Navigator* navigator, FileRepository& files, ImageRepository& images,
                             HomeBloc* homeBloc, QWidget* parent)
    : MediaHomeFrame(parent), _bloc(new HomeImageBloc(this)) {
  setObjectName(QStringLiteral("HomeImagePage"));
  // The lambdas supply this bloc's own events for the two taps and read from its state whether
  // Back is visible.
  followBloc(
      _bloc, [] { return HomeImageBackTapStatusChanged{HomeImageBackTapStatus::tap}; },
      [] { return HomeImageRefreshTapStatusChanged{HomeImageRefreshTapStatus::tap}; },
      [](const HomeImageState& s) { return s.isBackBtnVisible; });
  _albums = new AllAlbumsPage(files, images, _bloc, homeBloc, navigator, this);
  setBrowser(_albums, _albums->view());
}

HomeImageFlow::HomeImageFlow(QWidget* parent) : MediaTabPage(parent) {
  setObjectName(QStringLiteral("HomeImageFlow"));
}

// Builds at once, whereas the constructor with only a parent leaves navigator and home page null
// until buildIn() runs.
HomeImageFlow::HomeImageFlow(FileRepository& files, ImageRepository& images, HomeBloc* homeBloc,
                             QWidget* parent)
    : HomeImageFlow(parent) {
  build(files, images, homeBloc);
}

void HomeImageFlow::buildIn(HomePage& home) {
  build(home.fileRepository(), home.imageRepository(), homeBlocAbove(this));
}

// Creates a new navigator on each call, so it is meant to run once per flow.
void HomeImageFlow::build(FileRepository& files, ImageRepository& images, HomeBloc* homeBloc) {
  _navigator = new Navigator(this);
  _navigator->setObjectName(QStringLiteral("PicturesNavigator"));
  setContent(_navigator);
  Navigator* nav = _navigator;
  ImageRepository* imageRepository = &images;
  // Capturing a reference parameter by reference binds to the repository itself, so the lambda
  // stays usable after build() returns.
  _navigator->addRoute(QStringLiteral("/image"), [nav, &files, &images, homeBloc](const QVariant&) {
    return new HomeImagePage(nav, files, images, homeBloc);
  });
  _navigator->addRoute(QStringLiteral("/image/detail"),
                       [nav, imageRepository](const QVariant& arguments) -> QWidget* {
                         return new ImageDetailPage(nav, arguments.value<ImageDetailArguments>(),
                                                    *imageRepository);
                       });
  // The cast relies on the "/image" route above creating a HomeImagePage; change both together.
  _home = static_cast<HomeImagePage*>(_navigator->push(QStringLiteral("/image")));
}
