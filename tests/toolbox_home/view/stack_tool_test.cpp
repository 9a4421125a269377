// The toolbox's "Stack Pictures" tool in the application window, against the simulated
// telescope on loopback and the real engine, with the file dialogs and the file manager faked at
// their seam: the tile opens the tool, an album is chosen with the keyboard, its RAW pictures are
// copied and stacked, Escape cancels the stacking; stacked again, the result shows the stack
// beside the reference frame with the report, is saved as FITS and its folder shown.
#include "repository/scopelink_client.h"
#include "stack/bloc/stack_tool_bloc.h"
#include "stack/view/stack_tool_page.h"
#include "stack/view/toolbox_stack.h"
#include "support/accessibility_walk.h"
#include "support/app_fixture.h"
#include "support/fake_raw_tools.h"
#include "support/media_ui.h"
#include "support/sim_media.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "toolbox_home/view/toolbox_flow.h"
#include "toolbox_home/view/toolbox_home_page.h"
#include "widget/unified_back_button.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <mutex>

using namespace Qt::StringLiterals;
using media_ui::screenshot;  // a PNG per step when TELVANE_SCREENSHOTS names a folder

namespace {
void tap(QWidget* w) {
  QVERIFY(w);
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// The real engine, held at its first registering step while the gate is closed.
struct Gate {
  std::mutex mutex;
  std::condition_variable opened;
  bool closed = false;
  bool reached = false;  // guarded

  StackToolBloc::StackFunction stacker() {
    return [this](const std::vector<std::filesystem::path>& files, const stack::StackOptions& o,
                  const stack::ProgressFn& progress) {
      return stack::stackFrames(files, o, [this, progress](const stack::Progress& p) {
        progress(p);
        if (p.stage != stack::Stage::registering) return;
        std::unique_lock lock(mutex);
        reached = true;
        opened.wait(lock, [this] { return !closed; });
      });
    };
  }
  void close() {
    std::lock_guard lock(mutex);
    closed = true;
    reached = false;
  }
  void open() {
    {
      std::lock_guard lock(mutex);
      closed = false;
    }
    opened.notify_all();
  }
  bool wasReached() {
    std::lock_guard lock(mutex);
    return reached;
  }
};
}  // namespace

class StackToolTest : public QObject {
  Q_OBJECT
  QTemporaryDir _dir;
  std::unique_ptr<SimMedia> _media;
  std::unique_ptr<ScopeLinkClient> _client;
  std::unique_ptr<AppFixture> _f;
  std::shared_ptr<FakeFileDialogs> _dialogs;
  Gate _gate;

 private Q_SLOTS:
  void initTestCase() {
    useTestEnvironment();
    MediaSetPlan plan;
    plan.albums = 0;
    plan.videoFolders = 0;
    plan.nightFrames = 6;  // "Night 1": sub-frames of one target, shifted, turned and noisy
    _media = std::make_unique<SimMedia>(plan);
    QVERIFY(_media->started());
    _client = std::make_unique<ScopeLinkClient>(_media->rootUrl());
  }
  void cleanup() {
    _gate.open();
    _f.reset();
  }

  void albumIsStackedWithCancelThenSaved() {
    _f = std::make_unique<AppFixture>();
    _dialogs = std::make_shared<FakeFileDialogs>();
    PlatformServices services = PlatformServices::current();
    services.fileDialogs = _dialogs;
    PlatformServices::install(services);
    _f->build();
    auto* bloc = new StackToolBloc(_client.get(),
                                   StackToolBloc::Options{.copyFolder = _dir.filePath(u"copies"_s),
                                                          .stacker = _gate.stacker()});
    auto* flow = new ToolboxFlow(RawBatchRunner::shared(), nullptr, _client.get(), bloc);
    bloc->setParent(flow);
    _f->window->navigator()->pushPage(u"/toolbox-test"_s, flow);

    // The second tile opens the tool inside the tab.
    const QList<ToolboxTile*> tiles = flow->findChild<ToolboxHomePage*>()->tiles();
    QCOMPARE(tiles.size(), 2);
    QCOMPARE(tiles.at(1)->accessibleName(), u"Stack Pictures"_s);
    screenshot(_f->window.get(), u"stack_tile"_s);
    tap(tiles.at(1));
    QCOMPARE(flow->navigator()->routeNames(), (QStringList{u"/image"_s, u"/toolbox/stack"_s}));
    StackToolPage* page = flow->findChild<StackToolPage*>();
    QVERIFY(page);
    QTRY_COMPARE(page->albumList()->count(), 1);
    QCOMPARE(page->albumList()->item(0)->text(), u"Night 1"_s);
    screenshot(_f->window.get(), u"stack_choose"_s);

    // Enter on the album stacks it; Escape cancels while the engine registers.
    _gate.close();
    QTRY_VERIFY(page->albumList()->hasFocus());
    QTest::keyClick(page->albumList(), Qt::Key_Return);
    QCOMPARE(page->currentView(), page->progressView());
    QTRY_VERIFY(_gate.wasReached());
    QTRY_VERIFY2(page->progressLabel()->text().startsWith(u"Registering the frames: frame "_s),
                 qPrintable(page->progressLabel()->text()));
    QVERIFY(page->progressLabel()->text().endsWith(u" of 6"_s));
    QCOMPARE(page->cancelButton()->accessibleName(), u"Cancel the stacking"_s);
    QTRY_VERIFY(page->cancelButton()->hasFocus());
    screenshot(_f->window.get(), u"stack_progress"_s);
    QCOMPARE(accessibility_walk::unnamedControls(page), QStringList{});
    // Leaving the page loses nothing: opened again, it shows the stack still going.
    tap(flow->findChild<ToolboxStack*>()->backButton());
    QTRY_VERIFY(!flow->findChild<StackToolPage*>());
    tap(flow->findChild<ToolboxHomePage*>()->tiles().at(1));
    page = flow->findChild<StackToolPage*>();
    QVERIFY(page);
    QCOMPARE(page->currentView(), page->progressView());
    QVERIFY(page->progressLabel()->text().startsWith(u"Registering the frames: frame "_s));
    QTRY_VERIFY(page->cancelButton()->hasFocus());
    QTest::keyClick(page->cancelButton(), Qt::Key_Escape);
    QCOMPARE(page->progressLabel()->text(), u"Cancelling..."_s);
    _gate.open();
    QTRY_COMPARE(page->currentView(), page->resultView());
    QCOMPARE(page->messageLabel()->text(), u"The stacking was cancelled."_s);
    QVERIFY(page->saveFitsButton()->isHidden());
    QTRY_VERIFY(page->newStackButton()->hasFocus());
    QTest::keyClick(page->newStackButton(), Qt::Key_Return);
    QCOMPARE(page->currentView(), page->chooseView());

    // Again, to the end: the stack beside the reference frame, and the report.
    page->albumList()->setCurrentRow(0);
    tap(page->albumButton());
    QTRY_VERIFY_WITH_TIMEOUT(page->currentView() == page->resultView(), 60000);
    QVERIFY2(page->saveFitsButton()->isVisible(), qPrintable(page->messageLabel()->text()));
    QVERIFY(!page->stackView()->image().isNull());
    QVERIFY(!page->referenceView()->image().isNull());
    QCOMPARE(page->stackView()->image().size(), QSize(320, 240));
    QVERIFY2(page->referenceView()->captionLabel()->text().startsWith(u"Reference frame: IMG_"_s),
             qPrintable(page->referenceView()->captionLabel()->text()));
    const QString report = page->reportView()->toPlainText();
    QVERIFY2(report.contains(u"Frames used: "_s) && report.contains(u" of 6"_s) &&
                 report.contains(u"FWHM"_s) && report.contains(u"Time: "_s),
             qPrintable(report));
    screenshot(_f->window.get(), u"stack_result"_s);
    QCOMPARE(accessibility_walk::unnamedControls(page), QStringList{});

    const QString folder = _dir.filePath(u"copies/TELVANE/Pictures/Night 1"_s);
    const QString saved = _dir.filePath(u"Night 1 stack.fits"_s);
    _dialogs->saveAnswers << _dir.filePath(u"Night 1 stack"_s);  // the extension is added
    tap(page->saveFitsButton());
    QTRY_COMPARE(page->saveStatusLabel()->text(), u"Saved as "_s + saved);
    QCOMPARE(_dialogs->calls.last(),
             u"save Save as FITS "_s + folder + u"/Night 1 stack.fits fits,fit"_s);
    QVERIFY(QFileInfo(saved).size() > 320 * 240 * 4);
    tap(page->showFolderButton());
    QCOMPARE(_dialogs->calls.last(), u"show "_s + _dir.path());

    // Files of this PC through the file dialog: the album's copies, stacked as they are.
    tap(page->newStackButton());
    QCOMPARE(page->currentView(), page->chooseView());
    QStringList copies;
    for (const QString& name : QDir(folder).entryList({u"*.raw"_s}, QDir::Files))
      copies << folder + u'/' + name;
    QCOMPARE(copies.size(), 6);
    _dialogs->fileAnswers << copies;
    tap(page->filesButton());
    QCOMPARE(_dialogs->calls.last(),
             u"files Choose the frames to stack raw,dng,tif,tiff,png,fits,fit,fts"_s);
    QTRY_VERIFY_WITH_TIMEOUT(page->currentView() == page->resultView(), 60000);
    QVERIFY(page->saveFitsButton()->isVisible());
    QCOMPARE(page->messageLabel()->text(), u"Frames from "_s + folder);
  }
};

TELVANE_TEST_MAIN(StackToolTest)
#include "stack_tool_test.moc"
