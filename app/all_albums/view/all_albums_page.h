#pragma once

#include "all_albums/bloc/all_albums_bloc.h"
#include "home/bloc/home_bloc.h"
#include "home_image/bloc/home_image_bloc.h"
#include "util/event_bus.h"

#include <QPointer>
#include <QWidget>

class AllAlbumsBloc;
class CopyProgressPresenter;
class FileRepository;
class HomeBloc;
class HomeImageBloc;
class ImageRepository;
class LoadingVeil;
class MediaItemView;
class Navigator;
class PreviewPanel;
class QLabel;
class QStackedWidget;
struct HomeImageState;

// The album browser of the pictures tab: the album grid, or the pictures of the open album as a
// list with a preview panel. Mouse and keys become AllAlbumsBloc events; its states become the
// grid, the list, menus, dialogs and messages.
class AllAlbumsView : public QWidget {
  Q_OBJECT
 public:
  // `navigator` is the pictures flow's, for the detail page; `homeBloc` (may be null) tells
  // which home tab is current.
  AllAlbumsView(AllAlbumsBloc* bloc, HomeImageBloc* homeImageBloc, HomeBloc* homeBloc,
                Navigator* navigator, QString rootUrl, QWidget* parent = nullptr);
  ~AllAlbumsView() override;

  AllAlbumsBloc* bloc() const { return _bloc; }
  MediaItemView* albumGrid() const { return _grid; }
  MediaItemView* pictureList() const { return _list; }
  PreviewPanel* previewPanel() const { return _preview; }
  LoadingVeil* gridCover() const { return _gridCover; }
  LoadingVeil* listCover() const { return _listCover; }
  bool isAlbumLayerShown() const;
  CopyProgressPresenter* copyProgress() const { return _copy; }

  // Opens the detail page at `image` of the open album (the picture menu's "Open" and a double
  // tap on a row).
  void openDetail(const ImageItem& image);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void onState();
  void onHomeImageState();
  void onHomeTab();
  void handleKey(QKeyEvent* event, bool press);
  void syncModifiers(Qt::KeyboardModifiers modifiers);
  void showMenu(const AllAlbumsOpenMenuStatus& status);
  void showAlbumMenu(QPoint at, const AlbumItem& album);
  void showPictureMenu(QPoint at, const ImageItem& image);
  void onCopyStatus(const AllAlbumsCopyStatusUnit& c);
  void updateCovers();
  void pickFolderAndCopy(std::optional<AlbumItem> album, QList<ImageItem> images);
  QUrl fileUrl(const ImageItem& image) const;

  QPointer<AllAlbumsBloc> _bloc;
  QPointer<HomeImageBloc> _homeImageBloc;
  QPointer<HomeBloc> _homeBloc;
  QPointer<Navigator> _navigator;
  QString _rootUrl;
  AllAlbumsState _last;
  bool _lastBackTap = false;
  bool _lastRefreshTap = false;
  bool _isCtrlDown = false;
  bool _isShiftDown = false;

  QStackedWidget* _layers;
  MediaItemView* _grid;
  LoadingVeil* _gridCover;
  QWidget* _albumLayer;
  QLabel* _albumTitle;
  MediaItemView* _list;
  LoadingVeil* _listCover;
  PreviewPanel* _preview;
  CopyProgressPresenter* _copy;
  EventSubscription _allDataDeleted;
};

// Creates the album browser's state machine over the home page's repositories, asks for the
// albums at once, and shows AllAlbumsView.
class AllAlbumsPage : public QWidget {
  Q_OBJECT
 public:
  AllAlbumsPage(FileRepository& files, ImageRepository& images, HomeImageBloc* homeImageBloc,
                HomeBloc* homeBloc, Navigator* navigator, QWidget* parent = nullptr);

  AllAlbumsBloc* bloc() const { return _bloc; }
  AllAlbumsView* view() const { return _view; }

 private:
  AllAlbumsBloc* _bloc;
  AllAlbumsView* _view;
};
