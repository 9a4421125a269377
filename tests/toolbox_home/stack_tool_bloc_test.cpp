// The "Stack Pictures" state machine against the simulated telescope on loopback, with the
// engine replaced at its seam where a test needs to hold it: an album's RAW pictures are copied
// (and not fetched again when they are already on this PC) and then stacked; cancelling during
// the copy and during the stacking; the engine's failure and a frame it left out, named with
// the file; and the real engine on frames of one target, saved as FITS and TIFF.
#include "stack/bloc/stack_tool_bloc.h"
#include "l10n/l10n.h"
#include "repository/scopelink_client.h"
#include "sim/media_generator.h"
#include "stack/bloc/stack_texts.h"
#include "support/sim_media.h"
#include "support/test_env.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

namespace {
// The engine's stand-in: records what it was given, reports progress and, when told to, keeps
// working (reporting) until the cancel token is set.
struct FakeEngine {
  std::mutex mutex;
  std::vector<std::filesystem::path> files;  // guarded
  std::atomic<int> calls{0};
  std::atomic<bool> untilCancelled{false};
  std::atomic<bool> sawCancel{false};
  stack::StackResult answer;

  StackToolBloc::StackFunction function() {
    return [this](const std::vector<std::filesystem::path>& in, const stack::StackOptions& o,
                  const stack::ProgressFn& progress) {
      ++calls;
      {
        std::lock_guard lock(mutex);
        files = in;
      }
      const int n = static_cast<int>(in.size());
      for (int i = 1; i <= n; ++i) progress({stack::Stage::reading, i, n, in[i - 1]});
      if (untilCancelled) {
        for (int i = 0; !o.cancel->load(); i = (i + 1) % n) {
          progress({stack::Stage::registering, i, n, in[i]});
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        sawCancel = true;
        stack::StackResult cancelled;
        cancelled.outcome = stack::Outcome::cancelled;
        return cancelled;
      }
      stack::StackResult r = answer;
      if (r.frames.empty()) {
        r.outcome = stack::Outcome::stacked;
        for (const auto& f : in)
          r.frames.push_back({.file = f, .stars = 40, .fwhm = 2.5, .weight = 1});
        r.framesUsed = n;
        r.referenceIndex = 0;
        r.frames[0].reference = true;
      }
      return r;
    };
  }
  QStringList fileNames() {
    std::lock_guard lock(mutex);
    QStringList names;
    for (const auto& f : files) names << QString::fromStdString(f.filename().string());
    return names;
  }
};

// The simulator with one album, "Night 1": six sub-frames of one target (shifted, turned,
// noisy, one cloudy, one blurred), IMG_0001.jpeg ... each with its ".raw" companion.
MediaSetPlan nightPlan() {
  MediaSetPlan plan;
  plan.albums = 0;
  plan.videoFolders = 0;
  plan.nightFrames = 6;
  return plan;
}

QStringList nightRaws() {
  QStringList names;
  for (int i = 1; i <= 6; ++i)
    names << QStringLiteral("IMG_%1.raw").arg(i, 4, 10, QLatin1Char('0'));
  return names;
}

QStringList fileRequests(SimFileServer& server) {
  QStringList names;
  for (const SimHttpRequest& r : server.requests())
    if (r.param("op") == "file") names << QString::fromStdString(r.param("name"));
  return names;
}
}  // namespace

class StackToolBlocTest : public QObject {
  Q_OBJECT
  QTemporaryDir _dir;
  std::unique_ptr<SimMedia> _media;
  std::unique_ptr<ScopeLinkClient> _client;
  FakeEngine _engine;

  std::unique_ptr<StackToolBloc> makeBloc(StackToolBloc::StackFunction stacker) {
    return std::make_unique<StackToolBloc>(
        _client.get(), StackToolBloc::Options{.copyFolder = _dir.filePath(u"copies"_s),
                                              .stacker = std::move(stacker)});
  }

 private Q_SLOTS:
  void initTestCase() {
    useTestEnvironment();
    _media = std::make_unique<SimMedia>(nightPlan());
    QVERIFY(_media->started());
    _client = std::make_unique<ScopeLinkClient>(_media->rootUrl());
  }
  void init() {
    _engine.calls = 0;
    _engine.untilCancelled = false;
    _engine.sawCancel = false;
    _engine.answer = {};
    _media->server().clearFaults();
    QDir(_dir.filePath(u"copies"_s)).removeRecursively();
  }

  // Album -> copy -> stack -> result: only the RAW companions are copied, into the export
  // layout; the engine gets exactly those copies; a second stack of the album fetches nothing.
  void albumIsCopiedThenStacked() {
    auto bloc = makeBloc(_engine.function());
    bloc->add(StackAlbumsRequested{});
    QTRY_COMPARE(bloc->state().albumsStatus, StackAlbumsStatus::loaded);
    QCOMPARE(bloc->state().albums, (QList<AlbumItem>{{u"Night 1"_s}}));

    QList<StackPhase> phases{bloc->state().phase};
    connect(bloc.get(), &StackToolBloc::stateChanged, this, [&] {
      if (phases.last() != bloc->state().phase) phases << bloc->state().phase;
    });
    _media->server().clearRequests();
    bloc->add(StackAlbumChosen{{u"Night 1"_s}});
    QTRY_COMPARE(bloc->state().phase, StackPhase::done);
    QCOMPARE(phases,
             (QList<StackPhase>{StackPhase::choosing, StackPhase::listingAlbum, StackPhase::copying,
                                StackPhase::stacking, StackPhase::done}));
    const QString folder = _dir.filePath(u"copies/TELVANE/Pictures/Night 1"_s);
    QCOMPARE(bloc->state().folder, folder);
    const QStringList raws = nightRaws();
    QCOMPARE(QDir(folder).entryList(QDir::Files), raws);
    for (const QString& name : raws)
      QCOMPARE(fileBytes(folder + u'/' + name),
               fileBytes(_media->picturesDir() + u"/Night 1/"_s + name));
    QStringList given = _engine.fileNames();
    given.sort();
    QCOMPARE(given, raws);
    QVERIFY(bloc->state().result);
    QCOMPARE(bloc->state().result->framesUsed, 6);
    QCOMPARE(fileRequests(_media->server()).size(), 6);

    bloc->add(StackStartOver{});
    QCOMPARE(bloc->state().phase, StackPhase::choosing);
    _media->server().clearRequests();
    bloc->add(StackAlbumChosen{{u"Night 1"_s}});
    QTRY_VERIFY(!bloc->state().busy());
    QVERIFY2(bloc->state().phase == StackPhase::done, qPrintable(bloc->state().error));
    QCOMPARE(fileRequests(_media->server()), QStringList{});
    QCOMPARE(_engine.calls.load(), 2);
  }

  // Cancel while the RAW pictures are being copied (a slow link) and while the engine works:
  // the tool ends cancelled, and the engine is not started, or sees its token set.
  void cancelStops_data() {
    QTest::addColumn<bool>("duringCopy");
    QTest::newRow("copying") << true;
    QTest::newRow("stacking") << false;
  }
  void cancelStops() {
    QFETCH(bool, duringCopy);
    const StackPhase during = duringCopy ? StackPhase::copying : StackPhase::stacking;
    if (during == StackPhase::copying)
      _media->server().addFault(SimHttpFault{.params = {{"op", "file"}}, .bytesPerSecond = 20000});
    else
      _engine.untilCancelled = true;
    auto bloc = makeBloc(_engine.function());
    bloc->add(StackAlbumChosen{{u"Night 1"_s}});
    if (during == StackPhase::copying) {
      QTRY_VERIFY(bloc->state().phase == StackPhase::copying && bloc->state().copy.bytesDone > 0);
      QVERIFY(stack_texts::progressText(bloc->state()).contains(u".raw"_s));
    } else {
      // The engine's progress reaches this thread.
      QTRY_COMPARE(bloc->state().run.stage, stack::Stage::registering);
      QVERIFY2(
          stack_texts::progressText(bloc->state()).startsWith(u"Registering the frames: frame "_s),
          qPrintable(stack_texts::progressText(bloc->state())));
    }
    bloc->add(StackCancelRequested{});
    QVERIFY(bloc->state().cancelling);
    QCOMPARE(stack_texts::progressText(bloc->state()), u"Cancelling..."_s);
    QTRY_COMPARE(bloc->state().phase, StackPhase::cancelled);
    QVERIFY(!bloc->state().cancelling);
    QVERIFY(!bloc->state().result);
    if (during == StackPhase::copying)
      QCOMPARE(_engine.calls.load(), 0);
    else
      QVERIFY(_engine.sawCancel);
  }

  // The tool closed while the engine works (the home shell left): the engine's token is set, its
  // last progress and its result find no machine, and nothing is touched after.
  void closingMidStackCancelsTheEngine() {
    _engine.untilCancelled = true;
    auto bloc = makeBloc(_engine.function());
    bloc->add(StackFilesChosen{{u"/x/a.raw"_s, u"/x/b.raw"_s}});
    QTRY_COMPARE(bloc->state().run.stage, stack::Stage::registering);
    bloc.reset();
    QTRY_VERIFY(_engine.sawCancel);
    // The worker's queued deliveries arrive to nothing.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A new machine stacks as usual once the cancelled run has let the worker go.
    _engine.untilCancelled = false;
    auto next = makeBloc(_engine.function());
    next->add(StackFilesChosen{{u"/x/a.raw"_s, u"/x/b.raw"_s}});
    QTRY_COMPARE(next->state().phase, StackPhase::done);
  }

  // An album whose RAW pictures cannot be had is told as such, and the engine is not started:
  // pictures without RAW companions, or companions the telescope fails to send.
  void albumWithoutFramesIsTold_data() {
    QTest::addColumn<bool>("withCompanions");
    QTest::addColumn<QString>("error");
    QTest::newRow("no companions")
        << false
        << u"The album Album 1 holds no RAW pictures to stack. Choose an album taken with RAW "
           u"pictures."_s;
    QTest::newRow("copies fail") << true
                                 << u"The RAW pictures could not be copied to this PC (IMG_000"_s;
  }
  void albumWithoutFramesIsTold() {
    QFETCH(bool, withCompanions);
    QFETCH(QString, error);
    MediaSetPlan plan;
    plan.albums = 1;
    plan.picturesPerAlbum = 2;
    plan.videoFolders = 0;
    plan.rawSize = withCompanions ? 8 * 1024 : 0;
    SimMedia media(plan);
    QVERIFY(media.started());
    if (withCompanions)
      media.server().addFault(SimHttpFault{.params = {{"op", "file"}}, .status = 500});
    ScopeLinkClient client(media.rootUrl());
    // A folder of each row's own: the copy records remember companions found missing there.
    const QString folder = _dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    StackToolBloc bloc(&client,
                       StackToolBloc::Options{.copyFolder = folder, .stacker = _engine.function()});
    bloc.add(StackAlbumChosen{{u"Album 1"_s}});
    QTRY_VERIFY(!bloc.state().busy());
    QCOMPARE(bloc.state().phase, StackPhase::failed);
    QVERIFY2(bloc.state().error.startsWith(error), qPrintable(bloc.state().error));
    // The first file that failed (the copies run side by side), with the engine's reason.
    if (withCompanions) QVERIFY(bloc.state().error.contains(u".raw: HTTP 500"_s));
    QCOMPARE(_engine.calls.load(), 0);
  }

  // The engine's failure is told with its reason, and the frame it left out is named with the
  // file and why; fewer than two files do not reach the engine.
  void engineErrorNamesTheFile() {
    stack::StackResult failed;
    failed.outcome = stack::Outcome::failed;
    failed.error = "only one of 2 frames could be registered";
    failed.frames = {{.file = "/x/good.raw", .reference = true, .stars = 50, .fwhm = 2.0},
                     {.file = "/x/bad.raw",
                      .issue = stack::FrameIssue::unreadable,
                      .reason = "the file is cut short"}};
    failed.referenceIndex = 0;
    _engine.answer = failed;
    auto bloc = makeBloc(_engine.function());
    bloc->add(StackFilesChosen{{u"/x/good.raw"_s, u"/x/bad.raw"_s}});
    QTRY_COMPARE(bloc->state().phase, StackPhase::failed);
    QCOMPARE(bloc->state().error,
             u"The frames could not be stacked: only one of 2 frames could be registered. Stack "
             u"two or more frames of one target, then try again."_s);
    QVERIFY(bloc->state().result);
    const QStringList report = stack_texts::reportLines(*bloc->state().result, {});
    QVERIFY2(report.contains(u"bad.raw was left out: the file is cut short."_s),
             qPrintable(report.join(u'\n')));
    QVERIFY(report.contains(u"Frames used: 0 of 2"_s));

    bloc->add(StackStartOver{});
    bloc->add(StackFilesChosen{{u"/x/one.raw"_s}});
    QCOMPARE(bloc->state().phase, StackPhase::failed);
    QCOMPARE(bloc->state().error, AppLocalizations::of().stackTooFewFiles());
    QCOMPARE(_engine.calls.load(), 1);
  }

  // The real engine on frames of one target on this PC: stacked, with both previews, and saved
  // as FITS and TIFF; a folder that cannot be written is told.
  void realEngineStacksAndSaves() {
    QStringList files;
    for (const QString& name : nightRaws()) files << _media->picturesDir() + u"/Night 1/"_s + name;
    auto bloc = makeBloc({});
    bloc->add(StackFilesChosen{files});
    QTRY_VERIFY_WITH_TIMEOUT(bloc->state().phase != StackPhase::stacking, 60000);
    QVERIFY2(bloc->state().phase == StackPhase::done, qPrintable(bloc->state().error));
    const stack::StackResult& r = *bloc->state().result;
    QVERIFY2(r.framesUsed >= 4, qPrintable(stack_texts::reportLines(r, {}).join(u'\n')));
    QVERIFY(r.preview.width > 0 && r.referencePreview.width > 0);
    for (const auto& [format, name] : {std::pair{StackFileFormat::fits, u"night.fits"_s},
                                       {StackFileFormat::tiff, u"night.tif"_s}}) {
      const QString path = _dir.filePath(name);
      bloc->add(StackSaveRequested{path, format});
      QCOMPARE(bloc->state().saveStatus, StackSaveStatus::saving);
      QTRY_COMPARE(bloc->state().saveStatus, StackSaveStatus::saved);
      QCOMPARE(bloc->state().savedPath, path);
      QVERIFY(QFileInfo(path).size() > 0);
    }
    bloc->add(StackSaveRequested{u"/proc/no/such/folder/x.fits"_s, StackFileFormat::fits});
    QTRY_COMPARE(bloc->state().saveStatus, StackSaveStatus::failed);
    QVERIFY2(bloc->state().saveError.startsWith(u"The picture could not be saved: "_s) &&
                 bloc->state().saveError.endsWith(u" Choose another folder."_s),
             qPrintable(bloc->state().saveError));
  }
};

TELVANE_TEST_MAIN(StackToolBlocTest)
#include "stack_tool_bloc_test.moc"
