// What the pictures tab and the videos tab share, as one table over both, against the
// simulator's file service on loopback: opening, Back and refresh (each twice in a row), the
// keys of the selection, copying the selection, deleting files and folders with confirmation,
// and the reset after all data is deleted elsewhere.
#include "event/all_data_deleted.h"
#include "support/media_tab_fixture.h"
#include "support/media_ui.h"
#include "support/sim_media.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "util/event_bus.h"
#include "widget/progress_indicator_dialog.h"
#include "widget/snack_bar.h"
#include "widget/tap_icon.h"
#include "widget/unified_back_button.h"

#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include "widget/transfer_report_dialog.h"

using namespace Qt::StringLiterals;
using namespace media_ui;
using Tab = MediaTabFixture::Tab;

namespace {
QString nameOf(MediaItemView* view, int row) {
  return view->items()->index(row).data().toString();
}

// The files of `folder` whose name starts with the base name of one of `names` (so a picture's
// ".raw" companion counts with it).
QStringList filesNamedLikeMediaBrowsers(const QString& folder, const QStringList& names) {
  QStringList found;
  for (const QString& file : QDir(folder).entryList(QDir::Files))
    for (const QString& name : names)
      if (file.startsWith(QFileInfo(name).completeBaseName() + u'.')) found << file;
  return found;
}
}  // namespace

class MediaBrowsersTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }

  // A double click opens an album or folder ("Back" replaces the logo) and shows its files with
  // their type and size texts; Back closes it, twice in a row; refresh reloads the albums or
  // folders twice in a row, and with one open its files, twice in a row.
  void openBackAndRefreshTwice_data() {
    QTest::addColumn<Tab>("tab");
    QTest::addColumn<QString>("secondFolder");
    QTest::addColumn<QString>("firstFile");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("size");
    // (a picture's size is its JPEG's, which the generator varies)
    QTest::newRow("pictures") << Tab::pictures << u"Album 2"_s << u"IMG_0006.jpeg"_s
                              << u"JPEG Image"_s << QString();
    // (the order of a folder's videos is the telescope's)
    QTest::newRow("videos") << Tab::videos << u"Videos 2"_s << QString() << u"MP4 Video"_s
                            << u"200.00 KB"_s;
  }
  void openBackAndRefreshTwice() {
    QFETCH(Tab, tab);
    QFETCH(QString, secondFolder);
    QFETCH(QString, firstFile);
    QFETCH(QString, type);
    QFETCH(QString, size);
    MediaTabFixture f(tab);
    QVERIFY(!f.bar->isBackVisible());
    QTRY_COMPARE(f.grid()->items()->rowCount(), 2);
    QCOMPARE(nameOf(f.grid(), 1), secondFolder);
    screenshot(&f.window, QString::fromLatin1(QTest::currentDataTag()) + u"_grid"_s);

    for (int round = 0; round < 2; ++round) {
      f.openFolder(1);
      QVERIFY(f.bar->isBackVisible());
      QCOMPARE(checkedRows(f.grid()), u"1"_s);
      if (!firstFile.isEmpty()) QCOMPARE(nameOf(f.list(), 0), firstFile);
      QCOMPARE(f.list()->items()->index(0).data(MediaItemsModel::TypeRole).toString(), type);
      if (!size.isEmpty())
        QCOMPARE(f.list()->items()->index(0).data(MediaItemsModel::SizeRole).toString(), size);
      if (round == 0)
        screenshot(&f.window, QString::fromLatin1(QTest::currentDataTag()) + u"_folder"_s);
      QTest::mouseClick(f.bar->backButton(), Qt::LeftButton);
      QTRY_VERIFY(!f.view->isOpenLayerShown());
      QVERIFY(!f.bar->isBackVisible());
      QVERIFY(f.bar->logo()->isVisible());
    }

    const int folders = f.folderListings();
    QTest::mouseClick(f.bar->refreshButton(), Qt::LeftButton);
    QTest::mouseClick(f.bar->refreshButton(), Qt::LeftButton);
    QTRY_COMPARE(f.folderListings(), folders + 2);
    QTRY_COMPARE(f.grid()->items()->rowCount(), 2);

    f.openFolder(0);
    const int files = f.fileListings();
    QTest::mouseClick(f.bar->refreshButton(), Qt::LeftButton);
    QTest::mouseClick(f.bar->refreshButton(), Qt::LeftButton);
    QTRY_COMPARE(f.fileListings(), files + 2);
    QTRY_VERIFY(!f.view->listCover()->isActive());
    QCOMPARE(f.list()->items()->rowCount(), f.filesPerFolder());
    QVERIFY(f.view->isOpenLayerShown());
  }

  // Click, Shift range, Ctrl+A, Ctrl-click off, a right click on a selected file keeps the
  // selection, a tap on empty space clears it.
  void selectWithKeys_data() { addBothTabs(); }
  void selectWithKeys() {
    QFETCH(Tab, tab);
    MediaTabFixture f(tab);
    f.openFolder(0);
    const int last = f.filesPerFolder() - 1;
    click(f.list(), 0);
    QTRY_COMPARE(checkedRows(f.list()), u"0"_s);
    click(f.list(), 2, Qt::ShiftModifier);
    QTRY_COMPARE(checkedRows(f.list()), u"0,1,2"_s);
    QTest::keyClick(f.view, Qt::Key_A, Qt::ControlModifier);
    QStringList all;
    for (int r = 0; r <= last; ++r) all << QString::number(r);
    QTRY_COMPARE(checkedRows(f.list()), all.join(u','));
    click(f.list(), last, Qt::ControlModifier);
    all.removeLast();
    QTRY_COMPARE(checkedRows(f.list()), all.join(u','));
    rightClick(f.list(), 1);
    QTRY_VERIFY(menuTexts().contains(u"Copy %1 items to computer"_s.arg(last)));
    QCOMPARE(checkedRows(f.list()), all.join(u','));
    ContextMenuHelper::instance().hideContextMenu();

    const QPoint empty(20, f.list()->itemRect(last).bottom() + 30);
    QTest::mouseClick(f.list()->viewport(), Qt::LeftButton, {}, empty);
    QTRY_COMPARE(checkedRows(f.list()), QString());
  }

  // A Ctrl- or Shift-click whose key is up again before the double-click interval ends still
  // counts as one: the keys held at the press decide.
  void quickModifiedClick_data() {
    QTest::addColumn<Tab>("tab");
    QTest::addColumn<Qt::KeyboardModifier>("modifier");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("checked");
    for (const Tab tab : {Tab::pictures, Tab::videos}) {
      const char* name = tab == Tab::pictures ? "pictures" : "videos";
      QTest::addRow("%s, Ctrl", name) << tab << Qt::ControlModifier << Qt::Key_Control << u"0,2"_s;
      QTest::addRow("%s, Shift", name) << tab << Qt::ShiftModifier << Qt::Key_Shift << u"0,1,2"_s;
    }
  }
  void quickModifiedClick() {
    QFETCH(Tab, tab);
    QFETCH(Qt::KeyboardModifier, modifier);
    QFETCH(Qt::Key, key);
    QFETCH(QString, checked);
    MediaTabFixture f(tab);
    f.openFolder(0);
    click(f.list(), 0);
    QTRY_COMPARE(checkedRows(f.list()), u"0"_s);
    QTest::keyPress(f.view, key, modifier);
    click(f.list(), 2, modifier);
    QTest::keyRelease(f.view, key);
    QTRY_COMPARE(checkedRows(f.list()), checked);
    // The key is up: the next click is a plain one again.
    click(f.list(), 3);
    QTRY_COMPARE(checkedRows(f.list()), u"3"_s);
  }

  // The file menu on a selected file keeps the selection; its copy item copies the selected
  // files (pictures with their ".raw" companions) byte for byte; closing the folder picker
  // without a choice copies nothing.
  void copySelection_data() {
    QTest::addColumn<Tab>("tab");
    QTest::addColumn<QStringList>("menu");
    QTest::newRow("pictures") << Tab::pictures
                              << QStringList{u"Open"_s, u"Copy 2 items to computer"_s, u"Delete"_s};
    QTest::newRow("videos") << Tab::videos
                            << QStringList{u"Copy 2 items to computer"_s, u"Delete"_s};
  }
  void copySelection() {
    QFETCH(Tab, tab);
    QFETCH(QStringList, menu);
    MediaTabFixture f(tab);
    f.openFolder(0);
    click(f.list(), 0);
    QTRY_COMPARE(checkedRows(f.list()), u"0"_s);
    click(f.list(), 2, Qt::ControlModifier);
    QTRY_COMPARE(checkedRows(f.list()), u"0,2"_s);
    rightClick(f.list(), 2);
    QTRY_COMPARE(menuTexts(), menu);
    QCOMPARE(checkedRows(f.list()), u"0,2"_s);
    screenshot(&f.window, QString::fromLatin1(QTest::currentDataTag()) + u"_menu"_s);

    QVERIFY(tapMenuEntry(u"Copy"_s));  // the picker is closed without a choice
    QVERIFY(!ContextMenuHelper::instance().isShowing());
    QVERIFY(!f.view->copyProgress()->dialog());

    QTemporaryDir target;
    f.pickedFolder = target.path();
    rightClick(f.list(), 2);
    QVERIFY(tapMenuEntry(u"Copy"_s));
    QTRY_COMPARE(SnackBar::currentText(&f.window), u"Copy completed!"_s);
    QVERIFY(!f.view->copyProgress()->dialog()->isShowing());
    const QString source = f.foldersDir() + u'/' + nameOf(f.grid(), 0);
    QStringList expected =
        filesNamedLikeMediaBrowsers(source, {nameOf(f.list(), 0), nameOf(f.list(), 2)});
    expected.sort();
    QCOMPARE(expected.size(), tab == Tab::pictures ? 4 : 2);
    QCOMPARE(filesBelow(target.path()), expected);
    for (const QString& name : expected)
      QCOMPARE(fileBytes(target.path() + u'/' + name), fileBytes(source + u'/' + name));
  }

  // Two files selected by Shift: Delete asks, then deletes both (pictures with their companions)
  // and clears the selection.
  void deleteFilesWithConfirmation_data() { addBothTabs(); }
  void deleteFilesWithConfirmation() {
    QFETCH(Tab, tab);
    MediaTabFixture f(tab);
    f.openFolder(0);
    click(f.list(), 1);
    QTRY_COMPARE(checkedRows(f.list()), u"1"_s);
    click(f.list(), 2, Qt::ShiftModifier);
    QTRY_COMPARE(checkedRows(f.list()), u"1,2"_s);
    const QString folder = f.foldersDir() + u'/' + nameOf(f.grid(), 0);
    const QStringList doomed{nameOf(f.list(), 1), nameOf(f.list(), 2)};
    QVERIFY(!filesNamedLikeMediaBrowsers(folder, doomed).isEmpty());
    rightClick(f.list(), 1);
    QVERIFY(tapMenuEntry(u"Delete"_s));
    QVERIFY(tapDialogButton(u"Delete"_s));
    QTRY_COMPARE(f.list()->items()->rowCount(), f.filesPerFolder() - 2);
    QCOMPARE(checkedRows(f.list()), QString());
    QCOMPARE(filesNamedLikeMediaBrowsers(folder, doomed), QStringList());
  }

  // The album or folder menu: Delete asks about the selected ones ("Cancel" keeps them, "Delete"
  // deletes them); "Open" opens.
  void deleteFolderWithConfirmation_data() { addBothTabs(); }
  void deleteFolderWithConfirmation() {
    QFETCH(Tab, tab);
    MediaTabFixture f(tab);
    QTRY_COMPARE(f.grid()->items()->rowCount(), 2);
    click(f.grid(), 0);
    QTRY_COMPARE(checkedRows(f.grid()), u"0"_s);
    rightClick(f.grid(), 1);  // not selected, nothing held: it becomes the only one
    QTRY_COMPARE(menuTexts(), (QStringList{u"Open"_s, u"Delete"_s,
                                           u"Delete copied files from the telescope"_s}));
    QCOMPARE(checkedRows(f.grid()), u"1"_s);
    screenshot(&f.window, QString::fromLatin1(QTest::currentDataTag()) + u"_folder_menu"_s);
    QVERIFY(tapMenuEntry(u"Delete"_s));
    QTRY_VERIFY(f.window.dialogLayer()->topDialog());
    bool asked = false;
    for (auto* l : f.window.dialogLayer()->topDialog()->findChildren<QLabel*>())
      asked |= l->text() == u"Are you sure to delete the 1 items?"_s;
    QVERIFY(asked);
    QVERIFY(tapDialogButton(u"Cancel"_s));
    QCOMPARE(f.grid()->items()->rowCount(), 2);

    const QString kept = nameOf(f.grid(), 0);
    const QString doomed = nameOf(f.grid(), 1);
    rightClick(f.grid(), 1);
    QVERIFY(tapMenuEntry(u"Delete"_s));
    QVERIFY(tapDialogButton(u"Delete"_s));
    QTRY_COMPARE(f.grid()->items()->rowCount(), 1);
    QCOMPARE(nameOf(f.grid(), 0), kept);
    QVERIFY(!QDir(f.foldersDir() + u'/' + doomed).exists());

    rightClick(f.grid(), 0);
    QVERIFY(tapMenuEntry(u"Open"_s));
    QTRY_VERIFY(f.view->isOpenLayerShown());
    QTRY_COMPARE(f.list()->items()->rowCount(), f.filesPerFolder());
  }

  // A copy with a failing file ends with the counts and lists the failed name; a second copy
  // fetches only that file. Then "Delete copied files from the telescope" on the folder asks,
  // deletes the files whose copies are whole and keeps the one whose copy changed on disk and
  // the one replaced on the telescope since it was copied, each with its reason.
  void honestEndingAndDeleteCopied_data() { addBothTabs(); }
  void honestEndingAndDeleteCopied() {
    QFETCH(Tab, tab);
    MediaTabFixture f(tab);
    f.openFolder(0);
    const QString folderName = nameOf(f.grid(), 0);
    const QString failing = nameOf(f.list(), 1);
    f.media.server().addFault(
        SimHttpFault{.path = "/fm.cgi",
                     .params = {{"op", "file"}, {"name", failing.toStdString()}},
                     .status = 500});
    QTemporaryDir target;
    f.pickedFolder = target.path();
    QTest::keyClick(f.view, Qt::Key_A, Qt::ControlModifier);
    QTRY_COMPARE(checkedRows(f.list()).count(u',') + 1, f.filesPerFolder());
    rightClick(f.list(), 0);
    QVERIFY(tapMenuEntry(u"Copy"_s));
    const int copied = tab == Tab::pictures ? 2 * f.filesPerFolder() - 1 : f.filesPerFolder() - 1;
    const QString ending = u"%1 copied, 0 already on this PC, 1 failed"_s.arg(copied);
    QTRY_COMPARE_WITH_TIMEOUT(SnackBar::currentText(&f.window), ending, 20000);
    auto* report = qobject_cast<TransferReportDialog*>(f.window.dialogLayer()->topDialog());
    QVERIFY(report);
    QCOMPARE(report->lineTexts().size(), 1);
    QVERIFY(report->lineTexts().first().startsWith(folderName + u'/' + failing + u": "_s));
    QCOMPARE(report->list()->accessibleName(), u"Files not copied"_s);
    screenshot(&f.window, QString::fromLatin1(QTest::currentDataTag()) + u"_copy_failures"_s);
    QTest::keyClick(report, Qt::Key_Escape);
    QTRY_VERIFY(!f.window.dialogLayer()->topDialog());

    f.media.server().clearFaults();
    rightClick(f.list(), 0);
    QVERIFY(tapMenuEntry(u"Copy"_s));
    QTRY_COMPARE_WITH_TIMEOUT(SnackBar::currentText(&f.window), u"Copy completed!"_s, 20000);

    // One copy changes on disk: its original must stay on the telescope.
    const QString changed = nameOf(f.list(), 0);
    QFile copy(target.path() + u'/' + changed);
    QVERIFY(copy.open(QIODevice::ReadWrite));
    copy.seek(10);
    copy.write("x");
    copy.close();
    const QString replaced = nameOf(f.list(), 1);
    QVERIFY(f.media.server().replaceFile(
        QDir(f.media.root())
            .relativeFilePath(f.foldersDir() + u'/' + folderName + u'/' + replaced)));
    QTest::mouseClick(f.bar->backButton(), Qt::LeftButton);
    QTRY_VERIFY(!f.view->isOpenLayerShown());
    rightClick(f.grid(), 0);
    QVERIFY(tapMenuEntry(u"Delete copied files from the telescope"_s));
    QTRY_VERIFY(f.window.dialogLayer()->topDialog());
    screenshot(&f.window, QString::fromLatin1(QTest::currentDataTag()) + u"_delete_copied_ask"_s);
    QTest::keyClick(f.window.dialogLayer()->topDialog(), Qt::Key_Escape);  // Escape cancels
    QTRY_VERIFY(!f.window.dialogLayer()->topDialog());
    QCOMPARE(filesBelow(f.foldersDir() + u'/' + folderName).size(),
             tab == Tab::pictures ? 2 * f.filesPerFolder() : f.filesPerFolder());

    rightClick(f.grid(), 0);
    QVERIFY(tapMenuEntry(u"Delete copied files from the telescope"_s));
    QTRY_VERIFY(f.window.dialogLayer()->topDialog());
    QTest::keyClick(f.window.dialogLayer()->topDialog(), Qt::Key_Return);  // Enter deletes
    QTRY_VERIFY_WITH_TIMEOUT(
        qobject_cast<TransferReportDialog*>(f.window.dialogLayer()->topDialog()), 20000);
    report = qobject_cast<TransferReportDialog*>(f.window.dialogLayer()->topDialog());
    QVERIFY(report->titleLabel()->text().startsWith(
        u"Deleted %1 files, freed "_s.arg(f.filesPerFolder() - 2)));
    QVERIFY(report->titleLabel()->text().endsWith(u"; kept 2."_s));
    QVERIFY(report->lineTexts().contains(folderName + u'/' + changed +
                                         u": kept: the copy's bytes changed"_s));
    QVERIFY2(
        report->lineTexts().contains(folderName + u'/' + replaced +
                                     u": kept: changed on the telescope since it was copied"_s),
        qPrintable(report->lineTexts().join(u'\n')));
    screenshot(&f.window,
               QString::fromLatin1(QTest::currentDataTag()) + u"_delete_copied_report"_s);
    const QStringList left = filesBelow(f.foldersDir() + u'/' + folderName);
    QVERIFY(left.contains(changed));
    QVERIFY(left.contains(replaced));
    QCOMPARE(left.size(), tab == Tab::pictures ? 4 : 2);
  }

  // All data deleted elsewhere: the open album or folder closes and the list loads again.
  void allDataDeletedClosesAndReloads_data() { addBothTabs(); }
  void allDataDeletedClosesAndReloads() {
    QFETCH(Tab, tab);
    MediaTabFixture f(tab);
    f.openFolder(0);
    const int before = f.folderListings();
    EventBus::instance().fire(AllDataDeleted{});
    QTRY_VERIFY(!f.view->isOpenLayerShown());
    QTRY_COMPARE(f.folderListings(), before + 1);
    QVERIFY(!f.bar->isBackVisible());
  }
};

TELVANE_TEST_MAIN(MediaBrowsersTest)
#include "media_browsers_test.moc"
