#pragma once

#include "media_browser/view/media_home_frame.h"

#include <QPointer>
#include <QWidget>

class AllAlbumsPage;
class FileRepository;
class HomeBloc;
class HomeImageBloc;
class ImageRepository;
class Navigator;

// The pictures home: the header bar (Back or the logo, refresh) above the album browser.
// Creates HomeImageBloc and keeps the bar in step with it.
class HomeImagePage : public MediaHomeFrame {
  Q_OBJECT
 public:
  HomeImagePage(Navigator* navigator, FileRepository& files, ImageRepository& images,
                HomeBloc* homeBloc, QWidget* parent = nullptr);

  HomeImageBloc* bloc() const { return _bloc; }
  AllAlbumsPage* albums() const { return _albums; }

 private:
  HomeImageBloc* _bloc;
  AllAlbumsPage* _albums;
};

// The pictures tab: a navigator of its own with "/image" (the pictures home) and "/image/detail"
// (the picture detail page); other names fail with "Unknown route: " + name.
class HomeImageFlow : public MediaTabPage {
  Q_OBJECT
 public:
  explicit HomeImageFlow(QWidget* parent = nullptr);
  HomeImageFlow(FileRepository& files, ImageRepository& images, HomeBloc* homeBloc,
                QWidget* parent = nullptr);

  Navigator* navigator() const { return _navigator; }
  HomeImagePage* home() const { return _home; }

 protected:
  void buildIn(HomePage& home) override;

 private:
  void build(FileRepository& files, ImageRepository& images, HomeBloc* homeBloc);

  Navigator* _navigator = nullptr;
  HomeImagePage* _home = nullptr;
};
