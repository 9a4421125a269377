// The toolbox tab and the RAW conversion page in the application window, with the file dialogs
// and the library's function faked at their seams: the batch, its messages, the busy overlay,
// leaving and cancelling a batch, dropped files, the switch, the format, the information dialog,
// a missing library. End to end with the real library: a RAW picture copied from the simulated
// telescope converts, and a cancelled batch leaves only whole files.
#include "raw/view/raw_change.h"
#include "raw/model/raw_batch_runner.h"
#include "raw/model/raw_conversion.h"
#include "raw/view/toolbox_raw.h"
#include "repository/scopelink_client.h"
#include "sim/media_generator.h"
#include "support/app_fixture.h"
#include "support/await_task.h"
#include "support/fake_raw_tools.h"
#include "support/media_ui.h"
#include "support/sim_media.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "toolbox_home/view/toolbox_flow.h"
#include "toolbox_home/view/toolbox_home_page.h"
#include "transfer/media_mirror.h"
#include "transfer/transfer_engine.h"
#include "util/image_utils.h"
#include "util/last_folders.h"
#include "util/preferences.h"
#include "util/timings.h"
#include "widget/about_app_dialog_builder.h"
#include "widget/confirm_dialog_builder.h"
#include "widget/dialog_button.h"
#include "widget/dialog_layer.h"
#include "widget/loading_veil.h"
#include "widget/show_in_folder.h"
#include "widget/snack_bar.h"
#include "widget/transfer_report_dialog.h"
#include "widget/unified_back_button.h"

#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
void tap(QWidget* w) {
  QVERIFY(w);
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

using media_ui::screenshot;  // a PNG per step when TELVANE_SCREENSHOTS names a folder

QMimeData* filesMime(const QStringList& paths) {
  auto* mime = new QMimeData;
  QList<QUrl> urls;
  for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
  mime->setUrls(urls);
  return mime;
}

// Drags `paths` onto the page's centre: whether the page takes them, and then drops them.
bool dragOnto(QWidget* page, const QStringList& paths, bool drop) {
  std::unique_ptr<QMimeData> mime(filesMime(paths));
  const QPoint at = page->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
  QCoreApplication::sendEvent(page, &enter);
  if (!enter.isAccepted() || !drop) return enter.isAccepted();
  QDropEvent dropped(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton, {});
  QCoreApplication::sendEvent(page, &dropped);
  return dropped.isAccepted();
}

QString fileDialogCall() {
  return u"files Open "_s + rawInputExtensions().join(u',');
}
}  // namespace

// The ending's failures: the notice when nothing converted, else the ending report (what was
// converted, where, "Show in folder") whose list names the failed files.
struct RawFailuresDialogParts {
  ButtonDialog* dialog = nullptr;
  QString title;
  QString content;  // the failure sentences, one a line
  QString facts;    // the report's text: counts, size, folder
};

class RawChangeTest : public QObject {
  Q_OBJECT
  QTemporaryDir _dir;
  std::unique_ptr<AppFixture> _f;
  std::shared_ptr<FakeFileDialogs> _dialogs;
  std::unique_ptr<RawBatchRunner> _runner;
  QPointer<ToolboxFlow> _flow;

  QString file(const QString& name) {
    const QString p = _dir.filePath(name);
    QFile f(p);
    if (!f.exists()) (void)f.open(QIODevice::WriteOnly);
    return p;
  }

  // The window with the toolbox tab's flow as its page, on the RAW page.
  RawChangePage* openRawPage() {
    if (!_flow)
      _f->window->navigator()->pushPage(u"/toolbox-test"_s, _flow = new ToolboxFlow(_runner.get()));
    const auto tiles = _flow->findChild<ToolboxHomePage*>()->tiles();
    if (tiles.isEmpty() || tiles.first()->item().module != ToolboxModule::raw) return nullptr;
    tap(tiles.first());
    return _flow->findChild<RawChangePage*>();
  }

  static QString plain(QLabel* label) {
    if (!label) return QString();
    QTextDocument doc;
    doc.setHtml(label->text());
    return doc.toPlainText();
  }
  RawFailuresDialogParts failuresDialog() {
    if (auto* report = _f->window->findChild<TransferReportDialog*>()) {
      if (report->lineTexts().isEmpty()) return {};
      return {report, plain(report->titleLabel()), report->lineTexts().join(u'\n'),
              plain(report->contentLabel())};
    }
    auto* dialog = _f->window->findChild<ConfirmDialog*>(u"RawFailuresDialog"_s);
    if (!dialog) return {};
    return {dialog, plain(dialog->titleLabel()), plain(dialog->contentLabel()), {}};
  }
  // Closes the ending report (Escape), if one is open.
  void closeEnding() {
    if (auto* report = _f->window->findChild<TransferReportDialog*>()) {
      QPointer<TransferReportDialog> guard(report);
      QTest::keyClick(report, Qt::Key_Escape);
      QTRY_VERIFY(!guard);
    }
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
    _runner = std::make_unique<RawBatchRunner>();
    _dialogs = std::make_shared<FakeFileDialogs>();
    for (const char* action : {"raw.input", "raw.output"})
      Preferences::instance().remove(last_folders::key(QString::fromLatin1(action)));
    PlatformServices services = PlatformServices::current();
    services.fileDialogs = _dialogs;
    PlatformServices::install(services);
    _f->build();
  }
  void cleanup() {
    fake_demosaic::release();
    // A batch left running ends before its runner goes.
    QTRY_VERIFY(!_runner->isRunning());
    _f.reset();
    _runner.reset();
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
    QTRY_COMPARE(fake_demosaic::started(), 2);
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
    QCOMPARE(_dialogs->calls, (QStringList{fileDialogCall(), u"folder Save"_s}));
    QCOMPARE(
        fake_demosaic::sortedCalls(),
        (QList<fake_demosaic::Call>{
            {a, u"/F/a.png"_s, 1}, {bad, u"/F/bad.png"_s, 1}, {c, u"/F/image.final.png"_s, 1}}));
    // The failed file is named with the reason in one sentence, in a dialog titled with the
    // summary; Enter closes it.
    const RawFailuresDialogParts failures = failuresDialog();
    QVERIFY(failures.dialog);
    QCOMPARE(failures.title, u"Conversion completed, 2 successful and 1 failed"_s);
    QVERIFY2(failures.content.startsWith(u"bad.raw could not be converted: "_s) &&
                 failures.content.count(u". "_s) == 0 && failures.content.endsWith(u'.'),
             qPrintable(failures.content));
    QVERIFY(!failures.content.contains(u"a.raw"_s));
    // What was converted and where, beside the summary; "Show in folder" opens the folder.
    QCOMPARE(failures.facts, u"2 pictures, 0 bytes\nFolder: /F\nThese files were not converted:"_s);
    QStringList opened;
    show_in_folder::setOpener([&](const QString& folder) {
      opened << folder;
      return true;
    });
    screenshot(_f->window.get(), u"conversion_failures"_s);
    auto* report = qobject_cast<TransferReportDialog*>(failures.dialog);
    QVERIFY(report && report->actionButton());
    QCOMPARE(report->actionButton()->text(), u"Show in folder"_s);
    tap(report->actionButton());
    show_in_folder::setOpener({});
    QCOMPARE(opened, QStringList{u"/F"_s});
    QTRY_VERIFY(!_f->window->findChild<TransferReportDialog*>());
    // The start folders: the user's Pictures folder at first, then the folders last chosen.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString expectedStart = QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
    QCOMPARE(_dialogs->startFolders, (QStringList{expectedStart, expectedStart}));
    _dialogs->fileAnswers << QStringList{a};
    _dialogs->folderAnswers << _dir.path();
    tap(page->dropArea());
    QVERIFY(ended.wait());
    // "/F" is no folder here: a remembered folder that is gone falls back to Pictures.
    QCOMPARE(_dialogs->startFolders.mid(2), (QStringList{_dir.path(), expectedStart}));
    closeEnding();
  }

  // Leaving the page, or the whole tab, while a batch converts loses nothing: the batch goes on
  // and its end message (and the failures) are shown in the window. Opened again meanwhile, the
  // page is covered with the batch's progress and starts no second batch, by tap, key or drop.
  void leavingMidBatchKeepsIt_data() {
    QTest::addColumn<bool>("closeTheTab");
    QTest::newRow("Back, then the page again") << false;
    QTest::newRow("the whole tab closes") << true;
  }
  void leavingMidBatchKeepsIt() {
    QFETCH(bool, closeTheTab);
    RawChangePage* page = openRawPage();
    QVERIFY(page);
    const QString a = file(u"a.raw"_s), bad = file(u"bad.raw"_s);
    _dialogs->fileAnswers << QStringList{a, bad};
    _dialogs->folderAnswers << u"/F"_s;
    fake_demosaic::hold();
    tap(page->dropArea());
    QTRY_COMPARE(fake_demosaic::started(), 2);
    QVERIFY(_runner->isRunning());

    if (closeTheTab) {
      _f->window->navigator()->pop();
      QTRY_VERIFY(!_flow);
    } else {
      tap(_flow->findChild<ToolboxRaw*>()->backButton());
      QTRY_VERIFY(!_flow->findChild<RawChangePage*>());
      RawChangePage* again = openRawPage();
      QVERIFY(again);
      QVERIFY(again->converting());
      QVERIFY(again->busyVeil()->isVisible());
      QVERIFY(again->busyPanel()->isVisible());
      QCOMPARE(again->busyPanel()->progressLabel()->text(), u"Converting 1 of 2: a.raw"_s);
      screenshot(_f->window.get(), u"busy_with_cancel"_s);
      // No second batch: not by a tap (the cover takes it), a key, a call or a drop.
      tap(again->dropArea());
      again->dropArea()->setFocus();
      QTest::keyClick(again->dropArea(), Qt::Key_Return);
      again->startBatch();
      QVERIFY(!dragOnto(again, {file(u"c.raw"_s)}, true));
      QCOMPARE(_dialogs->calls, (QStringList{fileDialogCall(), u"folder Save"_s}));
    }
    QVERIFY(SnackBar::currentText(_f->window.get()).isEmpty());
    fake_demosaic::release();
    QTRY_COMPARE(SnackBar::currentText(_f->window.get()),
                 u"Conversion completed, 1 successful and 1 failed"_s);
    QVERIFY(failuresDialog().content.startsWith(u"bad.raw could not be converted: "_s));
    QCOMPARE(fake_demosaic::calls().size(), 2);
    QVERIFY(!_runner->isRunning());
    if (!closeTheTab) {
      RawChangePage* again = _flow->findChild<RawChangePage*>();
      QVERIFY(!again->converting());
      QVERIFY(!again->busyVeil()->isVisible());
    }
  }

  // "Cancel" (or Escape on it) lets the files being converted (the first and the next, which
  // converts beside it) finish and converts no more; the message says what was done and what
  // was not.
  void cancelStopsAfterTheFileBeingConverted_data() {
    QTest::addColumn<bool>("byKey");
    QTest::newRow("Cancel tapped") << false;
    QTest::newRow("Escape") << true;
  }
  void cancelStopsAfterTheFileBeingConverted() {
    QFETCH(bool, byKey);
    RawChangePage* page = openRawPage();
    QVERIFY(page);
    const QString a = file(u"a.raw"_s), b = file(u"b.raw"_s), c = file(u"c.raw"_s);
    _dialogs->fileAnswers << QStringList{a, b, c};
    _dialogs->folderAnswers << u"/F"_s;
    fake_demosaic::hold();
    QSignalSpy ended(page, &RawChangePage::batchEnded);
    page->dropArea()->setFocus();
    QTest::keyClick(page->dropArea(), Qt::Key_Return);  // Enter starts a batch like a tap
    QTRY_COMPARE(fake_demosaic::started(), 2);
    QPushButton* cancel = page->busyPanel()->cancelButton();
    QVERIFY(cancel->isVisible());
    QVERIFY(!cancel->accessibleName().isEmpty());
    QCOMPARE(_f->window->focusWidget(),
             static_cast<QWidget*>(cancel));  // the focus was on the covered drop area
    if (byKey) {
      QTest::keyClick(cancel, Qt::Key_Escape);
    } else {
      tap(cancel);
    }
    QCOMPARE(page->busyPanel()->progressLabel()->text(), u"Cancelling: finishing a.raw..."_s);
    QVERIFY(!cancel->isEnabled());
    QVERIFY(page->converting());
    fake_demosaic::release();
    QVERIFY(ended.wait());
    QCOMPARE(ended.first().first().toString(),
             u"Conversion cancelled, 2 successful and 0 failed, 1 not converted"_s);
    QCOMPARE(SnackBar::currentText(page), ended.first().first().toString());
    QCOMPARE(fake_demosaic::sortedCalls(),
             (QList<fake_demosaic::Call>{{a, u"/F/a.tiff"_s, 0}, {b, u"/F/b.tiff"_s, 0}}));
    QVERIFY(!page->converting());
    QVERIFY(!failuresDialog().dialog);
    closeEnding();  // the two converted files, with their folder
    QCOMPARE(_f->window->focusWidget(), static_cast<QWidget*>(page->dropArea()));
    // The runner takes the next batch.
    _dialogs->fileAnswers << QStringList{b};
    _dialogs->folderAnswers << u"/F"_s;
    tap(page->dropArea());
    QVERIFY(ended.wait());
    QCOMPARE(ended.last().first().toString(), u"Conversion completed, 1 successful and 0 failed"_s);
  }

  // With the real library: a batch cancelled while its first file converts (and the second
  // beside it) ends with those two files whole and nothing else in the folder (no other output,
  // no partial or temporary file).
  void cancelledBatchLeavesOnlyWholeFiles() {
    ImageUtils::resetForTesting();
    qunsetenv("TELVANE_IMAGE_UTILS");
    ImageUtils::loadDll();
    QVERIFY2(ImageUtils::isAvailable(), qPrintable(ImageUtils::unavailableReason()));
    QTemporaryDir in, out;
    const QImage scene = MediaGenerator::starField(640, 480, 5);
    QStringList inputs;
    for (int i = 1; i <= 3; ++i) {
      inputs << in.filePath(u"IMG_%1.raw"_s.arg(i));
      MediaGenerator::writeRawPicture(inputs.last(), scene, 8 << 20, i);
    }
    RawChangePage* page = openRawPage();
    QVERIFY(page);
    page->formatBox()->setCurrentIndex(page->formatBox()->findText(u"PNG"_s));
    _dialogs->fileAnswers << inputs;
    _dialogs->folderAnswers << out.path();
    // Cancel as soon as the first file is handed to the library.
    connect(_runner.get(), &RawBatchRunner::progressChanged, this, [this, page] {
      if (_runner->progress().position == 1 && !_runner->progress().cancelling)
        tap(page->busyPanel()->cancelButton());
    });
    QSignalSpy ended(page, &RawChangePage::batchEnded);
    tap(page->dropArea());
    QVERIFY(ended.wait(30000));
    QCOMPARE(ended.first().first().toString(),
             u"Conversion cancelled, 2 successful and 0 failed, 1 not converted"_s);
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             (QStringList{u"IMG_1.png"_s, u"IMG_2.png"_s}));
    for (const QString& name : {u"IMG_1.png"_s, u"IMG_2.png"_s})
      QCOMPARE(QImage(out.filePath(name)).size(), QSize(640, 480));
  }

  // The file dialog offers, and the page takes when dropped, the same RAW extensions in any
  // case: ".raw" and ".dng" everywhere and, with the LibRaw build, the cameras' RAW files.
  void acceptedFileTypes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
#ifdef Q_OS_WIN
    const bool camera = false;
#else
    const bool camera = true;
#endif
    QTest::newRow("telescope raw") << u"IMG_0001.raw"_s << true;
    QTest::newRow("DNG, upper case") << u"phone.DNG"_s << true;
    QTest::newRow("Nikon") << u"DSC_0001.nef"_s << camera;
    QTest::newRow("Canon CR3, upper case") << u"IMG_1.CR3"_s << camera;
    QTest::newRow("Sony") << u"DSC01.arw"_s << camera;
    QTest::newRow("Fujifilm") << u"DSCF1.RAF"_s << camera;
    QTest::newRow("JPEG") << u"IMG_0001.jpeg"_s << false;
    QTest::newRow("TIFF") << u"out.tiff"_s << false;
    QTest::newRow("extension only in the folder") << u"raw.d/notes"_s << false;
    QTest::newRow("raw as a name") << u"raw"_s << false;
  }
  void acceptedFileTypes() {
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    QCOMPARE(rawInputExtensions().mid(0, 2), (QStringList{u"raw"_s, u"dng"_s}));
    QCOMPARE(isRawInputFile(name), accepted);
    if (name.contains(u'/')) QDir(_dir.path()).mkpath(name.section(u'/', 0, 0));
    const QString path = file(name);

    RawChangePage* page = openRawPage();
    QVERIFY(page);
    // The dialog's filter is that same list.
    tap(page->dropArea());
    QTRY_COMPARE(_dialogs->calls, QStringList{fileDialogCall()});

    // Dropped alone: taken (the area lights up) and converted, or refused.
    _dialogs->folderAnswers << u"/F"_s;
    QSignalSpy ended(page, &RawChangePage::batchEnded);
    QCOMPARE(dragOnto(page, {path}, false), accepted);
    QCOMPARE(page->dropArea()->dragHover(), accepted);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(page, &leave);
    QVERIFY(!page->dropArea()->dragHover());
    QCOMPARE(dragOnto(page, {path}, true), accepted);
    if (!accepted) {
      QCOMPARE(_dialogs->calls.size(), 1);
      return;
    }
    QVERIFY(ended.wait());
    QCOMPARE(_dialogs->calls, (QStringList{fileDialogCall(), u"folder Save"_s}));
    QCOMPARE(fake_demosaic::calls().size(), 1);
    QCOMPARE(fake_demosaic::calls().first().input, path);
  }

  // A drop of RAW and other files converts the RAW ones and says how many were left out.
  void mixedDropConvertsOnlyRawFiles() {
    RawChangePage* page = openRawPage();
    QVERIFY(page);
    const QString a = file(u"a.raw"_s), jpeg = file(u"a.jpeg"_s), dng = file(u"b.dng"_s);
    _dialogs->folderAnswers << u"/F"_s;
    QSignalSpy ended(page, &RawChangePage::batchEnded);
    QVERIFY(dragOnto(page, {a, jpeg, dng}, true));
    QCOMPARE(SnackBar::currentText(page),
             u"1 of the dropped files is not a RAW picture and was left out."_s);
    QVERIFY(ended.wait());
    QCOMPARE(fake_demosaic::sortedCalls(),
             (QList<fake_demosaic::Call>{{a, u"/F/a.tiff"_s, 0}, {dng, u"/F/b.tiff"_s, 0}}));
    QCOMPARE(_dialogs->calls, QStringList{u"folder Save"_s});
    closeEnding();
    page->startBatchWith({jpeg});
    QVERIFY(
        SnackBar::currentText(page).startsWith(u"None of the dropped files is a RAW picture"_s));
    QCOMPARE(_dialogs->calls.size(), 1);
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

  // End to end: a picture copied from the simulated telescope (on loopback) by the transfer
  // engine brings its ".raw" companion; chosen on the RAW page, it converts with the real
  // library (found beside the application's libraries) into a 16-bit PNG of the same picture.
  void pictureCopiedFromTheTelescopeConverts() {
    SimMedia media(MediaSetPlan{
        .albums = 1, .picturesPerAlbum = 1, .rawSize = 320 * 240 * 2 + 4096, .videoFolders = 0});
    QVERIFY(media.started());
    ScopeLinkClient files(media.rootUrl());
    QTemporaryDir copied, converted, records;
    const QList<ImageItem> pictures =
        test_support::awaitTask(files.getImagesInAlbum(AlbumItem{u"Album 1"_s}));
    QCOMPARE(pictures.size(), 1);
    TransferEngine engine(TransferOptions{.recordsPath = records.filePath(u"copies.sqlite"_s)});
    QSignalSpy copiedAll(&engine, &TransferEngine::finished);
    engine.start(media_mirror::pictureItems(media.rootUrl(), u"Album 1"_s, pictures.first(),
                                            copied.path(), nullptr));
    if (!engine.isFinished()) QVERIFY(copiedAll.wait(20000));
    QVERIFY2(engine.summary().allGood(), qPrintable(engine.summary().failures.value(0).second));
    QCOMPARE(engine.summary().copied, 2);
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

TELVANE_TEST_MAIN(RawChangeTest)
#include "raw_change_test.moc"
