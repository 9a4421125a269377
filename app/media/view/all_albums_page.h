#pragma once

#include "media/bloc/all_albums_bloc.h"
#include "media/bloc/home_image_bloc.h"
#include "media/view/media_browser_view.h"
#include "thumbnail/companion_probe.h"

#include <QPointer>
#include <QWidget>

class AllAlbumsBloc;
class HomeImageBloc;
class ScopeLinkClient;
class Navigator;
class PreviewPanel;
class RowThumbnails;

// The album browser of the pictures tab: the album grid, or the pictures of the open album as a
// list with a preview panel. Mouse and keys become AllAlbumsBloc events; its states become the
// grid, the list, menus, dialogs and messages. A plain click on a selected picture keeps only
// that picture; a double tap on a picture opens the detail page.
class AllAlbumsView : public MediaBrowserView {
  Q_OBJECT
 public:
  // `navigator` is the pictures flow's, for the detail page.
  AllAlbumsView(AllAlbumsBloc* bloc, HomeImageBloc* homeImageBloc, Navigator* navigator,
                QString rootUrl, QWidget* parent = nullptr);

  AllAlbumsBloc* bloc() const { return _bloc; }
  MediaItemView* albumGrid() const { return grid(); }
  MediaItemView* pictureList() const { return list(); }
  PreviewPanel* previewPanel() const { return _preview; }
  // The pictures' thumbnails in the list.
  RowThumbnails* thumbnails() const { return _thumbnails; }
  bool isAlbumLayerShown() const { return isOpenLayerShown(); }

  // Opens the detail page at `image` of the open album (the picture menu's "Open" and a double
  // tap on a row).
  void openDetail(const ImageItem& image);

 protected:
  void tapped(Pane pane, int row) override;
  void doubleTapped(Pane pane, int row) override;
  void rightPressed(Pane pane, int row, QPoint globalPosition) override;
  void emptyTapped(Pane pane) override;
  void keysChanged(bool ctrl, bool shift, bool onlyIfChanged) override;
  void selectAllPressed() override;
  void backPulsed() override;
  void refreshPulsed() override;
  void allDataDeleted() override;
  void cancelCopyPressed() override;
  bool deletingCopied() const override;
  void cancelDeleteCopiedPressed() override;
  void openPressed() override;
  void deletePressed() override;
  void arrowSelect(Pane pane, int row) override;
  int currentRow(Pane pane) const override;

 private:
  void onState();
  void showMenu(const AllAlbumsOpenMenuStatus& status);
  QUrl fileUrl(const ImageItem& image) const;
  void showThumbnails(const QList<ImageItem>& images);
  // Asks which pictures of the open album are copied to this PC, then draws the badges.
  void askCopied();
  void showBadges();
  void showBadge(int row);
  // Asks whether the pictures in view have their RAW companion on the telescope.
  void probeCompanions();

  QPointer<AllAlbumsBloc> _bloc;
  QPointer<HomeImageBloc> _homeImageBloc;
  QPointer<Navigator> _navigator;
  QString _rootUrl;
  AllAlbumsState _last;
  PreviewPanel* _preview;
  RowThumbnails* _thumbnails;
  RowThumbnails* _covers;  // the album tiles' newest pictures
  QSet<QString> _copied;   // names of the open album's pictures with a copy on this PC
  QSet<QString> _withRaw;  // names of those known to have a RAW companion
  thumbnail::CompanionProbes* _companions;
  QHash<QString, int> _rowOfProbe;  // probe key → row
};

// Creates the album browser's state machine over the file-service client, asks for the albums
// at once, and shows AllAlbumsView.
class AllAlbumsPage : public QWidget {
  Q_OBJECT
 public:
  AllAlbumsPage(ScopeLinkClient& files, HomeImageBloc* homeImageBloc, Navigator* navigator,
                QWidget* parent = nullptr);

  AllAlbumsBloc* bloc() const { return _bloc; }
  AllAlbumsView* view() const { return _view; }

 private:
  AllAlbumsBloc* _bloc;
  AllAlbumsView* _view;
};
