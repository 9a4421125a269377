// The toolbox tab and the RAW conversion page in the application window, with the file dialogs
// and the library's function faked at their seams: the batch, its messages, the busy overlay,
// the switch, the format, the information dialog, a missing library. End to end: a RAW picture
// copied from the simulated telescope converts with the real library.
#include "raw/view/raw_change.h"
#include "raw/view/toolbox_raw.h"
#include "repository/scopelink_client.h"
#include "support/app_fixture.h"
#include "support/fake_raw_tools.h"
#include "support/media_ui.h"
#include "support/sim_media.h"
#include "support/test_env.h"
#include "toolbox_home/view/toolbox_flow.h"
#include "toolbox_home/view/toolbox_home_page.h"
#include "util/image_utils.h"
#include "util/timings.h"
#include "widget/about_app_dialog_builder.h"
#include "widget/confirm_dialog_builder.h"
#include "widget/dialog_button.h"
#include "widget/dialog_layer.h"
#include "widget/loading_veil.h"
#include "widget/snack_bar.h"
#include "widget/unified_back_button.h"

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
void tap(QWidget* w) {
  QVERIFY(w);
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

using media_ui::screenshot;  // a PNG per step when TELVANE_SCREENSHOTS names a folder
}  // namespace

class RawChangeTest : public QObject {
  Q_OBJECT
  QTemporaryDir _dir;
  std::unique_ptr<AppFixture> _f;
  std::shared_ptr<FakeFileDialogs> _dialogs;
  ToolboxFlow* _flow = nullptr;

  QString file(const QString& name) {
    const QString p = _dir.filePath(name);
    QFile f(p);
    if (!f.exists()) (void)f.open(QIODevice::WriteOnly);
    return p;
  }

  // The window with the toolbox tab's flow as its page, on the RAW page.
  RawChangePage* openRawPage() {
    _f->window->navigator()->pushPage(u"/toolbox-test"_s, _flow = new ToolboxFlow);
    const auto tiles = _flow->findChild<ToolboxHomePage*>()->tiles();
    if (tiles.size() != 1) return nullptr;
    tap(tiles.first());
    return _flow->findChild<RawChangePage*>();
  }

 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }
  void init() {
    Timings t;
    t.rawConvertSettle = std::chrono::milliseconds(5);
    Timings::set(t);
    ImageUtils::resetForTesting();
    ImageUtils::setDemosaicFunctionForTesting(fake_demosaic::function);
    fake_demosaic::reset();
    _f = std::make_unique<AppFixture>();
    _dialogs = std::make_shared<FakeFileDialogs>();
    PlatformServices services = PlatformServices::current();
    services.fileDialogs = _dialogs;
    PlatformServices::install(services);
    _f->build();
  }
  void cleanup() {
    fake_demosaic::release();
    _f.reset();
    ImageUtils::resetForTesting();
    Timings::reset();
  }

  // The tile grid opens the RAW page inside the tab; "Back" returns to the grid.
  void tileOpensTheToolAndBackReturns() {
    RawChangePage* page = openRawPage();
    QVERIFY(page);
    Navigator* nav = _flow->navigator();
    QCOMPARE(nav->routeNames(), (QStringList{u"/image"_s, u"/toolbox/raw"_s}));
    QCOMPARE(page->format(), u"tiff"_s);
    QVERIFY(!page->enableISP());
    screenshot(_f->window.get(), u"raw_page"_s);
    tap(_flow->findChild<ToolboxRaw*>()->backButton());
    QCOMPARE(nav->routeNames(), QStringList{u"/image"_s});
    screenshot(_f->window.get(), u"toolbox_grid"_s);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, nav->push(u"/toolbox/other"_s));
  }

  // Three files, one failing, with the switch on and PNG chosen: one call each with flag 1 and
  // the PNG names in the chosen folder; the busy overlay covers the page until the end.
  void batchConvertsOneAfterAnother() {
    RawChangePage* page = openRawPage();
    QVERIFY(page);
    tap(page->ispSwitch());
    QVERIFY(page->enableISP());
    page->formatBox()->setCurrentIndex(page->formatBox()->findText(u"PNG"_s));
    QCOMPARE(page->format(), u"png"_s);

    const QString a = file(u"a.raw"_s), bad = file(u"bad.raw"_s), c = file(u"image.final.raw"_s);
    _dialogs->fileAnswers << QStringList{a, bad, c};
    _dialogs->folderAnswers << u"/F"_s;
    fake_demosaic::hold();
    QSignalSpy ended(page, &RawChangePage::batchEnded);
    tap(page->dropArea());
    QTRY_COMPARE(fake_demosaic::started(), 1);
    QVERIFY(page->converting());
    QVERIFY(page->busyVeil()->isVisible());
    screenshot(_f->window.get(), u"busy_overlay"_s);
    // The overlay takes the clicks: a second tap starts nothing.
    tap(page->dropArea());
    fake_demosaic::release();
    QVERIFY(ended.wait());
    QCOMPARE(ended.first().first().toString(),
             u"Conversion completed, 2 successful and 1 failed"_s);
    QCOMPARE(SnackBar::currentText(page), u"Conversion completed, 2 successful and 1 failed"_s);
    QVERIFY(!page->converting());
    QVERIFY(!page->busyVeil()->isVisible());
    QCOMPARE(_dialogs->calls, (QStringList{u"files Open raw"_s, u"folder Save"_s}));
    QCOMPARE(fake_demosaic::calls(), (QList<fake_demosaic::Call>{{a, u"/F/a.png"_s, 1},
                                                                 {bad, u"/F/bad.png"_s, 1},
                                                                 {c, u"/F/image.final.png"_s, 1}}));
  }

  void switchOffPassesZero() {
    RawChangePage* page = openRawPage();
    QVERIFY(page);
    _dialogs->fileAnswers << QStringList{file(u"a.raw"_s)};
    _dialogs->folderAnswers << u"/F"_s;
    QSignalSpy ended(page, &RawChangePage::batchEnded);
    tap(page->dropArea());
    QVERIFY(ended.wait());
    QCOMPARE(fake_demosaic::calls().value(0).flag, 0);
    QCOMPARE(fake_demosaic::calls().value(0).output, u"/F/a.tiff"_s);
  }

  // Cancelling the file dialog changes nothing and says nothing; cancelling the folder dialog
  // says "User canceled!".
  void cancelledDialogs() {
    RawChangePage* page = openRawPage();
    QVERIFY(page);
    QSignalSpy ended(page, &RawChangePage::batchEnded);
    tap(page->dropArea());
    QTRY_COMPARE(_dialogs->calls.size(), 1);
    QVERIFY(!page->converting());
    QVERIFY(SnackBar::currentText(page).isEmpty());
    QVERIFY(!_f->window->loadingVeil()->isVisible());
    QCOMPARE(ended.size(), 0);

    _dialogs->fileAnswers << QStringList{file(u"a.raw"_s)};
    tap(page->dropArea());
    QVERIFY(ended.wait());
    QCOMPARE(ended.first().first().toString(), u"User canceled!"_s);
    QCOMPARE(SnackBar::currentText(page), u"User canceled!"_s);
    QVERIFY(!page->converting());
    QVERIFY(fake_demosaic::calls().isEmpty());
  }

  // Without the library the batch ends at once with a message, and converts nothing.
  void missingLibraryEndsTheBatch() {
    ImageUtils::resetForTesting();
    ImageUtils::loadDll(_dir.filePath(u"libmissing.so"_s));
    RawChangePage* page = openRawPage();
    QVERIFY(page);
    _dialogs->fileAnswers << QStringList{file(u"a.raw"_s)};
    _dialogs->folderAnswers << _dir.path();
    QSignalSpy ended(page, &RawChangePage::batchEnded);
    tap(page->dropArea());
    QVERIFY(ended.wait());
    const QString message = ended.first().first().toString();
    QVERIFY2(
        message.contains(u"could not be loaded"_s) && message.endsWith(u"Nothing was converted."_s),
        qPrintable(message));
    QVERIFY(!page->converting());
    QVERIFY(fake_demosaic::calls().isEmpty());
  }

  // The information button explains the switch; "OK" closes the dialog.
  void informationDialog() {
    RawChangePage* page = openRawPage();
    QVERIFY(page);
    tap(page->infoButton());
    auto* dialog = _f->window->findChild<ConfirmDialog*>(u"IspInfoDialog"_s);
    QVERIFY(dialog);
    QVERIFY(dialog->titleLabel() == nullptr || dialog->titleLabel()->isHidden());
    // The two paragraphs, one line break between them.
    QVERIFY(RawChangePage::infoText().contains(
        u"applied.\nWhen Enable ISP is disabled, it is suitable for deep editing scenarios."_s));
    QVERIFY(dialog->contentLabel()->text().contains(
        RawChangePage::infoText().toHtmlEscaped().replace(u'\n', u"<br>"_s)));
    QVERIFY(!dialog->negativeButton());
    screenshot(_f->window.get(), u"isp_information"_s);
    QCOMPARE(dialog->positiveButton()->text(), u"OK"_s);
    QPointer<ConfirmDialog> guard(dialog);
    tap(dialog->positiveButton());
    QTRY_VERIFY(!guard || !guard->isVisible());
  }

  // End to end: a picture copied from the simulated telescope (on loopback) with the file
  // repository brings its ".raw" companion; chosen on the RAW page, it converts with the real
  // library (found beside the application's libraries) into a 16-bit PNG of the same picture.
  void pictureCopiedFromTheTelescopeConverts() {
    SimMedia media(MediaSetPlan{
        .albums = 1, .picturesPerAlbum = 1, .rawSize = 320 * 240 * 2 + 4096, .videoFolders = 0});
    QVERIFY(media.started());
    ScopeLinkClient files(media.rootUrl());
    QTemporaryDir copied, converted;
    QString copyDone;
    files.copyFileTo(CopyRequest{
        .kind = FileKind::image,
        .dir = u"Album 1"_s,
        .names = {u"IMG_0001.jpeg"_s},
        .totalBytes = 1,
        .folderPath = copied.path(),
        .onDone = [&copyDone](const QString& m) { copyDone = m; },
        .onError = [](const QString& m) { QFAIL(qPrintable(m)); },
        .onProgress = [](const QString&, qint64, qint64) {},
    });
    QTRY_COMPARE_WITH_TIMEOUT(copyDone, u"Copy completed!"_s, 20000);
    const QString raw = copied.filePath(u"IMG_0001.raw"_s);
    QVERIFY(QFile::exists(raw));

    ImageUtils::resetForTesting();
    qunsetenv("TELVANE_IMAGE_UTILS");
    ImageUtils::loadDll();
    QVERIFY2(ImageUtils::isAvailable(), qPrintable(ImageUtils::unavailableReason()));
    RawChangePage* page = openRawPage();
    QVERIFY(page);
    tap(page->ispSwitch());
    page->formatBox()->setCurrentIndex(page->formatBox()->findText(u"PNG"_s));
    _dialogs->fileAnswers << QStringList{raw};
    _dialogs->folderAnswers << converted.path();
    QSignalSpy ended(page, &RawChangePage::batchEnded);
    tap(page->dropArea());
    QVERIFY(ended.wait(30000));
    QCOMPARE(SnackBar::currentText(page), u"Conversion completed, 1 successful and 0 failed"_s);
    screenshot(_f->window.get(), u"conversion_completed"_s);

    const QImage png(converted.filePath(u"IMG_0001.png"_s));
    QCOMPARE(png.size(), QSize(320, 240));
    QCOMPARE(png.depth(), 64);  // 16 bits per channel
    // The picture the telescope took: close to its JPEG.
    const QImage jpeg =
        QImage(copied.filePath(u"IMG_0001.jpeg"_s)).convertToFormat(QImage::Format_RGB888);
    const QImage got = png.convertToFormat(QImage::Format_RGB888);
    double err = 0;
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320 * 3; ++x)
        err += std::pow(double(got.constScanLine(y)[x]) - jpeg.constScanLine(y)[x], 2);
    const double psnr = 10 * std::log10(255.0 * 255.0 / (err / (320.0 * 240 * 3)));
    QVERIFY2(psnr > 30, qPrintable(QString::number(psnr)));
  }

  // The drop-down offers the formats in upper case and holds them in lower case; leaving the
  // tool and coming back starts again from TIFF with the switch off.
  void formatsAndFreshStart() {
    RawChangePage* page = openRawPage();
    QVERIFY(page);
    QComboBox* box = page->formatBox();
    QStringList shown, held;
    for (int i = 0; i < box->count(); ++i) {
      shown << box->itemText(i);
      held << box->itemData(i).toString();
    }
    QCOMPARE(shown, (QStringList{u"TIFF"_s, u"JPEG"_s, u"PNG"_s, u"RAW"_s}));
    QCOMPARE(held, (QStringList{u"tiff"_s, u"jpeg"_s, u"png"_s, u"raw"_s}));
    box->setCurrentIndex(3);
    tap(page->ispSwitch());
    tap(_flow->findChild<ToolboxRaw*>()->backButton());
    QTRY_VERIFY(!_flow->findChild<ToolboxRaw*>());
    tap(_flow->findChild<ToolboxHomePage*>()->tiles().first());
    RawChangePage* again = _flow->findChild<RawChangePage*>();
    QVERIFY(again);
    QCOMPARE(again->format(), u"tiff"_s);
    QVERIFY(!again->enableISP());
    for (QWidget* w :
         {static_cast<QWidget*>(again->ispSwitch()), static_cast<QWidget*>(again->infoButton()),
          static_cast<QWidget*>(again->formatBox()), static_cast<QWidget*>(again->dropArea())})
      QVERIFY2(!w->accessibleName().isEmpty(), w->metaObject()->className());
  }
};

QTEST_MAIN(RawChangeTest)
#include "raw_change_test.moc"
