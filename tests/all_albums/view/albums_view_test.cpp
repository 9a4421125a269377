// The pictures tab against the simulator's file service on loopback: the album grid, an open
// album with selection, preview, menus, copy and delete; the picture detail page.
#include "all_albums/bloc/all_albums_bloc.h"
#include "all_albums/view/all_albums_page.h"
#include "all_albums/view/preview_panel.h"
#include "enter/widget/tap_icon.h"
#include "event/all_data_deleted.h"
#include "home_image/bloc/home_image_bloc.h"
#include "home_image/view/home_image_flow.h"
#include "image_detail/bloc/image_detail_bloc.h"
#include "image_detail/view/image_detail_page.h"
#include "repository/file_repository.h"
#include "repository/image_repository.h"
#include "shell/navigator.h"
#include "support/media_ui.h"
#include "support/sim_media.h"
#include "support/test_env.h"
#include "util/event_bus.h"
#include "widget/loading_veil.h"
#include "widget/media_actions.h"
#include "widget/media_home_bar.h"
#include "widget/progress_indicator_dialog.h"
#include "widget/snack_bar.h"
#include "widget/unified_back_button.h"

#include <QLabel>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace media_ui;

namespace {
// The pictures tab in a real main window, over two albums of five pictures. The window is declared
// after the repositories and so is destroyed before them, while its pages may still refer to them.
struct Fixture {
  SimMedia media{MediaSetPlan{.albums = 2, .picturesPerAlbum = 5, .rawSize = 4096}};
  std::shared_ptr<ScopeLinkClient> client = std::make_shared<ScopeLinkClient>(media.rootUrl());
  FileRepository files{client};
  ImageRepository images{client};
  MainWindow window;
  HomeImageFlow* flow;
  QString pickedFolder;

  // Nothing is awaited here, so a case has to wait for the grid to fill before it touches a row.
  Fixture() {
    window.resize(1100, 700);
    flow = new HomeImageFlow(files, images, nullptr);
    window.navigator()->pushPage(u"/pictures"_s, flow);
    window.show();
    // Takes the place of the folder dialog and answers at once. An empty pickedFolder plays the
    // cancelled dialog, any other value the chosen folder; a case sets it just before it taps
    // Copy.
    FolderPicker::setReplacement(
        [this](const QString&, FolderPicker::OnSelected ok, FolderPicker::OnError error) {
          if (pickedFolder.isEmpty())
            error(u"Dir is null"_s);
          else
            ok(pickedFolder);
        });
  }
  ~Fixture() {
    // The replacement captures this fixture and, like the menu helper, outlives it. Left in place,
    // it would use a destroyed object, and an open menu would reach into the next case.
    FolderPicker::setReplacement({});
    ContextMenuHelper::instance().hideContextMenu();
  }

  AllAlbumsView* view() const { return flow->home()->albums()->view(); }
  AllAlbumsBloc* bloc() const { return view()->bloc(); }
  MediaItemView* grid() const { return view()->albumGrid(); }
  MediaItemView* list() const { return view()->pictureList(); }
  MediaHomeBar* bar() const { return flow->home()->bar(); }
  // Counts the requests received so far, the first loads included, so cases compare it with a
  // count taken earlier.
  int listings(const char* obj) {
    int n = 0;
    for (const auto& r : media.server().requests())
      if (r.param("obj") == obj) ++n;
    return n;
  }
  // Works only while the full set is there, two albums and five pictures in the opened one, so it
  // cannot be used after a deletion.
  void openAlbum(int row) {
    QTRY_COMPARE(grid()->items()->rowCount(), 2);
    doubleClick(grid(), row);
    QTRY_VERIFY(view()->isAlbumLayerShown());
    QTRY_COMPARE(list()->items()->rowCount(), 5);
    // The rows can be there before the loading cover is gone, and the cover has to be inactive
    // before a case goes on to the list.
    QTRY_VERIFY(!view()->listCover()->isActive());
  }
};
}  // namespace

class AlbumsViewTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }

  // The grid, a double click opens an album, Back returns (twice in a row), refresh reloads
  // (twice in a row).
  void gridOpenBackRefresh() {
    Fixture f;
    QVERIFY(!f.bar()->isBackVisible());
    QTRY_COMPARE(f.grid()->items()->rowCount(), 2);
    QCOMPARE(f.grid()->items()->index(1).data().toString(), u"Album 2"_s);
    screenshot(&f.window, u"pictures_grid"_s);

    // The second round shows that Back leaves the tab in a state from which an album opens again.
    for (int round = 0; round < 2; ++round) {
      f.openAlbum(1);
      QVERIFY(f.bar()->isBackVisible());
      // The double click also selects the album it opens.
      QCOMPARE(f.bloc()->state().checkedAlbums, (QList<AlbumItem>{{u"Album 2"_s}}));
      QCOMPARE(f.list()->items()->index(0).data().toString(), u"IMG_0006.jpeg"_s);
      QCOMPARE(f.list()->items()->index(0).data(MediaItemsModel::TypeRole).toString(),
               u"JPEG Image"_s);
      QTest::mouseClick(f.bar()->backButton(), Qt::LeftButton);
      QTRY_VERIFY(!f.view()->isAlbumLayerShown());
      QVERIFY(!f.bar()->isBackVisible());
      QVERIFY(f.bar()->logo()->isVisible());
    }

    const int before = f.listings("albums");
    QTest::mouseClick(f.bar()->refreshButton(), Qt::LeftButton);
    QTest::mouseClick(f.bar()->refreshButton(), Qt::LeftButton);
    // Both clicks must lead to a request: a refresh during a running listing is neither dropped
    // nor merged with it, so the count grows by exactly two.
    QTRY_COMPARE(f.listings("albums"), before + 2);
    // With an album open, refresh reloads its pictures.
    f.openAlbum(0);
    const int pictures = f.listings("imagesOfAlbum");
    QTest::mouseClick(f.bar()->refreshButton(), Qt::LeftButton);
    // The same button asks for something else while an album is open: one more picture listing.
    QTRY_COMPARE(f.listings("imagesOfAlbum"), pictures + 1);
  }

  // Click, Shift-range, Ctrl+A, a tap on empty space; the preview follows the last selected.
  void selectionAndPreview() {
    Fixture f;
    f.openAlbum(0);
    click(f.list(), 1);
    QTRY_COMPARE(checkedRows(f.list()), u"1"_s);
    // Row 1 is the anchor of the range. The preview shows row 3, the one clicked last, which is
    // IMG_0004 because rows count from 0 and names from 1.
    click(f.list(), 3, Qt::ShiftModifier);
    QTRY_COMPARE(checkedRows(f.list()), u"1,2,3"_s);
    PreviewPanel* preview = f.view()->previewPanel();
    QCOMPARE(preview->shownName(), u"IMG_0004.jpeg"_s);
    // The EXIF lines are checked at once, as they come with the listing, while the picture itself
    // is fetched separately and needs the wait below.
    QCOMPARE(preview->exifTexts().size(), 4);
    QVERIFY(preview->exifTexts().first().startsWith(u"Target: "_s));
    QTRY_VERIFY(!preview->imageBox()->image().isNull());
    screenshot(&f.window, u"pictures_album_preview"_s);

    QTest::keyClick(f.view(), Qt::Key_A, Qt::ControlModifier);
    QTRY_COMPARE(checkedRows(f.list()), u"0,1,2,3,4"_s);
    // After Ctrl+A the last row counts as the last selected, so the preview moves from IMG_0004 to
    // IMG_0005.
    QCOMPARE(preview->shownName(), u"IMG_0005.jpeg"_s);

    // Below the last row.
    const QPoint empty(20, f.list()->itemRect(4).bottom() + 30);
    // In a Qt scroll area the viewport is the widget that receives the mouse events, so the click
    // is sent there.
    QTest::mouseClick(f.list()->viewport(), Qt::LeftButton, {}, empty);
    QTRY_COMPARE(checkedRows(f.list()), QString());
    QVERIFY(preview->isEmptyPanel());
  }

  // The picture menu on a selected picture keeps the selection; its copy item copies both
  // pictures with their companions; cancelling the picker copies nothing.
  void pictureMenuCopy() {
    Fixture f;
    f.openAlbum(0);
    click(f.list(), 0);
    QTRY_COMPARE(checkedRows(f.list()), u"0"_s);
    // Ctrl adds row 2 and leaves row 1 out. The gap shows later that the copy takes the selected
    // pictures and not the range between them.
    click(f.list(), 2, Qt::ControlModifier);
    QTRY_COMPARE(checkedRows(f.list()), u"0,2"_s);
    rightClick(f.list(), 2);
    QTRY_COMPARE(menuTexts(), (QStringList{u"Open"_s, u"Copy 2 items to computer"_s, u"Delete"_s}));
    QCOMPARE(checkedRows(f.list()), u"0,2"_s);
    screenshot(&f.window, u"pictures_menu"_s);

    // pickedFolder is still empty, so the replaced picker reports an error and the bloc must not
    // see a copy event at all.
    QVERIFY(tapMenuEntry(u"Copy"_s));  // the picker is cancelled
    QVERIFY(!ContextMenuHelper::instance().isShowing());
    QCOMPARE(f.bloc()->state().copyStatus.status, AllAlbumsCopyStatus::initial);

    QTemporaryDir target;
    f.pickedFolder = target.path();
    rightClick(f.list(), 2);
    QVERIFY(tapMenuEntry(u"Copy"_s));
    QTRY_COMPARE(SnackBar::currentText(&f.window), u"Copy completed!"_s);
    QVERIFY(!f.view()->copyProgress()->dialog()->isShowing());
    // Two pictures give four files, each with its ".raw"; IMG_0002 was not selected and must be
    // missing.
    QCOMPARE(filesBelow(target.path()), (QStringList{u"IMG_0001.jpeg"_s, u"IMG_0001.raw"_s,
                                                     u"IMG_0003.jpeg"_s, u"IMG_0003.raw"_s}));
    for (const QString& name : filesBelow(target.path()))
      QCOMPARE(fileBytes(target.path() + u'/' + name),
               fileBytes(f.media.picturesDir() + u"/Album 1/"_s + name));
  }

  // The progress dialog while a copy runs, and its cancel button.
  void copyProgressAndCancel() {
    Fixture f;
    f.openAlbum(0);
    // Stalling each file after 2000 bytes keeps the first transfer unfinished, so the dialog stays
    // up long enough to be checked and cancelled.
    f.media.server().addFault(
        SimHttpFault{.path = "/fm.cgi", .params = {{"op", "file"}}, .stallAfter = 2000});
    QTemporaryDir target;
    f.pickedFolder = target.path();
    QTest::keyClick(f.view(), Qt::Key_A, Qt::ControlModifier);
    QTRY_COMPARE(checkedRows(f.list()), u"0,1,2,3,4"_s);
    rightClick(f.list(), 0);
    QVERIFY(tapMenuEntry(u"Copy 5 items"_s));
    ProgressIndicatorDialog* dialog = nullptr;
    // The assignment sits inside the retried condition because the dialog may not exist at first;
    // each try fetches the pointer again.
    QTRY_VERIFY((dialog = f.view()->copyProgress()->dialog()) && dialog->isShowing());
    QTRY_VERIFY(dialog->title().startsWith(u"Exporting IMG_0001.jpeg"_s));
    QTRY_VERIFY(dialog->subtitle().contains(u'/'));
    screenshot(&f.window, u"pictures_copy_progress"_s);
    QVERIFY(tapDialogButton(u"Cancel"_s));
    // The dialog has to close with the tap itself, while the message below is waited for, as it
    // comes only when the copy has ended.
    QVERIFY(!dialog->isShowing());
    QTRY_COMPARE(SnackBar::currentText(&f.window), u"Copy canceled by the user."_s);
  }

  // The album menu: Delete asks about the selected albums; Cancel keeps them, Delete deletes.
  void albumMenuDeleteWithConfirmation() {
    Fixture f;
    QTRY_COMPARE(f.grid()->items()->rowCount(), 2);
    click(f.grid(), 0);
    QTRY_COMPARE(checkedRows(f.grid()), u"0"_s);
    rightClick(f.grid(), 1);  // not selected, nothing held: it becomes the only one
    QTRY_COMPARE(menuTexts(), (QStringList{u"Open"_s, u"Delete"_s}));
    QCOMPARE(checkedRows(f.grid()), u"1"_s);
    screenshot(&f.window, u"pictures_album_menu"_s);
    QVERIFY(tapMenuEntry(u"Delete"_s));
    QTRY_VERIFY(f.window.dialogLayer()->topDialog());
    QVERIFY(f.window.dialogLayer()->topDialog()->findChild<QLabel*>());
    // The number in the question is the size of the selection: 1, although row 0 had been selected
    // before the right click moved the selection to row 1.
    bool asked = false;
    for (auto* l : f.window.dialogLayer()->topDialog()->findChildren<QLabel*>())
      asked |= l->text() == u"Are you sure to delete the 1 items?"_s;
    QVERIFY(asked);
    QVERIFY(tapDialogButton(u"Cancel"_s));
    // The deletion starts only after the question is confirmed, so both albums are still listed
    // here.
    QCOMPARE(f.grid()->items()->rowCount(), 2);

    rightClick(f.grid(), 1);
    QVERIFY(tapMenuEntry(u"Delete"_s));
    QVERIFY(tapDialogButton(u"Delete"_s));
    QTRY_COMPARE(f.grid()->items()->rowCount(), 1);
    // Row 1 is Album 2. Looking at the disk shows that the telescope's folder is gone and not just
    // the row in the grid.
    QVERIFY(!QDir(f.media.picturesDir() + u"/Album 2"_s).exists());
    // "Open" from the menu.
    rightClick(f.grid(), 0);
    QVERIFY(tapMenuEntry(u"Open"_s));
    QTRY_VERIFY(f.view()->isAlbumLayerShown());
  }

  void deletePicturesWithConfirmation() {
    Fixture f;
    f.openAlbum(0);
    click(f.list(), 1);
    QTRY_COMPARE(checkedRows(f.list()), u"1"_s);
    click(f.list(), 2, Qt::ShiftModifier);
    QTRY_COMPARE(checkedRows(f.list()), u"1,2"_s);
    // Row 1 is part of the selection, so the right click keeps both rows and Delete takes them
    // together.
    rightClick(f.list(), 1);
    QVERIFY(tapMenuEntry(u"Delete"_s));
    QVERIFY(tapDialogButton(u"Delete"_s));
    QTRY_COMPARE(f.list()->items()->rowCount(), 3);
    QCOMPARE(checkedRows(f.list()), QString());
    // Rows 1 and 2 are IMG_0002 and IMG_0003. Checking the ".jpeg" of one and the ".raw" of the
    // other covers both kinds of file.
    QVERIFY(!QFile::exists(f.media.picturesDir() + u"/Album 1/IMG_0002.jpeg"_s));
    QVERIFY(!QFile::exists(f.media.picturesDir() + u"/Album 1/IMG_0003.raw"_s));
  }

  // All data deleted elsewhere: the open album closes and the albums load again.
  void allDataDeletedClosesAndReloads() {
    Fixture f;
    f.openAlbum(0);
    // Taken after the album is open, so the first load of the grid is already counted and the
    // event must add exactly one listing.
    const int before = f.listings("albums");
    EventBus::instance().fire(AllDataDeleted{});
    QTRY_VERIFY(!f.view()->isAlbumLayerShown());
    QTRY_COMPARE(f.listings("albums"), before + 1);
    QVERIFY(!f.bar()->isBackVisible());
  }

  // The detail page: paging, zoom steps and slider, delete by Backspace, back to the album.
  void detailPage() {
    Fixture f;
    f.openAlbum(0);
    doubleClick(f.list(), 1);
    Navigator* nav = f.flow->navigator();
    QTRY_COMPARE(nav->currentRouteName(), u"/image/detail"_s);
    auto* page = qobject_cast<ImageDetailPage*>(nav->currentWidget());
    QVERIFY(page);
    ImageDetailView* v = page->view();
    // The counter starts at 1, so the double click on row 1 shows 2 of 5.
    QCOMPARE(v->counterText(), u"2 / 5"_s);
    QCOMPARE(v->nameText(), u"IMG_0002.jpeg"_s);
    QCOMPARE(v->scaleText(), u"100%"_s);
    QTRY_VERIFY(!v->imageView()->image().isNull());

    QTest::keyClick(v, Qt::Key_Left);
    QCOMPARE(v->counterText(), u"1 / 5"_s);
    QTest::keyClick(v, Qt::Key_Left);  // already at the first
    QCOMPARE(v->counterText(), u"1 / 5"_s);
    // From the first picture the button leads to the second and the Right key to the third.
    QTest::mouseClick(v->nextButton(), Qt::LeftButton);
    QTest::keyClick(v, Qt::Key_Right);
    QCOMPARE(v->counterText(), u"3 / 5"_s);

    QTest::keyClick(v, Qt::Key_Up);
    QCOMPARE(v->scaleText(), u"150%"_s);
    QTest::mouseClick(v->zoomInButton(), Qt::LeftButton);
    QCOMPARE(v->scaleText(), u"200%"_s);
    // The slider holds the percentage above 100: 200% is 100, so setting 200 gives 300%. Keys and
    // buttons move in steps of 50, which is why Down then gives 250%.
    QCOMPARE(v->slider()->value(), 100);
    v->slider()->setValue(200);
    QCOMPARE(v->scaleText(), u"300%"_s);
    QTest::keyClick(v, Qt::Key_Down);
    QCOMPARE(v->scaleText(), u"250%"_s);
    QTRY_VERIFY(!v->imageView()->image().isNull());
    screenshot(&f.window, u"pictures_detail_zoomed"_s);

    // The right-click menu names the shown picture.
    QTest::mousePress(v->imageView(), Qt::RightButton, {}, v->imageView()->rect().center());
    QTRY_COMPARE(menuTexts(), (QStringList{u"Copy IMG_0003.jpeg to computer"_s, u"Delete"_s}));
    screenshot(&f.window, u"pictures_detail_menu"_s);
    QVERIFY(tapMenuEntry(u"Delete"_s));
    QVERIFY(tapDialogButton(u"Delete"_s));
    // The page keeps its position after a deletion: the third of five is gone, IMG_0004 moves into
    // its place and the counter reads 3 of 4.
    QTRY_COMPARE(v->counterText(), u"3 / 4"_s);
    QCOMPARE(v->nameText(), u"IMG_0004.jpeg"_s);
    // The album behind the page must lose the picture as well, without being opened again.
    QCOMPARE(f.bloc()->state().loadImagesInAlbumStatus.images.size(), 4);

    QTest::keyClick(v, Qt::Key_Backspace);
    QTRY_VERIFY(f.window.dialogLayer()->topDialog());
    QVERIFY(tapDialogButton(u"Delete"_s));
    // IMG_0005 has moved up into the third place, which is now also the last.
    QTRY_COMPARE(v->counterText(), u"3 / 3"_s);

    QTest::mouseClick(v->backButton(), Qt::LeftButton);
    QTRY_COMPARE(nav->currentRouteName(), u"/image"_s);
    QTRY_COMPARE(f.list()->items()->rowCount(), 3);
  }

  // A sideways drag on the picture pages like the buttons, only past a threshold and more
  // sideways than up or down; on a zoomed-in picture it pans instead.
  void detailSwipe() {
    Fixture f;
    f.openAlbum(0);
    doubleClick(f.list(), 1);
    Navigator* nav = f.flow->navigator();
    QTRY_COMPARE(nav->currentRouteName(), u"/image/detail"_s);
    ImageDetailView* v = qobject_cast<ImageDetailPage*>(nav->currentWidget())->view();
    ZoomImageView* image = v->imageView();
    QCOMPARE(v->counterText(), u"2 / 5"_s);
    const QPoint centre = image->rect().center();
    // The argument is the whole displacement from the centre. The stop halfway gives the image a
    // move while the button is down, as in a real drag.
    const auto drag = [image, centre](QPoint by) {
      QTest::mousePress(image, Qt::LeftButton, {}, centre);
      QTest::mouseMove(image, centre + by / 2);
      QTest::mouseMove(image, centre + by);
      QTest::mouseRelease(image, Qt::LeftButton, {}, centre + by);
    };
    // Ten pixels past the paging distance; the drag that is too short stays ten pixels below it.
    const int far = ZoomImageView::kSwipeDistance + 10;

    // Halfway through a swipe the picture follows the pointer.
    QTRY_VERIFY(!image->image().isNull());
    // Written out instead of calling drag(), because the screenshot has to be taken while the
    // button is still held.
    QTest::mousePress(image, Qt::LeftButton, {}, centre);
    QTest::mouseMove(image, centre - QPoint(200, 0));
    screenshot(&f.window, u"pictures_detail_swipe"_s);
    QTest::mouseRelease(image, Qt::LeftButton, {}, centre);  // back where it started: no paging
    QCOMPARE(v->counterText(), u"2 / 5"_s);

    // Dragging to the left goes to the next picture, dragging to the right to the one before.
    drag({-far, 0});
    QCOMPARE(v->counterText(), u"3 / 5"_s);
    QCOMPARE(v->nameText(), u"IMG_0003.jpeg"_s);
    // The press lands on the image, yet the focus has to be on the view, which is the widget that
    // handles the keys.
    QVERIFY(v->hasFocus());
    // A drift of 10 pixels down is far less than the way sideways, so this still counts as a
    // swipe.
    drag({far, 10});
    QCOMPARE(v->counterText(), u"2 / 5"_s);
    drag({far, 0});
    drag({far, 0});  // already at the first
    QCOMPARE(v->counterText(), u"1 / 5"_s);
    // Both of these drags go left from the first picture, where a swipe that counted would show 2
    // of 5. An unchanged counter therefore proves that they were refused.
    drag({-(ZoomImageView::kSwipeDistance - 10), 0});  // too short
    drag({-far, far + 20});                            // more down than sideways
    QCOMPARE(v->counterText(), u"1 / 5"_s);

    QTest::keyClick(v, Qt::Key_Up);
    QCOMPARE(v->scaleText(), u"150%"_s);
    drag({-far, 0});
    QCOMPARE(v->counterText(), u"1 / 5"_s);
    // Zoomed in, the picture moves by exactly the drag, and the counter above has not changed.
    QCOMPARE(image->pan(), QPointF(-far, 0));
    // Going back to 100% also resets the pan, after which the same drag pages again.
    QTest::keyClick(v, Qt::Key_Down);
    QCOMPARE(image->pan(), QPointF());
    drag({-far, 0});
    QCOMPARE(v->counterText(), u"2 / 5"_s);
  }

  // A picture missing on the telescope shows the failure text and can still be deleted; the
  // last one deleted goes back to the album.
  void detailMissingPictureAndLastDelete() {
    Fixture f;
    f.openAlbum(0);
    // The file goes only after the list is loaded, so the album still shows five pictures and the
    // fault appears when the detail page fetches the last one.
    QFile::remove(f.media.picturesDir() + u"/Album 1/IMG_0005.jpeg"_s);
    QTest::keyClick(f.view(), Qt::Key_A, Qt::ControlModifier);
    doubleClick(f.list(), 4);
    Navigator* nav = f.flow->navigator();
    QTRY_COMPARE(nav->currentRouteName(), u"/image/detail"_s);
    ImageDetailView* v = qobject_cast<ImageDetailPage*>(nav->currentWidget())->view();
    QTRY_VERIFY(v->imageView()->isFailureShown());
    // The last picture is shown each time, so every deletion steps back to the new last one: 4 /
    // 4, 3 / 3, 2 / 2, 1 / 1. The fifth leaves nothing to count and closes the page. The first one
    // removes the picture whose file is already missing.
    for (int left = 5; left > 0; --left) {
      QTest::keyClick(v, Qt::Key_Backspace);
      QVERIFY(tapDialogButton(u"Delete"_s));
      if (left > 1) QTRY_COMPARE(v->counterText(), u"%1 / %2"_s.arg(left - 1).arg(left - 1));
    }
    QTRY_COMPARE(nav->currentRouteName(), u"/image"_s);
    QTRY_COMPARE(f.list()->items()->rowCount(), 0);
  }

  // push() must throw before it returns; if it does not, QFAIL ends the case. The text is compared
  // too, so changing the message breaks this case.
  void unknownRouteFails() {
    Fixture f;
    try {
      f.flow->navigator()->push(u"/image/nothing"_s);
      QFAIL("no failure");
    } catch (const std::invalid_argument& e) {
      QCOMPARE(QString::fromUtf8(e.what()), u"Unknown route: /image/nothing"_s);
    }
  }
};

// These cases show real widgets and so need the full application object, which QTEST_GUILESS_MAIN
// would not create.
QTEST_MAIN(AlbumsViewTest)
#include "albums_view_test.moc"
