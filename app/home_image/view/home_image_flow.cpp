#include "home_image/view/home_image_flow.h"

#include "all_albums/view/all_albums_page.h"
#include "all_images/model/image_detail_arguments.h"
#include "home/bloc/home_bloc.h"
#include "home/view/home_bloc_provider_view.h"
#include "home/view/home_page.h"
#include "home_image/bloc/home_image_bloc.h"
#include "image_detail/view/image_detail_page.h"
#include "shell/navigator.h"
#include "widget/icons.h"
#include "widget/media_home_bar.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

HomeBloc* homeBlocAbove(const QWidget* widget) {
  // The provider is found by walking up: the home page may still be in its constructor.
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (const auto* provider = qobject_cast<const HomeBlocProviderView*>(w))
      return provider->bloc();
  return nullptr;
}

HomeImagePage::HomeImagePage(Navigator* navigator, FileRepository& files, ImageRepository& images,
                             HomeBloc* homeBloc, QWidget* parent)
    : QWidget(parent), _bloc(new HomeImageBloc(this)) {
  setObjectName(QStringLiteral("HomeImagePage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _bar = new MediaHomeBar(this);
  column->addWidget(_bar);
  connect(_bar, &MediaHomeBar::backTapped, this,
          [this] { _bloc->add(HomeImageBackTapStatusChanged{HomeImageBackTapStatus::tap}); });
  connect(_bar, &MediaHomeBar::refreshTapped, this,
          [this] { _bloc->add(HomeImageRefreshTapStatusChanged{HomeImageRefreshTapStatus::tap}); });
  connect(_bloc, &BlocBase::stateChanged, this,
          [this] { _bar->setBackVisible(_bloc->state().isBackBtnVisible); });
  _albums = new AllAlbumsPage(files, images, _bloc, homeBloc, navigator, this);
  column->addWidget(_albums, 1);
  setFocusProxy(_albums->view());
}

void HomeImagePage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPixmap bg = icons::pixmap(QStringLiteral("background"), size(), {}, devicePixelRatioF());
  p.fillRect(rect(), Qt::black);
  if (!bg.isNull()) {
    // Cover: fill the page, cropping what does not fit.
    const QSizeF s =
        bg.deviceIndependentSize().scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    p.drawPixmap(QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s), bg,
                 QRectF(QPointF(0, 0), bg.size()));
  }
}

HomeImageFlow::HomeImageFlow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("HomeImageFlow"));
  new QVBoxLayout(this);
  layout()->setContentsMargins(0, 0, 0, 0);
}

HomeImageFlow::HomeImageFlow(FileRepository& files, ImageRepository& images, HomeBloc* homeBloc,
                             QWidget* parent)
    : HomeImageFlow(parent) {
  build(files, images, homeBloc);
}

bool HomeImageFlow::event(QEvent* event) {
  if (!_navigator && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show ||
                      event->type() == QEvent::Polish)) {
    if (HomePage* home = HomePage::of(this))
      build(home->fileRepository(), home->imageRepository(), homeBlocAbove(this));
  }
  return QWidget::event(event);
}

void HomeImageFlow::build(FileRepository& files, ImageRepository& images, HomeBloc* homeBloc) {
  _navigator = new Navigator(this);
  _navigator->setObjectName(QStringLiteral("PicturesNavigator"));
  layout()->addWidget(_navigator);
  Navigator* nav = _navigator;
  ImageRepository* imageRepository = &images;
  _navigator->addRoute(QStringLiteral("/image"), [nav, &files, &images, homeBloc](const QVariant&) {
    return new HomeImagePage(nav, files, images, homeBloc);
  });
  _navigator->addRoute(QStringLiteral("/image/detail"),
                       [nav, imageRepository](const QVariant& arguments) -> QWidget* {
                         return new ImageDetailPage(nav, arguments.value<ImageDetailArguments>(),
                                                    *imageRepository);
                       });
  _home = static_cast<HomeImagePage*>(_navigator->push(QStringLiteral("/image")));
  setFocusProxy(_navigator);
}
