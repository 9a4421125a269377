// The videos tab against the simulator's file service on loopback: folders, an open folder with
// selection, menus, copy and delete; and the accessibility tree of both media tabs.
#include "enter/widget/tap_icon.h"
#include "home_image/view/home_image_flow.h"
#include "repository/file_repository.h"
#include "repository/image_repository.h"
#include "repository/video_repository.h"
#include "shell/navigator.h"
#include "support/accessibility_walk.h"
#include "support/media_ui.h"
#include "support/sim_media.h"
#include "support/test_env.h"
#include "video_folders/bloc/video_folders_bloc.h"
#include "video_folders/view/video_folders_page.h"
#include "video_home/bloc/video_home_bloc.h"
#include "video_home/view/video_home_page.h"
#include "widget/media_actions.h"
#include "widget/media_home_bar.h"
#include "widget/snack_bar.h"
#include "widget/unified_back_button.h"

#include <QAccessible>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace media_ui;

namespace {
// Operates the video page through simulated mouse and keyboard input in a real window and checks
// what the user would see, along with the files on the simulated server and in the copy target.
// The fixture connects server, repositories, window and page, and replaces the folder dialog with
// an immediate answer. Loads and actions finish later, so tests wait for row counts, selections or
// messages before the next input. The last test walks the accessibility trees of the video and
// picture pages and collects controls without a name.
struct Fixture {
  // The tests count on these numbers: two folder tiles, four video rows, three pictures, and a
  // size of 200 * 1024 bytes that is shown as "200.00 KB".
  SimMedia media{MediaSetPlan{.albums = 1,
                              .picturesPerAlbum = 3,
                              .videoFolders = 2,
                              .videosPerFolder = 4,
                              .videoSize = 200 * 1024}};
  std::shared_ptr<ScopeLinkClient> client = std::make_shared<ScopeLinkClient>(media.rootUrl());
  FileRepository files{client};
  VideoRepository videos{client};
  ImageRepository images{client};
  // Declared after the repositories, so the window is destroyed before the objects its page works
  // with.
  MainWindow window;
  VideoHomePage* page;
  QString pickedFolder;

  Fixture() {
    window.resize(1100, 700);
    page = new VideoHomePage(files, videos, nullptr);
    window.navigator()->pushPage(u"/videos"_s, page);
    window.show();
    // The replacement reads pickedFolder at the moment the dialog would open, so a test must set
    // it before choosing Copy.
    FolderPicker::setReplacement([this](const QString&, FolderPicker::OnSelected ok,
                                        FolderPicker::OnError) { ok(pickedFolder); });
  }
  // The picker replacement captures this fixture and the context menu is a shared instance, so
  // both are reset here; otherwise the next test would meet a dangling pointer or a menu still
  // open.
  ~Fixture() {
    FolderPicker::setReplacement({});
    ContextMenuHelper::instance().hideContextMenu();
  }
  VideoFoldersView* view() const { return page->view()->folders()->view(); }
  MediaItemView* grid() const { return view()->folderGrid(); }
  MediaItemView* list() const { return view()->videoList(); }
  MediaHomeBar* bar() const { return page->view()->bar(); }
  // Waits for the tiles before the double click, since there is no row to hit earlier, and then
  // for the rows, since the pane can be shown before its videos have arrived.
  void openFolder(int row) {
    QTRY_COMPARE(grid()->items()->rowCount(), 2);
    doubleClick(grid(), row);
    QTRY_VERIFY(view()->isVideoPaneShown());
    QTRY_COMPARE(list()->items()->rowCount(), 4);
  }
};

using accessibility_walk::unnamedControls;
}  // namespace

class VideoFoldersViewTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }

  // Double click opens a folder ("Back" replaces the logo); Back twice in a row; refresh with
  // a folder open reloads its videos.
  void openBackRefresh() {
    Fixture f;
    QTRY_COMPARE(f.grid()->items()->rowCount(), 2);
    QVERIFY(!f.bar()->isBackVisible());
    // The round number is also the row, so folder 0 and then folder 1 is opened and left. The
    // second round shows that Back still works after one use.
    for (int round = 0; round < 2; ++round) {
      f.openFolder(round);
      QVERIFY(f.bar()->isBackVisible());
      QTest::mouseClick(f.bar()->backButton(), Qt::LeftButton);
      QTRY_VERIFY(!f.view()->isVideoPaneShown());
      QVERIFY(!f.bar()->isBackVisible());
    }
    f.openFolder(1);
    QCOMPARE(f.list()->items()->index(0).data(MediaItemsModel::TypeRole).toString(),
             u"MP4 Video"_s);
    QCOMPARE(f.list()->items()->index(0).data(MediaItemsModel::SizeRole).toString(),
             u"200.00 KB"_s);
    screenshot(&f.window, u"videos_folder"_s);
    auto count = [&] {
      int n = 0;
      // Adds 1 for each logged request whose obj parameter asks for a folder's videos.
      for (const auto& r : f.media.server().requests()) n += r.param("obj") == "videosOfFolder";
      return n;
    };
    // Opening the folders above has already sent such requests, so only the increase counts.
    const int before = count();
    QTest::mouseClick(f.bar()->refreshButton(), Qt::LeftButton);
    QTest::mouseClick(f.bar()->refreshButton(), Qt::LeftButton);
    // Two quick clicks must lead to two requests; the second is not dropped while the first is
    // under way.
    QTRY_COMPARE(count(), before + 2);
  }

  // Shift range, Ctrl+A, copy of the selection through the video menu, then delete.
  void selectCopyDelete() {
    Fixture f;
    f.openFolder(0);
    click(f.list(), 0);
    QTRY_COMPARE(checkedRows(f.list()), u"0"_s);
    click(f.list(), 2, Qt::ShiftModifier);
    QTRY_COMPARE(checkedRows(f.list()), u"0,1,2"_s);
    QTest::keyClick(f.view(), Qt::Key_A, Qt::ControlModifier);
    QTRY_COMPARE(checkedRows(f.list()), u"0,1,2,3"_s);
    // Takes row 3 out again, so that three of four videos are copied and deleted and one is left
    // to check at the end.
    click(f.list(), 3, Qt::ControlModifier);
    QTRY_COMPARE(checkedRows(f.list()), u"0,1,2"_s);

    rightClick(f.list(), 1);  // selected: the selection stays
    QTRY_COMPARE(menuTexts(), (QStringList{u"Copy 3 items to computer"_s, u"Delete"_s}));
    screenshot(&f.window, u"videos_menu"_s);
    QTemporaryDir target;
    // Has to be set before the menu entry is tapped, because the replaced folder dialog answers
    // with it at once.
    f.pickedFolder = target.path();
    QVERIFY(tapMenuEntry(u"Copy"_s));
    // The message marks the end of the copy; the files are compared only after it.
    QTRY_COMPARE(SnackBar::currentText(&f.window), u"Copy completed!"_s);
    const QStringList copied = filesBelow(target.path());
    QCOMPARE(copied.size(), 3);
    for (const QString& name : copied)
      QCOMPARE(fileBytes(target.path() + u'/' + name),
               fileBytes(f.media.videosDir() + u"/Videos 1/"_s + name));

    rightClick(f.list(), 1);
    QVERIFY(tapMenuEntry(u"Delete"_s));
    QVERIFY(tapDialogButton(u"Delete"_s));
    QTRY_COMPARE(f.list()->items()->rowCount(), 1);
    // Checks the server's directory as well as the list: 4 - 3 = 1 file remains on disk.
    QCOMPARE(QDir(f.media.videosDir() + u"/Videos 1"_s).entryList(QDir::Files).size(), 1);
  }

  void folderMenuDelete() {
    Fixture f;
    QTRY_COMPARE(f.grid()->items()->rowCount(), 2);
    click(f.grid(), 0);
    QTRY_COMPARE(checkedRows(f.grid()), u"0"_s);
    // Row 1 is not selected, so the right click moves the selection from row 0 to it, and the
    // delete below applies to that folder alone.
    rightClick(f.grid(), 1);
    QTRY_COMPARE(menuTexts(), (QStringList{u"Open"_s, u"Delete"_s}));
    QCOMPARE(checkedRows(f.grid()), u"1"_s);
    QVERIFY(tapMenuEntry(u"Delete"_s));
    QVERIFY(tapDialogButton(u"Delete"_s));
    QTRY_COMPARE(f.grid()->items()->rowCount(), 1);
    // Row 1 was "Videos 2", so the folder selected at first must be the survivor.
    QCOMPARE(f.grid()->items()->index(0).data().toString(), u"Videos 1"_s);
  }

  // A failed folder listing says so in a snack bar.
  void failedListingShowsMessage() {
    Fixture f;
    // The first listing must be complete before the fault is added, or it could receive the fault
    // itself and the grid would have no rows to keep.
    QTRY_COMPARE(f.grid()->items()->rowCount(), 2);
    // No HTTP status is given here; the failure is told by the JSON body, so this covers a reply
    // that arrives but reports an error.
    f.media.server().addFault(SimHttpFault{.path = "/fm.cgi",
                                           .params = {{"op", "video"}, {"obj", "folders"}},
                                           .body = R"({"status":"fail","msg":"Storage busy"})"});
    QTest::mouseClick(f.bar()->refreshButton(), Qt::LeftButton);
    QTRY_VERIFY(!SnackBar::currentText(&f.window).isEmpty());
    QCOMPARE(f.grid()->items()->rowCount(), 2);
  }

  // Every control, tile and row of both media tabs, and of their open album or folder and menus,
  // has a name.
  void accessibilityTreeOfBothTabs() {
    Fixture f;
    f.openFolder(0);
    click(f.list(), 0);
    QTRY_COMPARE(checkedRows(f.list()), u"0"_s);
    // Shared by all the walks below and checked once at the end, so a single failure message lists
    // the unnamed controls of every screen visited.
    QStringList missing;
    unnamedControls(QAccessible::queryAccessibleInterface(f.page), &missing);
    rightClick(f.list(), 0);
    QTRY_VERIFY(ContextMenuHelper::instance().isShowing());
    // The menu is walked from its own overlay, in addition to the walk from the page.
    unnamedControls(QAccessible::queryAccessibleInterface(ContextMenuHelper::instance().overlay()),
                    &missing);
    ContextMenuHelper::instance().hideContextMenu();

    // The picture page gets the same server and repositories as the video page and is pushed on
    // top of it in the same window.
    auto* pictures = new HomeImageFlow(f.files, f.images, nullptr);
    f.window.navigator()->pushPage(u"/pictures"_s, pictures);
    auto* grid = pictures->findChild<MediaItemView*>(u"AlbumGrid"_s);
    QTRY_COMPARE(grid->items()->rowCount(), 1);
    unnamedControls(QAccessible::queryAccessibleInterface(pictures), &missing);
    doubleClick(grid, 0);
    auto* list = pictures->findChild<MediaItemView*>(u"PictureList"_s);
    QTRY_COMPARE(list->items()->rowCount(), 3);
    click(list, 0);
    QTRY_COMPARE(checkedRows(list), u"0"_s);
    unnamedControls(QAccessible::queryAccessibleInterface(pictures), &missing);
    doubleClick(list, 0);
    // The detail page is walked only once its route is current; before that, currentWidget() could
    // still be the list.
    QTRY_COMPARE(pictures->navigator()->currentRouteName(), u"/image/detail"_s);
    unnamedControls(QAccessible::queryAccessibleInterface(pictures->navigator()->currentWidget()),
                    &missing);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u"; "_s)));
  }
};

QTEST_MAIN(VideoFoldersViewTest)
#include "video_folders_view_test.moc"
