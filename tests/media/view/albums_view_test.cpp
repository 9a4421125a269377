// What only the pictures tab has, against the simulator's file service on loopback: the preview
// of the open album's selection, the copy progress with its cancel button, the picture detail
// page and the pictures flow's routes. What it shares with the videos tab is tested over both in
// tests/media/view/media_browsers_test.cpp.
#include "media/bloc/all_albums_bloc.h"
#include "media/bloc/home_image_bloc.h"
#include "media/bloc/image_detail_bloc.h"
#include "media/view/all_albums_page.h"
#include "media/view/home_image_flow.h"
#include "media/view/image_detail_page.h"
#include "media/view/preview_panel.h"
#include "repository/scopelink_client.h"
#include "shell/navigator.h"
#include "support/media_tab_fixture.h"
#include "support/media_ui.h"
#include "support/sim_media.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "widget/loading_veil.h"
#include "widget/media_actions.h"
#include "widget/media_home_bar.h"
#include "widget/progress_indicator_dialog.h"
#include "widget/snack_bar.h"
#include "widget/tap_icon.h"
#include "widget/unified_back_button.h"

#include <QLabel>
#include <QRegularExpression>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace media_ui;

namespace {
// The pictures tab (see MediaTabFixture) with its typed parts.
struct AlbumsViewFixture : MediaTabFixture {
  AlbumsViewFixture() : MediaTabFixture(Tab::pictures) {}

  HomeImageFlow* flow() const { return pictureTab; }
  AllAlbumsView* albums() const { return pictureTab->home()->albums()->view(); }
  AllAlbumsBloc* bloc() const { return albums()->bloc(); }
};
}  // namespace

class AlbumsViewTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }

  // Click, Shift-range, Ctrl+A, a tap on empty space; the preview follows the last selected.
  void selectionAndPreview() {
    AlbumsViewFixture f;
    f.openFolder(0);
    click(f.list(), 1);
    QTRY_COMPARE(checkedRows(f.list()), u"1"_s);
    click(f.list(), 3, Qt::ShiftModifier);
    QTRY_COMPARE(checkedRows(f.list()), u"1,2,3"_s);
    PreviewPanel* preview = f.albums()->previewPanel();
    QCOMPARE(preview->shownName(), u"IMG_0004.jpeg"_s);
    QCOMPARE(preview->exifTexts().size(), 4);
    QVERIFY(preview->exifTexts().first().startsWith(u"Target: "_s));
    // Integer values read as numbers, not with the size rule's unit ("Gain 64", not "64 B").
    const QRegularExpression number(u"^(Gain|Stacked frames): [0-9]+$"_s);
    QVERIFY2(number.match(preview->exifTexts().at(2)).hasMatch() &&
                 number.match(preview->exifTexts().at(3)).hasMatch(),
             qPrintable(preview->exifTexts().join(u", "_s)));
    QTRY_VERIFY(!preview->imageBox()->image().isNull());
    screenshot(&f.window, u"pictures_album_preview"_s);

    QTest::keyClick(f.view, Qt::Key_A, Qt::ControlModifier);
    QTRY_COMPARE(checkedRows(f.list()), u"0,1,2,3,4"_s);
    QCOMPARE(preview->shownName(), u"IMG_0005.jpeg"_s);

    // Below the last row.
    const QPoint empty(20, f.list()->itemRect(4).bottom() + 30);
    QTest::mouseClick(f.list()->viewport(), Qt::LeftButton, {}, empty);
    QTRY_COMPARE(checkedRows(f.list()), QString());
    QVERIFY(preview->isEmptyPanel());
  }

  // The progress dialog while a copy runs, and its cancel button.
  void copyProgressAndCancel() {
    AlbumsViewFixture f;
    f.openFolder(0);
    f.media.server().addFault(
        SimHttpFault{.path = "/fm.cgi", .params = {{"op", "file"}}, .stallAfter = 2000});
    QTemporaryDir target;
    f.pickedFolder = target.path();
    QTest::keyClick(f.view, Qt::Key_A, Qt::ControlModifier);
    QTRY_COMPARE(checkedRows(f.list()), u"0,1,2,3,4"_s);
    rightClick(f.list(), 0);
    QVERIFY(tapMenuEntry(u"Copy 5 items"_s));
    ProgressIndicatorDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = f.view->copyProgress()->dialog()) && dialog->isShowing());
    QTRY_VERIFY(dialog->title().startsWith(u"Exporting IMG_0001.jpeg"_s));
    QTRY_VERIFY(dialog->subtitle().contains(u'/'));
    screenshot(&f.window, u"pictures_copy_progress"_s);
    QVERIFY(tapDialogButton(u"Cancel"_s));
    QVERIFY(!dialog->isShowing());
    QTRY_COMPARE(SnackBar::currentText(&f.window), u"Copy canceled by the user."_s);
  }

  // The detail page: paging, zoom steps and slider, delete by Backspace, back to the album.
  void detailPage() {
    AlbumsViewFixture f;
    f.openFolder(0);
    doubleClick(f.list(), 1);
    Navigator* nav = f.flow()->navigator();
    QTRY_COMPARE(nav->currentRouteName(), u"/image/detail"_s);
    auto* page = qobject_cast<ImageDetailPage*>(nav->currentWidget());
    QVERIFY(page);
    ImageDetailView* v = page->view();
    QCOMPARE(v->counterText(), u"2 / 5"_s);
    QCOMPARE(v->nameText(), u"IMG_0002.jpeg"_s);
    QCOMPARE(v->scaleText(), u"100%"_s);
    QTRY_VERIFY(!v->imageView()->image().isNull());

    QTest::keyClick(v, Qt::Key_Left);
    QCOMPARE(v->counterText(), u"1 / 5"_s);
    QTest::keyClick(v, Qt::Key_Left);  // already at the first
    QCOMPARE(v->counterText(), u"1 / 5"_s);
    QTest::mouseClick(v->nextButton(), Qt::LeftButton);
    QTest::keyClick(v, Qt::Key_Right);
    QCOMPARE(v->counterText(), u"3 / 5"_s);

    QTest::keyClick(v, Qt::Key_Up);
    QCOMPARE(v->scaleText(), u"150%"_s);
    QTest::mouseClick(v->zoomInButton(), Qt::LeftButton);
    QCOMPARE(v->scaleText(), u"200%"_s);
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
    QTRY_COMPARE(v->counterText(), u"3 / 4"_s);
    QCOMPARE(v->nameText(), u"IMG_0004.jpeg"_s);
    QCOMPARE(f.bloc()->state().loadImagesInAlbumStatus.images.size(), 4);

    QTest::keyClick(v, Qt::Key_Delete);
    QTRY_VERIFY(f.window.dialogLayer()->topDialog());
    QVERIFY(tapDialogButton(u"Delete"_s));
    QTRY_COMPARE(v->counterText(), u"3 / 3"_s);

    QTest::mouseClick(v->backButton(), Qt::LeftButton);
    QTRY_COMPARE(nav->currentRouteName(), u"/image"_s);
    QTRY_COMPARE(f.list()->items()->rowCount(), 3);
  }

  // A sideways drag on the picture pages like the buttons, only past a threshold and more
  // sideways than up or down; on a zoomed-in picture it pans instead.
  void detailSwipe() {
    AlbumsViewFixture f;
    f.openFolder(0);
    doubleClick(f.list(), 1);
    Navigator* nav = f.flow()->navigator();
    QTRY_COMPARE(nav->currentRouteName(), u"/image/detail"_s);
    ImageDetailView* v = qobject_cast<ImageDetailPage*>(nav->currentWidget())->view();
    ZoomImageView* image = v->imageView();
    QCOMPARE(v->counterText(), u"2 / 5"_s);
    const QPoint centre = image->rect().center();
    const auto drag = [image, centre](QPoint by) {
      QTest::mousePress(image, Qt::LeftButton, {}, centre);
      QTest::mouseMove(image, centre + by / 2);
      QTest::mouseMove(image, centre + by);
      QTest::mouseRelease(image, Qt::LeftButton, {}, centre + by);
    };
    const int far = ZoomImageView::kSwipeDistance + 10;

    // Halfway through a swipe the picture follows the pointer.
    QTRY_VERIFY(!image->image().isNull());
    QTest::mousePress(image, Qt::LeftButton, {}, centre);
    QTest::mouseMove(image, centre - QPoint(200, 0));
    screenshot(&f.window, u"pictures_detail_swipe"_s);
    QTest::mouseRelease(image, Qt::LeftButton, {}, centre);  // back where it started: no paging
    QCOMPARE(v->counterText(), u"2 / 5"_s);

    drag({-far, 0});
    QCOMPARE(v->counterText(), u"3 / 5"_s);
    QCOMPARE(v->nameText(), u"IMG_0003.jpeg"_s);
    QVERIFY(v->hasFocus());
    drag({far, 10});
    QCOMPARE(v->counterText(), u"2 / 5"_s);
    drag({far, 0});
    drag({far, 0});  // already at the first
    QCOMPARE(v->counterText(), u"1 / 5"_s);
    drag({-(ZoomImageView::kSwipeDistance - 10), 0});  // too short
    drag({-far, far + 20});                            // more down than sideways
    QCOMPARE(v->counterText(), u"1 / 5"_s);

    QTest::keyClick(v, Qt::Key_Up);
    QCOMPARE(v->scaleText(), u"150%"_s);
    drag({-far, 0});
    QCOMPARE(v->counterText(), u"1 / 5"_s);
    QCOMPARE(image->pan(), QPointF(-far, 0));
    QTest::keyClick(v, Qt::Key_Down);
    QCOMPARE(image->pan(), QPointF());
    drag({-far, 0});
    QCOMPARE(v->counterText(), u"2 / 5"_s);
  }

  // A picture missing on the telescope shows the failure text and can still be deleted; the
  // last one deleted goes back to the album.
  void detailMissingPictureAndLastDelete() {
    AlbumsViewFixture f;
    f.openFolder(0);
    QFile::remove(f.media.picturesDir() + u"/Album 1/IMG_0005.jpeg"_s);
    QTest::keyClick(f.view, Qt::Key_A, Qt::ControlModifier);
    doubleClick(f.list(), 4);
    Navigator* nav = f.flow()->navigator();
    QTRY_COMPARE(nav->currentRouteName(), u"/image/detail"_s);
    ImageDetailView* v = qobject_cast<ImageDetailPage*>(nav->currentWidget())->view();
    QTRY_VERIFY(v->imageView()->isFailureShown());
    for (int left = 5; left > 0; --left) {
      QTest::keyClick(v, Qt::Key_Delete);
      QVERIFY(tapDialogButton(u"Delete"_s));
      if (left > 1) QTRY_COMPARE(v->counterText(), u"%1 / %2"_s.arg(left - 1).arg(left - 1));
    }
    QTRY_COMPARE(nav->currentRouteName(), u"/image"_s);
    QTRY_COMPARE(f.list()->items()->rowCount(), 0);
  }

  void unknownRouteFails() {
    AlbumsViewFixture f;
    try {
      f.flow()->navigator()->push(u"/image/nothing"_s);
      QFAIL("no failure");
    } catch (const std::invalid_argument& e) {
      QCOMPARE(QString::fromUtf8(e.what()), u"Unknown route: /image/nothing"_s);
    }
  }
};

TELVANE_TEST_MAIN(AlbumsViewTest)
#include "albums_view_test.moc"
