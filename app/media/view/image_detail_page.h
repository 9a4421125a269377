#pragma once

#include "media/bloc/image_detail_bloc.h"
#include "media/model/image_detail_arguments.h"

#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

class CopyProgressPresenter;
class ImageDetailBloc;
class ScopeLinkClient;
class Navigator;
class QCheckBox;
class QLabel;
class QSlider;
class TapIcon;
class UnifiedBackButton;

// The shown picture, fitted to the area and zoomed by the scale around its centre, or "Load
// image failure!" when it cannot be loaded. The wheel and a touchpad pinch zoom between 1.0 and
// 5.0; a double click
// and a right press are reported. A drag with the left button (or a touch pan, which arrives as
// one) pans a zoomed-in picture; on a picture that is not zoomed in it is a swipe: the picture
// follows it sideways, and a release at least kSwipeDistance to the side (more sideways than
// up or down) reports swiped(+1) for a swipe to the left (the next picture) or swiped(-1) for
// one to the right (the previous picture).
class ZoomImageView : public QWidget {
  Q_OBJECT
 public:
  explicit ZoomImageView(QWidget* parent = nullptr);

  void setImage(const QImage& image, bool failed);
  void setScale(double scale);
  double scale() const { return _scale; }
  bool isFailureShown() const { return _failed; }
  const QImage& image() const { return _image; }
  // How far a zoomed-in picture is panned from the centre.
  QPointF pan() const { return _pan; }

  static constexpr int kSwipeDistance = 50;

 Q_SIGNALS:
  void scaleRequested(double scale);
  void doubleClicked();
  void rightPressed(QPoint globalPosition);
  void swiped(int step);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  // A touchpad pinch (the native zoom gesture) zooms within the wheel's limits.
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QImage _image;
  bool _failed = false;
  double _scale = 1.0;
  QPointF _pan;
  QPointF _dragFrom;
  // A swipe under way: where the press was, and how far sideways the picture follows it.
  std::optional<QPointF> _swipeFrom;
  double _swipeOffset = 0;
};

// The picture detail page: one picture of the open album at a time, paging by the buttons, the
// Left/Right keys and a sideways swipe on a picture that is not zoomed in, zoom by the buttons, the
// slider, Up/Down, the wheel and a double click; Delete or the context menu deletes the shown
// picture after a confirmation (Cancel focused), the menu also copies it to a chosen folder;
// Escape goes back. The picture is auto-stretched (night pictures are dark sky until stretched)
// unless "Show unstretched" is checked. After the last picture is deleted the page goes back.
class ImageDetailView : public QWidget {
  Q_OBJECT
 public:
  ImageDetailView(ImageDetailBloc* bloc, QPointer<AllAlbumsBloc> albums, Navigator* navigator,
                  QString rootUrl, QWidget* parent = nullptr);

  ImageDetailBloc* bloc() const { return _bloc; }
  QString scaleText() const;
  QString counterText() const;
  QString nameText() const;
  QSlider* slider() const { return _slider; }
  ZoomImageView* imageView() const { return _image; }
  UnifiedBackButton* backButton() const { return _back; }
  TapIcon* previousButton() const { return _prev; }
  TapIcon* nextButton() const { return _next; }
  TapIcon* zoomInButton() const { return _zoomIn; }
  TapIcon* zoomOutButton() const { return _zoomOut; }
  CopyProgressPresenter* copyProgress() const { return _copy; }
  // The picture is shown auto-stretched unless this is checked.
  QCheckBox* unstretchedToggle() const { return _unstretched; }

  void previous();
  void next();
  void zoomIn();
  void zoomOut();
  void askDelete();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void onState();
  void showMenu(QPoint at);
  void loadShown();
  std::optional<AlbumItem> openAlbum() const;
  std::optional<ImageItem> shownImage() const;
  void refocusLater();

  QPointer<ImageDetailBloc> _bloc;
  QPointer<AllAlbumsBloc> _albums;
  QPointer<Navigator> _navigator;
  QString _rootUrl;
  ImageDetailState _last;
  QUrl _loadingUrl;
  bool _loadedFull = false;

  UnifiedBackButton* _back;
  TapIcon* _zoomOut;
  QSlider* _slider;
  TapIcon* _zoomIn;
  QLabel* _scale;
  QCheckBox* _unstretched;
  TapIcon* _prev;
  QLabel* _counter;
  TapIcon* _next;
  QLabel* _name;
  ZoomImageView* _image;
  CopyProgressPresenter* _copy;
};

// The detail route's page: creates ImageDetailBloc from the arguments and shows the view.
class ImageDetailPage : public QWidget {
  Q_OBJECT
 public:
  ImageDetailPage(Navigator* navigator, const ImageDetailArguments& arguments,
                  ScopeLinkClient& files, QWidget* parent = nullptr);

  ImageDetailView* view() const { return _view; }

 private:
  ImageDetailBloc* _bloc;
  ImageDetailView* _view;
};
