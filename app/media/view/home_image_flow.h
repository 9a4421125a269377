#pragma once

#include "media/view/media_home_frame.h"

#include <QWidget>

class AllAlbumsPage;
class HomeImageBloc;
class Navigator;
class ScopeLinkClient;

// The pictures home: the header bar (Back or the logo, refresh) above the album browser.
// Creates HomeImageBloc and keeps the bar in step with it.
class HomeImagePage : public MediaHomeFrame {
  Q_OBJECT
 public:
  HomeImagePage(Navigator* navigator, ScopeLinkClient& files, QWidget* parent = nullptr);

  HomeImageBloc* bloc() const { return _bloc; }
  AllAlbumsPage* albums() const { return _albums; }

 private:
  HomeImageBloc* _bloc;
  AllAlbumsPage* _albums;
};

// The pictures tab: a navigator of its own with "/image" (the pictures home) and "/image/detail"
// (the picture detail page); other names fail with "Unknown route: " + name. `files` must
// outlive the tab;
class HomeImageFlow : public MediaTabPage {
  Q_OBJECT
 public:
  HomeImageFlow(ScopeLinkClient& files, QWidget* parent = nullptr);

  Navigator* navigator() const { return _navigator; }
  HomeImagePage* home() const { return _home; }

 private:
  Navigator* _navigator = nullptr;
  HomeImagePage* _home = nullptr;
};
