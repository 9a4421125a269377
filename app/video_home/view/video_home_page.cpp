#include "video_home/view/video_home_page.h"

#include "home/view/home_page.h"
#include "home_image/view/home_image_flow.h"
#include "video_folders/view/video_folders_page.h"
#include "video_home/bloc/video_home_bloc.h"
#include "widget/icons.h"
#include "widget/media_home_bar.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

VideoHomeView::VideoHomeView(VideoHomeBloc* bloc, FileRepository& files, VideoRepository& videos,
                             HomeBloc* homeBloc, QWidget* parent)
    : QWidget(parent), _bloc(bloc) {
  setObjectName(QStringLiteral("VideoHomeView"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _bar = new MediaHomeBar(this);
  column->addWidget(_bar);
  connect(_bar, &MediaHomeBar::backTapped, this,
          [this] { _bloc->add(VideoHomeBackTapStatusChanged{}); });
  connect(_bar, &MediaHomeBar::refreshTapped, this,
          [this] { _bloc->add(VideoHomeRefreshTapStatusChanged{}); });
  connect(_bloc, &BlocBase::stateChanged, this,
          [this] { _bar->setBackVisible(_bloc->state().isBackVisible); });
  _folders = new VideoFoldersPage(files, videos, _bloc, homeBloc, this);
  column->addWidget(_folders, 1);
  setFocusProxy(_folders->view());
}

void VideoHomeView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  const QPixmap bg = icons::pixmap(QStringLiteral("background"), size(), {}, devicePixelRatioF());
  if (!bg.isNull()) {
    const QSizeF s =
        bg.deviceIndependentSize().scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    p.drawPixmap(QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s), bg,
                 QRectF(QPointF(0, 0), bg.size()));
  }
}

VideoHomePage::VideoHomePage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("VideoHomePage"));
  new QVBoxLayout(this);
  layout()->setContentsMargins(0, 0, 0, 0);
}

VideoHomePage::VideoHomePage(FileRepository& files, VideoRepository& videos, HomeBloc* homeBloc,
                             QWidget* parent)
    : VideoHomePage(parent) {
  build(files, videos, homeBloc);
}

bool VideoHomePage::event(QEvent* event) {
  if (!_view && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show ||
                 event->type() == QEvent::Polish)) {
    if (HomePage* home = HomePage::of(this))
      build(home->fileRepository(), home->videoRepository(), homeBlocAbove(this));
  }
  return QWidget::event(event);
}

void VideoHomePage::build(FileRepository& files, VideoRepository& videos, HomeBloc* homeBloc) {
  _bloc = new VideoHomeBloc(this);
  _view = new VideoHomeView(_bloc, files, videos, homeBloc, this);
  layout()->addWidget(_view);
  setFocusProxy(_view);
}
