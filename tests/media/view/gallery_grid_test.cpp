// The galleries' grid and keys, as one table over both tabs, against the simulator's file
// service: the keys of file managers (Ctrl+A, Delete with Cancel as the default, Enter, the
// arrows; Backspace deletes nothing), the grid's zoom (Ctrl+wheel, Ctrl+plus/minus, the slider,
// their bounds), the grid/list switch, and the badges (a RAW companion on the telescope, a copy
// on this PC).
#include "media/model/gallery_rules.h"
#include "media/view/image_detail_page.h"
#include "support/media_tab_fixture.h"
#include "support/media_ui.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "widget/button_dialog.h"
#include "widget/dialog_button.h"
#include "widget/snack_bar.h"
#include "widget/tap_icon.h"
#include "widget/unified_back_button.h"

#include <QApplication>
#include <QCheckBox>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

using namespace Qt::StringLiterals;
using namespace media_ui;
using Tab = MediaTabFixture::Tab;

namespace {
// The selection as row numbers "0,2" (as media_ui::checkedRows writes it).
QString rows(std::initializer_list<int> list) {
  QStringList out;
  for (int r : list) out << QString::number(r);
  return out.join(u',');
}

void ctrlWheel(MediaItemView* view, int notches) {
  const QPointF at = view->viewport()->rect().center();
  QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), {}, QPoint(0, 120 * notches),
                    Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view->viewport(), &wheel);
}

ButtonDialog* topDialog(MediaTabFixture& f) {
  return qobject_cast<ButtonDialog*>(f.window.dialogLayer()->topDialog());
}
}  // namespace

class GalleryGridTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }

  // Keys in an open album or folder (or, "in grid", on the albums and folders themselves): the
  // selection they leave, and whether a delete confirmation opened.
  void keys_data() {
    QTest::addColumn<Tab>("tab");
    QTest::addColumn<bool>("inFolders");
    QTest::addColumn<QList<int>>("selected");  // clicked in this order (Ctrl after the first)
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("expected");  // "down" : one line below the first
    QTest::addColumn<bool>("asksToDelete");
    for (Tab tab : {Tab::pictures, Tab::videos}) {
      const char* t = tab == Tab::pictures ? "pictures" : "videos";
      const auto row = [&](const char* name, bool folders, QList<int> selected, int key,
                           int modifiers, QString expected, bool asks) {
        QTest::addRow("%s: %s", t, name)
            << tab << folders << selected << key << modifiers << expected << asks;
      };
      const int n = MediaTabFixture::kFilesPerFolder[int(tab)];
      QStringList all;
      for (int i = 0; i < n; ++i) all << QString::number(i);
      row("Ctrl+A selects all", false, {}, Qt::Key_A, Qt::ControlModifier, all.join(u','), false);
      row("Right selects the next only", false, {0}, Qt::Key_Right, 0, rows({1}), false);
      row("Right from the last selected", false, {2, 0}, Qt::Key_Right, 0, rows({1}), false);
      row("Left at the first stays", false, {0}, Qt::Key_Left, 0, rows({0}), false);
      row("Down goes a line down", false, {0}, Qt::Key_Down, 0, u"down"_s, false);
      row("Up on the first line stays", false, {1}, Qt::Key_Up, 0, rows({1}), false);
      row("an arrow with nothing selected takes the first", false, {}, Qt::Key_Right, 0, rows({0}),
          false);
      row("Right in the folder grid", true, {0}, Qt::Key_Right, 0, rows({1}), false);
      row("Delete asks", false, {1, 2}, Qt::Key_Delete, 0, rows({1, 2}), true);
      row("Delete asks for folders", true, {1}, Qt::Key_Delete, 0, rows({1}), true);
      row("Backspace deletes nothing", false, {1}, Qt::Key_Backspace, 0, rows({1}), false);
      row("Delete with nothing selected asks nothing", false, {}, Qt::Key_Delete, 0, QString(),
          false);
    }
  }
  void keys() {
    QFETCH(Tab, tab);
    QFETCH(bool, inFolders);
    QFETCH(QList<int>, selected);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, expected);
    QFETCH(bool, asksToDelete);
    MediaTabFixture f(tab);
    if (!inFolders) f.openFolder(0);
    QTRY_COMPARE(f.grid()->items()->rowCount(), 2);
    MediaItemView* view = inFolders ? f.grid() : f.list();
    for (qsizetype i = 0; i < selected.size(); ++i) {
      click(view, selected[i], i == 0 ? Qt::NoModifier : Qt::ControlModifier);
      QTRY_VERIFY(view->items()->isChecked(selected[i]));
    }
    QTest::keyClick(f.view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (expected == u"down"_s)
      expected = QString::number(std::min(view->itemsPerLine(), view->items()->rowCount() - 1));
    QTRY_COMPARE(checkedRows(view), expected);
    if (!asksToDelete) {
      QVERIFY(!f.window.dialogLayer()->topDialog());
      return;
    }
    ButtonDialog* dialog = topDialog(f);
    QVERIFY(dialog);
    QCOMPARE(dialog->titleLabel()->text(),
             u"Are you sure to delete the %1 items?"_s.arg(selected.size()));
    // Cancel is the default: Enter keeps everything.
    QCOMPARE(QApplication::focusWidget(), dialog->negativeButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!f.window.dialogLayer()->topDialog());
    QTest::qWait(0);
    QCOMPARE(view->items()->rowCount(), inFolders ? 2 : f.filesPerFolder());
    QCOMPARE(checkedRows(view), expected);
  }

  // Enter opens the selected album or folder, then the selected picture (the detail page, which
  // Escape leaves) or video (the player).
  void enterOpens_data() { addBothTabs(); }
  void enterOpens() {
    QFETCH(Tab, tab);
    MediaTabFixture f(tab);
    QTRY_COMPARE(f.grid()->items()->rowCount(), 2);
    click(f.grid(), 1);
    QTRY_COMPARE(checkedRows(f.grid()), u"1"_s);
    QTest::keyClick(f.view, Qt::Key_Return);
    QTRY_VERIFY(f.view->isOpenLayerShown());
    QTRY_COMPARE(f.list()->items()->rowCount(), f.filesPerFolder());
    click(f.list(), 2);
    QTRY_COMPARE(checkedRows(f.list()), u"2"_s);
    QTest::keyClick(f.view, Qt::Key_Enter);
    Navigator* nav = tab == Tab::pictures ? f.pictureTab->navigator() : f.videoTab->navigator();
    const QString detail = tab == Tab::pictures ? u"/image/detail"_s : u"/video/player"_s;
    QTRY_COMPARE(nav->currentRouteName(), detail);
    if (tab == Tab::pictures) {
      auto* page = qobject_cast<ImageDetailPage*>(nav->currentWidget());
      QVERIFY(page);
      QCOMPARE(page->view()->counterText(), u"3 / 5"_s);
      QTRY_VERIFY(page->view()->hasFocus());
      // Stretched at first; "Show unstretched" shows the darker picture as stored.
      ZoomImageView* shown = page->view()->imageView();
      QTRY_VERIFY(!shown->image().isNull());
      const auto meanLevel = [](const QImage& image) {
        double sum = 0;
        for (int y = 0; y < image.height(); y += 3)
          for (int x = 0; x < image.width(); x += 3) sum += qGray(image.pixel(x, y));
        return sum / ((image.height() + 2) / 3 * ((image.width() + 2) / 3));
      };
      const double stretched = meanLevel(shown->image());
      QCheckBox* toggle = page->view()->unstretchedToggle();
      QCOMPARE(toggle->accessibleName(), u"Show unstretched"_s);
      toggle->click();
      QTRY_VERIFY(!shown->image().isNull() && meanLevel(shown->image()) < stretched / 2);
      QTRY_VERIFY(page->view()->hasFocus());
      QTest::keyClick(page->view(), Qt::Key_Escape);
      QTRY_COMPARE(nav->currentRouteName(), u"/image"_s);
      QCOMPARE(checkedRows(f.list()), u"2"_s);
    }
  }

  // The grid's thumbnails: 160 px at first; Ctrl+wheel, Ctrl+plus/minus, the buttons and the
  // slider change them within 96..320 px; Ctrl+0 goes back to 160.
  void zoom_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("edge");
    QTest::newRow("wheel up a notch") << u"wheel"_s << 1 << 200;
    QTest::newRow("wheel down two") << u"wheel"_s << -2 << 102;
    QTest::newRow("wheel far up stops at 320") << u"wheel"_s << 12 << 320;
    QTest::newRow("Ctrl+plus") << u"keys"_s << 1 << 200;
    QTest::newRow("Ctrl+minus far stops at 96") << u"keys"_s << -9 << 96;
    QTest::newRow("larger button") << u"buttons"_s << 2 << 250;
    QTest::newRow("smaller button") << u"buttons"_s << -1 << 128;
    QTest::newRow("slider") << u"slider"_s << 275 << 275;
    QTest::newRow("slider beyond") << u"slider"_s << 999 << 320;
  }
  void zoom() {
    QFETCH(QString, how);
    QFETCH(int, steps);
    QFETCH(int, edge);
    MediaTabFixture f(Tab::pictures);
    f.openFolder(0);
    MediaItemView* grid = f.list();
    QCOMPARE(grid->mode(), MediaItemView::Mode::grid);
    QCOMPARE(grid->tileEdge(), gallery_rules::kDefaultTileEdge);
    QCOMPARE(grid->decorationSize(), QSize(160, 160));
    const int widthBefore = grid->itemRect(0).width();
    QSlider* slider = f.view->tileSizeSlider();
    QCOMPARE(slider->accessibleName(), u"Thumbnail size"_s);
    QCOMPARE(slider->minimum(), 96);
    QCOMPARE(slider->maximum(), 320);
    if (how == u"wheel"_s) {
      ctrlWheel(grid, steps);
    } else if (how == u"keys"_s) {
      for (int i = 0; i < std::abs(steps); ++i)
        QTest::keyClick(f.view, steps > 0 ? Qt::Key_Plus : Qt::Key_Minus, Qt::ControlModifier);
    } else if (how == u"buttons"_s) {
      auto* button = f.view->findChild<TapIcon*>(steps > 0 ? u"LargerTiles"_s : u"SmallerTiles"_s);
      QVERIFY(button);
      QCOMPARE(button->accessibleName(),
               steps > 0 ? u"Larger thumbnails"_s : u"Smaller thumbnails"_s);
      for (int i = 0; i < std::abs(steps); ++i) QTest::mouseClick(button, Qt::LeftButton);
    } else {
      slider->setValue(steps);
    }
    QCOMPARE(grid->tileEdge(), edge);
    QCOMPARE(f.view->fileTileEdge(), edge);
    QCOMPARE(slider->value(), edge);
    QTRY_COMPARE(grid->itemRect(0).width() > widthBefore, edge > 160);
    // Larger tiles get their thumbnails again at the new size.
    QTRY_VERIFY(grid->items()->hasDecoration(0));
    QTest::keyClick(f.view, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(grid->tileEdge(), 160);
  }

  // The list stays as a view option; its switch says what it does, and zoom keys do nothing
  // there.
  void gridOrList_data() { addBothTabs(); }
  void gridOrList() {
    QFETCH(Tab, tab);
    MediaTabFixture f(tab);
    f.openFolder(0);
    TapIcon* toggle = f.view->viewModeButton();
    QCOMPARE(toggle->accessibleName(), u"Show as list"_s);
    QTest::mouseClick(toggle, Qt::LeftButton);
    QCOMPARE(f.list()->mode(), MediaItemView::Mode::list);
    QCOMPARE(toggle->accessibleName(), u"Show as grid"_s);
    QCOMPARE(f.list()->decorationSize(), QSize(22, 22));
    QVERIFY(!f.view->tileSizeSlider()->isEnabled());
    QTest::keyClick(f.view, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(f.view->fileTileEdge(), 160);
    // Rows of a list: Down moves one row.
    click(f.list(), 0);
    QTRY_COMPARE(checkedRows(f.list()), u"0"_s);
    QTest::keyClick(f.view, Qt::Key_Down);
    QTRY_COMPARE(checkedRows(f.list()), u"1"_s);
    QTest::mouseClick(toggle, Qt::LeftButton);
    QCOMPARE(f.list()->mode(), MediaItemView::Mode::grid);
    // Thumbnails again at the tiles' size (the sample videos here have no picture to show).
    if (tab == Tab::pictures) QTRY_VERIFY(f.list()->items()->hasDecoration(0));
  }

  // The grid or list and the thumbnail size are kept for the next time (both tabs share them).
  void viewChoicesKept() {
    {
      MediaTabFixture f(Tab::pictures);
      f.openFolder(0);
      f.view->tileSizeSlider()->setValue(250);
      QTest::mouseClick(f.view->viewModeButton(), Qt::LeftButton);
      QCOMPARE(f.list()->mode(), MediaItemView::Mode::list);
    }
    {
      MediaTabFixture f(Tab::videos);
      QCOMPARE(f.list()->mode(), MediaItemView::Mode::list);
      QCOMPARE(f.view->fileTileEdge(), 250);
      QCOMPARE(f.list()->tileEdge(), 250);
      // Back to the defaults for the other tests.
      QTest::mouseClick(f.view->viewModeButton(), Qt::LeftButton);
      f.view->tileSizeSlider()->setValue(160);
    }
    MediaTabFixture f(Tab::pictures);
    QCOMPARE(f.list()->mode(), MediaItemView::Mode::grid);
    QCOMPARE(f.view->fileTileEdge(), 160);
  }

  // An album or folder tile shows its count and its newest picture or video poster.
  void folderCovers_data() { addBothTabs(); }
  void folderCovers() {
    QFETCH(Tab, tab);
    MediaTabFixture f(tab);
    MediaItemsModel* tiles = f.grid()->items();
    const QString count = tab == Tab::pictures ? u"5 pictures"_s : u"4 videos"_s;
    QTRY_COMPARE(tiles->index(1).data(MediaItemsModel::CaptionRole).toString(), count);
    QVERIFY(tiles->data(tiles->index(1), Qt::AccessibleTextRole).toString().contains(count));
    if (tab == Tab::pictures) {
      QTRY_VERIFY(tiles->hasDecoration(0));
      // The newest is the one with the latest time: make the second picture the newest.
      QVERIFY(f.media.server().changeFile(u"Pictures/Album 1/IMG_0002.jpeg"_s));
      QTest::mouseClick(f.bar->refreshButton(), Qt::LeftButton);
      const auto newest = [&f]() -> QString {
        const auto& covers = f.pictureTab->home()->albums()->bloc()->state().albumCovers;
        const auto it = covers.constFind(u"Album 1"_s);
        return it != covers.cend() && it->newest ? it->newest->url : QString();
      };
      QTRY_COMPARE(newest(), u"IMG_0002.jpeg"_s);
      QTRY_VERIFY(tiles->hasDecoration(0));
    }
    // Selection still works on the tiles as they are drawn again.
    click(f.grid(), 1);
    QTRY_COMPARE(checkedRows(f.grid()), u"1"_s);
  }

  // A picture whose RAW companion the telescope holds has the RAW badge, one without has none;
  // a picture copied to this PC has the copy badge until its copy is gone.
  void badges() {
    MediaTabFixture f(Tab::pictures);
    QVERIFY(QFile::remove(f.media.picturesDir() + u"/Album 1/IMG_0002.raw"_s));
    f.openFolder(0);
    MediaItemsModel* items = f.list()->items();
    QTRY_VERIFY(items->badges(0) & MediaItemsModel::rawBadge);
    QTRY_VERIFY(items->badges(4) & MediaItemsModel::rawBadge);
    QCOMPARE(items->badges(1), 0);
    QVERIFY(
        items->data(items->index(0), Qt::AccessibleTextRole).toString().contains(u"with RAW"_s));

    QTemporaryDir target;
    f.pickedFolder = target.path();
    click(f.list(), 2);
    QTRY_COMPARE(checkedRows(f.list()), u"2"_s);
    rightClick(f.list(), 2);
    QVERIFY(tapMenuEntry(u"Copy"_s));
    QTRY_COMPARE(SnackBar::currentText(&f.window), u"Copy completed!"_s);
    QTRY_VERIFY(items->badges(2) & MediaItemsModel::copiedBadge);
    QVERIFY(!(items->badges(3) & MediaItemsModel::copiedBadge));
    QVERIFY(items->data(items->index(2), Qt::AccessibleTextRole)
                .toString()
                .contains(u"copied to this PC"_s));

    // The copy deleted on the PC: no badge at the next visit.
    QVERIFY(QFile::remove(target.path() + u"/IMG_0003.jpeg"_s));
    QTest::mouseClick(f.bar->backButton(), Qt::LeftButton);
    QTRY_VERIFY(!f.view->isOpenLayerShown());
    f.openFolder(0);
    QTRY_VERIFY(items->badges(0) & MediaItemsModel::rawBadge);
    QCOMPARE(items->badges(2) & MediaItemsModel::copiedBadge, 0);
  }
};

TELVANE_TEST_MAIN(GalleryGridTest)
#include "gallery_grid_test.moc"
