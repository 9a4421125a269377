#pragma once

// The pictures tab or the videos tab in a main window, against the simulator's file service on
// loopback: two albums of five pictures (each with a ".raw" companion) and two video folders of
// four videos. The folder picker answers with `pickedFolder` ("Dir is null" while it is empty).
// Header-only, like media_ui.h (link `app`).

#include "media/view/all_albums_page.h"
#include "media/view/home_image_flow.h"
#include "media/view/media_browser_view.h"
#include "media/view/video_folders_page.h"
#include "media/view/video_home_page.h"
#include "repository/scopelink_client.h"
#include "shell/main_window.h"
#include "shell/navigator.h"
#include "support/media_ui.h"
#include "support/sim_media.h"
#include "widget/loading_veil.h"
#include "widget/media_actions.h"
#include "widget/media_home_bar.h"

#include <QTest>

#include <memory>

struct MediaTabFixture {
  enum class Tab { pictures, videos };
  static constexpr int kFilesPerFolder[] = {5, 4};

  Tab tab;
  SimMedia media{MediaSetPlan{.albums = 2,
                              .picturesPerAlbum = kFilesPerFolder[0],
                              .rawSize = 4096,
                              .videoFolders = 2,
                              .videosPerFolder = kFilesPerFolder[1],
                              .videoSize = 200 * 1024}};
  std::shared_ptr<ScopeLinkClient> client = std::make_shared<ScopeLinkClient>(media.rootUrl());
  MainWindow window;
  HomeImageFlow* pictureTab = nullptr;
  VideoHomePage* videoTab = nullptr;
  MediaBrowserView* view = nullptr;
  MediaHomeBar* bar = nullptr;
  QString pickedFolder;

  explicit MediaTabFixture(Tab shown) : tab(shown) {
    window.resize(1100, 700);
    if (tab == Tab::pictures) {
      pictureTab = new HomeImageFlow(*client);
      view = pictureTab->home()->albums()->view();
      bar = pictureTab->home()->bar();
      window.navigator()->pushPage(QStringLiteral("/pictures"), pictureTab);
    } else {
      videoTab = new VideoHomePage(*client);
      view = videoTab->view()->folders()->view();
      bar = videoTab->view()->bar();
      window.navigator()->pushPage(QStringLiteral("/videos"), videoTab);
    }
    window.show();
    FolderPicker::setReplacement(
        [this](const QString&, FolderPicker::OnSelected ok, FolderPicker::OnError error) {
          if (pickedFolder.isEmpty())
            error(QStringLiteral("Dir is null"));
          else
            ok(pickedFolder);
        });
  }
  ~MediaTabFixture() {
    FolderPicker::setReplacement({});
    ContextMenuHelper::instance().hideContextMenu();
  }

  MediaItemView* grid() const { return view->grid(); }
  MediaItemView* list() const { return view->list(); }
  int filesPerFolder() const { return kFilesPerFolder[int(tab)]; }
  // Where the tab's albums or folders are on disk.
  QString foldersDir() const {
    return tab == Tab::pictures ? media.picturesDir() : media.videosDir();
  }
  // The listings asked for so far: of the albums or folders, or of the files of one.
  int folderListings() { return requests(tab == Tab::pictures ? "albums" : "folders"); }
  int fileListings() { return requests(tab == Tab::pictures ? "imagesOfAlbum" : "videosOfFolder"); }
  int requests(const char* obj) {
    int n = 0;
    for (const auto& r : media.server().requests())
      if (r.param("obj") == obj) ++n;
    return n;
  }

  // Double-clicks the album or folder in `row` and waits for its files.
  void openFolder(int row) {
    QTRY_COMPARE(grid()->items()->rowCount(), 2);
    media_ui::doubleClick(grid(), row);
    QTRY_VERIFY(view->isOpenLayerShown());
    QTRY_COMPARE(list()->items()->rowCount(), filesPerFolder());
    QTRY_VERIFY(!view->listCover()->isActive());
  }
};

// A table column of the tab a row shows.
Q_DECLARE_METATYPE(MediaTabFixture::Tab)

// Adds the rows "pictures" and "videos" of a table whose first column is "tab".
inline void addBothTabs() {
  QTest::addColumn<MediaTabFixture::Tab>("tab");
  QTest::newRow("pictures") << MediaTabFixture::Tab::pictures;
  QTest::newRow("videos") << MediaTabFixture::Tab::videos;
}
