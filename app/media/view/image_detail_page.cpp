/*
 * Shows one picture of an album at a time, fitted or zoomed, with a header for paging and zoom, a
 * menu and keys. Input does not change the display directly: buttons, slider, wheel, pinch, swipes
 * and keys become ImageDetailBloc events, and onState draws what differs between the new state and
 * the last one drawn. The bloc therefore holds the index and the scale, while ZoomImageView keeps
 * just its own pan and swipe. Pictures load asynchronously, so answers are matched against the
 * address wanted now. The album comes from AllAlbumsBloc, which may disappear before the page
 * does.
 */
#include "media/view/image_detail_page.h"

#include "media/bloc/all_albums_bloc.h"
#include "media/bloc/image_detail_bloc.h"
#include "media/model/zoom_grid.h"
#include "repository/scopelink_client.h"
#include "shell/navigator.h"
#include "thumbnail/stretch_image.h"
#include "util/log.h"
#include "util/media_texts.h"
#include "util/timings.h"
#include "widget/accent_label.h"
#include "widget/context_menu_helper.h"
#include "widget/image_cache.h"
#include "widget/loading_veil.h"
#include "widget/media_actions.h"
#include "widget/overlay_host.h"
#include "widget/pointer_down_event_x.h"
#include "widget/snack_bar.h"
#include "widget/tap_icon.h"
#include "widget/theme.h"
#include "widget/unified_back_button.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {
// `meaning` serves as tooltip, accessible name and object name alike, so rewording what the user
// reads also changes the name the widget is found by. With Qt::TabFocus a mouse click leaves the
// focus where it is, and the page goes on receiving the arrow keys.
TapIcon* headerIcon(const QString& name, const QString& meaning, QWidget* parent) {
  auto* icon = new TapIcon(name, QSize(22, 22), QSize(30, 30), parent);
  icon->setObjectName(meaning);
  icon->setAccessibleName(meaning);
  icon->setToolTip(meaning);
  icon->setFocusPolicy(Qt::TabFocus);
  return icon;
}
}  // namespace

// ---------------------------------------------------------------------------------------------

ZoomImageView::ZoomImageView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("DetailImage"));
  setAccessibleName(QStringLiteral("Picture"));
}

// A null image with `failed` false draws nothing, which is the blank state while a picture loads;
// `failed` true draws the message instead. Scale and pan are left as they are.
void ZoomImageView::setImage(const QImage& image, bool failed) {
  _image = image;
  _failed = failed;
  update();
}

// Called from onState once the bloc has accepted a scale; the gestures here merely ask through
// scaleRequested. At 1.0 or below the pan is dropped, so a fitted picture is centred again.
void ZoomImageView::setScale(double scale) {
  if (scale == _scale) return;
  _scale = scale;
  if (_scale <= 1.0) _pan = {};
  // A zoom during a swipe turns the drag into panning.
  _swipeFrom.reset();
  // _dragFrom still holds the press position at this point, because a swipe does not move it.
  // After 40 px of swipe the offset falls to 0, and the next mouse move adds those 40 px and its
  // own distance to _pan, so the picture stays with the pointer.
  _swipeOffset = 0;
  update();
}

void ZoomImageView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Tested before the null image, because a failed load also arrives as a null image and would
  // otherwise leave the area blank.
  if (_failed) {
    QFont f = font();
    f.setPixelSize(18);
    p.setFont(f);
    p.setPen(QColor(0x55, 0x55, 0x55));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Load image failure!"));
    return;
  }
  if (_image.isNull()) return;
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // The scale is relative to the fitted size, not to the picture's own pixels. A 3000 x 2000
  // picture in a 1200 x 600 area is fitted to 900 x 600, and at scale 2.0 is drawn 1800 x 1200. A
  // picture smaller than the area is enlarged to fit in the same way.
  const QSizeF fitted = QSizeF(_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio) * _scale;
  const QPointF centre = QRectF(rect()).center() + _pan + QPointF(_swipeOffset, 0);
  p.drawImage(QRectF(centre.x() - fitted.width() / 2, centre.y() - fitted.height() / 2,
                     fitted.width(), fitted.height()),
              _image);
}

void ZoomImageView::wheelEvent(QWheelEvent* event) {
  // Qt reports 120 for one notch of an ordinary wheel; finer devices send fractions of it. One
  // notch at scale 2.0 asks for 2.2, and two notches for 2.42, as the factor is 1.1 to the power
  // of the steps. A purely horizontal scroll has y = 0 and asks for nothing.
  const double steps = event->angleDelta().y() / 120.0;
  if (steps == 0) return;
  const double next =
      std::clamp(_scale * std::pow(1.1, steps), zoom_grid::kMinScale, zoom_grid::kMaxScale);
  Q_EMIT scaleRequested(next);
  event->accept();
}

bool ZoomImageView::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    const auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      // value() is the change of scale since the last event of the pinch (0.1 = 10 % larger).
      const double next =
          std::clamp(_scale * (1.0 + gesture->value()), zoom_grid::kMinScale, zoom_grid::kMaxScale);
      // At either end of the range the clamp returns the scale already set, so pinching on sends
      // no further requests.
      if (next != _scale) Q_EMIT scaleRequested(next);
      event->accept();
      return true;
    }
  }
  // Everything else must reach QWidget::event, which hands paint, mouse and wheel events to the
  // handlers of this class.
  return QWidget::event(event);
}

void ZoomImageView::mousePressEvent(QMouseEvent* event) {
  if (isRightMouseClick(*event)) {
    Q_EMIT rightPressed(event->globalPosition().toPoint());
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  _dragFrom = event->position();
  // Whether a drag pages or pans is settled at the press: a fitted picture starts a swipe, a
  // zoomed one leaves _swipeFrom empty and moves by _dragFrom.
  if (_scale <= 1.0) _swipeFrom = event->position();
}

void ZoomImageView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  if (_swipeFrom) {
    _swipeOffset = event->position().x() - _swipeFrom->x();
    update();
    return;
  }
  if (_scale <= 1.0) return;
  _pan += event->position() - _dragFrom;
  // Moving the reference point along makes each step add just the distance since the previous
  // event; keeping the press position would count the earlier distance again.
  _dragFrom = event->position();
  update();
}

void ZoomImageView::mouseReleaseEvent(QMouseEvent* event) {
  // An empty _swipeFrom means that the drag was a pan, or that a zoom ended the swipe, so the
  // release turns no page.
  if (event->button() != Qt::LeftButton || !_swipeFrom) return;
  const QPointF moved = event->position() - *_swipeFrom;
  _swipeFrom.reset();
  _swipeOffset = 0;
  update();
  // The drag must be long enough and more sideways than vertical. Dragging left gives a negative x
  // and emits 1, the next picture; dragging right emits -1. The offset is already back at 0, so a
  // short drag simply lets the picture return to the centre.
  if (std::abs(moved.x()) >= kSwipeDistance && std::abs(moved.x()) > std::abs(moved.y()))
    Q_EMIT swiped(moved.x() < 0 ? 1 : -1);
}

void ZoomImageView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) Q_EMIT doubleClicked();
}

// ---------------------------------------------------------------------------------------------

ImageDetailPage::ImageDetailPage(Navigator* navigator, const ImageDetailArguments& arguments,
                                 ScopeLinkClient& files, QWidget* parent)
    : QWidget(parent), _bloc(new ImageDetailBloc(arguments.images, arguments.index, files, this)) {
  // The bloc is created in the initialiser list, before the view that listens to it, and as a
  // child of the page it is destroyed with it.
  setObjectName(QStringLiteral("ImageDetailPage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _view = new ImageDetailView(_bloc, arguments.allAlbumsBloc, navigator, files.rootURL(), this);
  layout->addWidget(_view);
  // Focus given to the page goes on to the view, where the keys are handled.
  setFocusProxy(_view);
}

// ---------------------------------------------------------------------------------------------

ImageDetailView::ImageDetailView(ImageDetailBloc* bloc, QPointer<AllAlbumsBloc> albums,
                                 Navigator* navigator, QString rootUrl, QWidget* parent)
    : QWidget(parent),
      _bloc(bloc),
      _albums(std::move(albums)),
      _navigator(navigator),
      _rootUrl(std::move(rootUrl)) {
  setObjectName(QStringLiteral("ImageDetailView"));
  setAutoFillBackground(true);
  QPalette page = palette();
  page.setColor(QPalette::Window, theme::kBackground);
  setPalette(page);
  setAccessibleName(QStringLiteral("Picture detail"));
  setFocusPolicy(Qt::StrongFocus);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("DetailHeader"));
  header->setFixedHeight(50);
  header->setAutoFillBackground(true);
  QPalette hp = header->palette();
  hp.setColor(QPalette::Window, QColor(0, 0, 0, 110));
  header->setPalette(hp);
  // Three columns: the left group, the pager in the middle of the page, and an empty column as
  // wide as the left one (equal stretches), so the pager stays centred.
  auto* grid = new QGridLayout(header);
  grid->setContentsMargins(15, 0, 15, 0);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(2, 1);
  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  auto* pager = new QHBoxLayout;
  pager->setSpacing(6);
  _back = new UnifiedBackButton(
      QStringLiteral("Back"),
      [this] {
        if (_navigator) _navigator->pop();
      },
      header);
  _back->setObjectName(QStringLiteral("BackButton"));
  _back->setAccessibleName(QStringLiteral("Back"));
  _back->setFocusPolicy(Qt::TabFocus);
  row->addWidget(_back);
  row->addSpacing(10);
  _zoomOut = headerIcon(QStringLiteral("icon_image_size_minus_normal"), QStringLiteral("Zoom out"),
                        header);
  row->addWidget(_zoomOut);
  _slider = new QSlider(Qt::Horizontal, header);
  _slider->setObjectName(QStringLiteral("ZoomSlider"));
  _slider->setAccessibleName(QStringLiteral("Zoom"));
  // The slider counts hundredths above the fitted scale: 0 is 1.0, 250 is 3.5 and 400 is 5.0. The
  // valueChanged handler and onState convert in opposite directions and must be changed together
  // with this range.
  _slider->setRange(0, 400);
  _slider->setFixedWidth(100);
  // A focused QSlider uses the arrow keys itself, so a click on it must not take the focus from
  // the page, where they turn pages and zoom.
  _slider->setFocusPolicy(Qt::TabFocus);
  row->addWidget(_slider);
  _zoomIn =
      headerIcon(QStringLiteral("icon_image_size_plus_normal"), QStringLiteral("Zoom in"), header);
  row->addWidget(_zoomIn);
  _scale = accentLabel(QString(), 13, false, header);
  _scale->setObjectName(QStringLiteral("ScaleText"));
  _scale->setMinimumWidth(40);
  row->addWidget(_scale);
  row->addSpacing(10);
  _unstretched = new QCheckBox(QStringLiteral("Unstretched"), header);
  _unstretched->setObjectName(QStringLiteral("UnstretchedToggle"));
  _unstretched->setAccessibleName(QStringLiteral("Show unstretched"));
  _unstretched->setToolTip(
      QStringLiteral("Show the picture as stored, without the automatic stretch"));
  _unstretched->setFocusPolicy(Qt::TabFocus);
  // The box in the accent, as the page's other controls, so it shows on the dark header.
  _unstretched->setStyleSheet(
      QStringLiteral("QCheckBox { color: #E3CBAF; spacing: 6px; }"
                     "QCheckBox::indicator { width: 12px; height: 12px; border: 1px solid #E3CBAF; "
                     "border-radius: 2px; background: transparent; }"
                     "QCheckBox::indicator:checked { background: #E3CBAF; }"));
  row->addWidget(_unstretched);
  row->addStretch(1);
  grid->addLayout(row, 0, 0);
  _prev = headerIcon(QStringLiteral("icon_image_pre_normal"), QStringLiteral("Previous picture"),
                     header);
  pager->addWidget(_prev);
  _counter = accentLabel(QString(), 16, false, header);
  _counter->setObjectName(QStringLiteral("PageCounter"));
  pager->addWidget(_counter);
  _next =
      headerIcon(QStringLiteral("icon_image_next_normal"), QStringLiteral("Next picture"), header);
  pager->addWidget(_next);
  grid->addLayout(pager, 0, 1);
  column->addWidget(header);

  _name = accentLabel(QString(), 18, true, this);
  _name->setObjectName(QStringLiteral("PictureName"));
  _name->setAlignment(Qt::AlignCenter);
  _name->setFixedHeight(50);
  column->addWidget(_name);
  _image = new ZoomImageView(this);
  column->addWidget(_image, 1);

  _copy = new CopyProgressPresenter(this, [this] {
    if (_bloc) _bloc->add(ImageDetailCancelCopySubmitted{});
  });

  connect(_unstretched, &QCheckBox::toggled, this, [this] {
    _loadingUrl = QUrl();  // the same picture, the other way
    loadShown();
    // Toggled from the keyboard, the box has the focus; the page takes it back so that the arrow
    // keys work at once.
    setFocus();
  });
  connect(_prev, &QAbstractButton::clicked, this, &ImageDetailView::previous);
  connect(_next, &QAbstractButton::clicked, this, &ImageDetailView::next);
  connect(_zoomIn, &QAbstractButton::clicked, this, &ImageDetailView::zoomIn);
  connect(_zoomOut, &QAbstractButton::clicked, this, &ImageDetailView::zoomOut);
  connect(_slider, &QSlider::valueChanged, this, [this](int value) {
    if (_bloc) _bloc->add(ImageDetailScaleChanged{value / 100.0 + 1.0});
  });
  connect(_image, &ZoomImageView::scaleRequested, this, [this](double s) {
    if (_bloc) _bloc->add(ImageDetailScaleChanged{s});
  });
  connect(_image, &ZoomImageView::doubleClicked, this, &ImageDetailView::zoomIn);
  connect(_image, &ZoomImageView::swiped, this,
          [this](int step) { step > 0 ? next() : previous(); });
  connect(_image, &ZoomImageView::rightPressed, this, &ImageDetailView::showMenu);
  if (_bloc) connect(_bloc, &BlocBase::stateChanged, this, &ImageDetailView::onState);
  _last.currentIndex = -1;  // draws everything the first time
  _last.imageScale = -1;
  // The signal reports later changes only, so the state the bloc already has is drawn by a direct
  // call.
  onState();
  setFocus();
}

// Empty once the album browser's bloc is gone. Deleting and copying then do nothing, since their
// events need the album.
std::optional<AlbumItem> ImageDetailView::openAlbum() const {
  if (!_albums) return std::nullopt;
  return _albums->state().albumOpenStatus.album;
}

// The index is checked against the list because the list can shrink or become empty after a
// deletion; callers treat an empty result as nothing to act on.
std::optional<ImageItem> ImageDetailView::shownImage() const {
  if (!_bloc) return std::nullopt;
  const auto& s = _bloc->state();
  if (s.currentIndex < 0 || s.currentIndex >= s.images.size()) return std::nullopt;
  return s.images.at(s.currentIndex);
}

QString ImageDetailView::scaleText() const {
  return _scale->text();
}
QString ImageDetailView::counterText() const {
  return _counter->text();
}
QString ImageDetailView::nameText() const {
  return _name->text();
}

void ImageDetailView::previous() {
  if (!_bloc) return;
  const auto& s = _bloc->state();
  if (s.currentIndex > 0 && s.currentIndex < s.images.size())
    _bloc->add(ImageDetailIndexChanged{s.currentIndex - 1});
  setFocus();
}

void ImageDetailView::next() {
  if (!_bloc) return;
  const auto& s = _bloc->state();
  // size() is signed, so with an empty list the test is 0 < -1 and nothing is sent. With three
  // pictures, index 2 is the last and stays.
  if (s.currentIndex < s.images.size() - 1) _bloc->add(ImageDetailIndexChanged{s.currentIndex + 1});
  setFocus();
}

// Steps from the bloc's scale, which a wheel or pinch may have left between two steps; zoom_grid
// chooses the next value. The button, the Up key and a double click all come here.
void ImageDetailView::zoomIn() {
  if (_bloc) _bloc->add(ImageDetailScaleChanged{zoom_grid::zoomIn(_bloc->state().imageScale)});
}

void ImageDetailView::zoomOut() {
  if (_bloc) _bloc->add(ImageDetailScaleChanged{zoom_grid::zoomOut(_bloc->state().imageScale)});
}

void ImageDetailView::askDelete() {
  const auto image = shownImage();
  if (!image) return;
  QPointer<ImageDetailView> self(this);
  // A copy taken when the question is asked: the confirmation deletes this picture even if another
  // one is shown by then. The page and its album are looked up again on confirmation, as either
  // may be gone.
  const ImageItem picture = *image;
  confirmMediaDelete(this, 1, [self, picture] {
    if (!self || !self->_bloc) return;
    if (const auto album = self->openAlbum())
      self->_bloc->add(ImageDetailDeleteSubmitted{*album, picture});
  });
}

void ImageDetailView::showMenu(QPoint at) {
  const auto image = shownImage();
  if (!image) return;
  QPointer<ImageDetailView> self(this);
  const ImageItem picture = *image;
  ContextMenuHelper& menu = ContextMenuHelper::instance();
  menu.hideContextMenu();
  menu.showContextMenu(
      at, {
              ContextMenuItem{
                  media_texts::copyLabel(1, media_texts::shortName(picture.url)),
                  [self, picture] {
                    // The menu is hidden before `self` is tested, so it closes even when the page
                    // no longer exists.
                    ContextMenuHelper::instance().hideContextMenu();
                    if (!self) return;
                    FolderPicker::openFilePicker(
                        self, QStringLiteral("Choose directory"),
                        [self, picture](const QString& path) {
                          // Tested again because the page may have been closed while the folder
                          // was being chosen.
                          if (!self || !self->_bloc) return;
                          if (const auto album = self->openAlbum())
                            self->_bloc->add(ImageDetailCopySubmitted{*album, picture, path});
                        },
                        [](const QString& message) {
                          qCDebug(lcUi) << "_openFilePicker, error: " << message;
                        },
                        FolderPicker::Purpose{QStringLiteral("pictures.copy"),
                                              last_folders::Kind::pictures});
                  }},
              ContextMenuItem{QStringLiteral("Delete"),
                              [self] {
                                ContextMenuHelper::instance().hideContextMenu();
                                if (self) self->askDelete();
                              }},
          });
}

void ImageDetailView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Delete:
      askDelete();
      break;
    case Qt::Key_Escape:
      if (_navigator) _navigator->pop();
      break;
    case Qt::Key_Left:
      previous();
      break;
    case Qt::Key_Right:
      next();
      break;
    case Qt::Key_Up:
      zoomIn();
      break;
    case Qt::Key_Down:
      zoomOut();
      break;
    default:
      // Keys not used here are ignored, so that Qt offers them to the parent widget.
      event->ignore();
      return;
  }
  event->accept();
}

void ImageDetailView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A fitted picture is decoded at the size shown: a larger window needs a larger decode.
  if (!_loadedFull) {
    // The address is the same after a resize, so without clearing it loadShown would return early
    // and keep the smaller decode. A picture loaded in full needs no reload.
    _loadingUrl = QUrl();
    loadShown();
  }
}

// Gives the keyboard back to the page a moment after a deletion has ended. The timer is bound to
// `this` and does not fire once the view is destroyed; the visibility test keeps a hidden page
// from taking the focus.
void ImageDetailView::refocusLater() {
  QPointer<ImageDetailView> self(this);
  QTimer::singleShot(Timings::current().focusRestoreDelay, this, [self] {
    if (self && self->isVisible()) self->setFocus();
  });
}

// Loads the shown picture in the resolution the scale calls for, unless it is already loaded or on
// its way. Clearing _loadingUrl beforehand is how callers force a new load of the same address.
void ImageDetailView::loadShown() {
  const auto image = shownImage();
  if (!image) {
    _loadingUrl = QUrl();
    _image->setImage({}, false);
    return;
  }
  const auto album = openAlbum();
  const QUrl url =
      ScopeLinkClient::imageFileUrl(_rootUrl, album ? album->name : QString(), image->url);
  // Zoomed in: the full resolution; fitted: the size of the area.
  const bool full = _bloc && _bloc->state().imageScale > 1.0;
  // Going from 1.0 to 1.5 loads the same address again in full; going back to 1.0 keeps the full
  // picture, which also serves the fitted view.
  if (url == _loadingUrl && (!full || _loadedFull)) return;
  _loadingUrl = url;
  _loadedFull = full;
  // Each side counts as at least 200, so a page not yet laid out does not ask for a tiny decode.
  // An area of 900 x 150 becomes 900 x 200, and 1800 x 400 physical pixels on a display with ratio
  // 2.
  const QSize area = _image->size().expandedTo(QSize(200, 200)) * devicePixelRatioF();
  QPointer<ImageDetailView> self(this);
  ImageCache::instance().load(
      url, ImageCache::versionOf(image->size, image->mtime), full ? QSize() : area, this,
      [self, url](const QImage& img) {
        // After quick paging, the answer for a picture already left must not replace the one now
        // wanted.
        if (!self || url != self->_loadingUrl) return;
        self->_image->setImage(img, img.isNull());
      },
      _unstretched->isChecked() ? ImageCache::Process() : &thumbnail::autoStretched);
}

void ImageDetailView::onState() {
  if (!_bloc) return;
  const ImageDetailState prev = _last;
  const ImageDetailState s = _bloc->state();
  // Stored before anything is acted on, so that a state change arriving while this one is handled
  // is compared with it and not with the older state.
  _last = s;

  if (s.currentIndex != prev.currentIndex || s.images != prev.images) {
    const auto image = shownImage();
    _name->setText(image ? image->url : QString());
    _name->setAccessibleName(_name->text());
    // The index counts from 0 and the text from 1: index 0 of 12 reads "1 / 12", and an empty list
    // reads "0 / 0".
    _counter->setText(QStringLiteral("%1 / %2")
                          .arg(s.images.isEmpty() ? 0 : s.currentIndex + 1)
                          .arg(s.images.size()));
    _counter->setAccessibleName(_counter->text());
    // Takes the previous picture away at once, so it is not seen under the new name while the next
    // one loads.
    if (image) _image->setImage({}, false);
    loadShown();
  }
  if (s.imageScale != prev.imageScale) {
    _scale->setText(QString::number(int(s.imageScale * 100)) + QLatin1Char('%'));
    _scale->setAccessibleName(_scale->text());
    // Without the blocker, setValue would send the rounded value back as a new scale: 1.2345 puts
    // the slider at 23, which would return to the bloc as 1.23.
    const QSignalBlocker block(_slider);
    _slider->setValue(int(std::lround((s.imageScale - 1.0) * 100)));
    _image->setScale(s.imageScale);
    // The first step beyond the fitted size replaces the area-sized decode with the full one. If
    // the index changed in the same state, loadShown has already done so above.
    if (s.imageScale > 1.0 && !_loadedFull) loadShown();
  }

  // Acts only when the status itself changed; otherwise turning a page after a failed deletion
  // would show its message again.
  if (s.deleteStatus != prev.deleteStatus && s.deleteStatus.status != DeleteImagesStatus::initial) {
    OverlayHost* window = OverlayHost::of(this);
    LoadingVeil* veil = window ? window->loadingVeil() : nullptr;
    switch (s.deleteStatus.status) {
      case DeleteImagesStatus::loading:
        if (veil) veil->start();
        break;
      case DeleteImagesStatus::failure:
        if (veil) veil->stop();
        SnackBar::hideCurrent(this);
        SnackBar::show(this, s.deleteStatus.error.value_or(QStringLiteral("Delete image fail")));
        refocusLater();
        break;
      case DeleteImagesStatus::success:
        if (veil) veil->stop();
        // Hands the remaining pictures to the album browser before the page may close, so that its
        // list matches what is left.
        if (_albums) _albums->add(AllAlbumsSetDeleteImageResult{s.images});
        if (s.images.isEmpty()) {
          // Nothing left to show: back to the album.
          if (_navigator) _navigator->pop();
          return;
        }
        refocusLater();
        break;
      case DeleteImagesStatus::initial:
        break;
    }
  }
  // Compared with the previous state like the deletion, so a page turn or zoom during a copy does
  // not start or finish the progress display a second time.
  if (s.copyStatus != prev.copyStatus && s.copyStatus.status != ImageDetailCopyStatus::initial) {
    const auto& c = s.copyStatus;
    switch (c.status) {
      case ImageDetailCopyStatus::start:
        _copy->start();
        break;
      case ImageDetailCopyStatus::copying: {
        const auto image = shownImage();
        _copy->copying(
            c.current > 0 && image ? QStringLiteral("Exporting ") + image->url : QString(),
            c.current, c.total);
        break;
      }
      case ImageDetailCopyStatus::failure:
        _copy->failure(c.message, QStringLiteral("Copy image failure."), true);
        break;
      case ImageDetailCopyStatus::success:
        _copy->success(c.message, c.failures, c.totals);
        break;
      case ImageDetailCopyStatus::initial:
        break;
    }
  }
}
