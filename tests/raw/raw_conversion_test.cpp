// The RAW conversion batch and the library loader, without screens: output names, the flag,
// failures counted and explained, missing inputs, a missing library, the runner's one batch at
// a time and its cancel, and the real library on the simulator's RAW pictures.
#include "raw/model/raw_conversion.h"
#include "raw/model/raw_batch_runner.h"
#include "sim/media_generator.h"
#include "support/await_task.h"
#include "support/fake_raw_tools.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "util/image_utils.h"

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;
using test_support::awaitTask;

namespace {
void touch(const QString& path) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
}
}  // namespace

class RawConversionTest : public QObject {
  Q_OBJECT
  QTemporaryDir _dir;

  // Empty files of these names in the test's folder, their paths in the same order.
  QStringList touched(std::initializer_list<QString> names) {
    QStringList paths;
    for (const QString& name : names) {
      paths << _dir.filePath(name);
      touch(paths.last());
    }
    return paths;
  }

 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }
  void init() {
    ImageUtils::resetForTesting();
    fake_demosaic::reset();
  }
  void cleanupTestCase() { ImageUtils::resetForTesting(); }

  void outputNames_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("output");
    QTest::newRow("a.raw as png") << u"/in/a.raw"_s << u"png"_s << u"F/a.png"_s;
    QTest::newRow("only the last extension")
        << u"/in/image.final.raw"_s << u"png"_s << u"F/image.final.png"_s;
    QTest::newRow("raw to raw") << u"/in/b.raw"_s << u"raw"_s << u"F/b.raw"_s;
    QTest::newRow("upper-case extension") << u"C:/x/IMG_1.RAW"_s << u"tiff"_s << u"F/IMG_1.tiff"_s;
    QTest::newRow("no extension") << u"/in/plain"_s << u"jpeg"_s << u"F/plain.jpeg"_s;
  }
  void outputNames() {
    QFETCH(QString, input);
    QFETCH(QString, format);
    QFETCH(QString, output);
    QCOMPARE(rawOutputPath(u"F"_s, input, format), output);
  }

  void formatsAndSummary() {
    QCOMPARE(rawOutputFormats(), (QStringList{u"tiff"_s, u"jpeg"_s, u"png"_s, u"raw"_s}));
    QCOMPARE(rawConversionSummary(2, 1), u"Conversion completed, 2 successful and 1 failed"_s);
  }

  // What the person reads at the end: the summary, the cancelled summary or why nothing was
  // converted; and one sentence per failed file, naming the file (not its folder) and the reason.
  void endMessages_data() {
    QTest::addColumn<int>("successes");
    QTest::addColumn<int>("failures");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<int>("notConverted");
    QTest::addColumn<QString>("unavailable");
    QTest::addColumn<QString>("message");
    QTest::newRow("completed") << 2 << 1 << false << 0 << QString()
                               << u"Conversion completed, 2 successful and 1 failed"_s;
    QTest::newRow("cancelled")
        << 1 << 0 << true << 2 << QString()
        << u"Conversion cancelled, 1 successful and 0 failed, 2 not converted"_s;
    QTest::newRow("no library") << 0 << 0 << false << 0 << u"The library is missing."_s
                                << u"The library is missing. Nothing was converted."_s;
  }
  void endMessages() {
    QFETCH(int, successes);
    QFETCH(int, failures);
    QFETCH(bool, stopped);
    QFETCH(int, notConverted);
    QFETCH(QString, unavailable);
    QFETCH(QString, message);
    RawBatchResult r;
    r.successes = successes;
    r.failures = failures;
    r.stopped = stopped;
    r.notConverted = notConverted;
    r.unavailable = unavailable;
    QCOMPARE(rawBatchMessage(r), message);
  }

  void failureSentences_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("reason without a full stop")
        << u"/home/me/IMG_1.raw"_s << u"the file is damaged"_s
        << u"IMG_1.raw could not be converted: the file is damaged."_s;
    QTest::newRow("reason with a full stop and spaces")
        << u"C:/x/a b.dng"_s << u" the folder cannot be written to. "_s
        << u"a b.dng could not be converted: the folder cannot be written to."_s;
  }
  void failureSentences() {
    QFETCH(QString, input);
    QFETCH(QString, reason);
    QFETCH(QString, sentence);
    QCOMPARE(rawFailureSentence(RawFileResult{input, u"/out/x.tiff"_s, false, reason}), sentence);
  }

  // Files go one after another with the flag as given; a failing one is counted and the batch
  // goes on; a chosen file that has gone is skipped.
  void batchCountsEachFile_data() {
    QTest::addColumn<bool>("isp");
    QTest::newRow("ISP off passes 0") << false;
    QTest::newRow("ISP on passes 1") << true;
  }
  void batchCountsEachFile() {
    QFETCH(bool, isp);
    ImageUtils::setDemosaicFunctionForTesting(fake_demosaic::function);
    const QString a = _dir.filePath(u"a.raw"_s), bad = _dir.filePath(u"bad.raw"_s),
                  c = _dir.filePath(u"c.final.raw"_s), gone = _dir.filePath(u"gone.raw"_s);
    for (const QString& p : {a, bad, c}) touch(p);
    QStringList done;
    RawBatchCallbacks callbacks;
    callbacks.fileDone = [&done](const QString&, const QString& out, bool ok) {
      done << out.section(u'/', -1) + (ok ? u" ok"_s : u" failed"_s);
    };
    const RawBatchResult r =
        awaitTask(convertRawFiles({a, gone, bad, c}, u"/out"_s, u"png"_s, isp, callbacks));
    QCOMPARE(r.successes, 2);
    QCOMPARE(r.failures, 1);
    QCOMPARE(r.skipped, 1);
    QVERIFY(r.unavailable.isEmpty());
    const int flag = isp ? 1 : 0;
    QCOMPARE(fake_demosaic::sortedCalls(),
             (QList<fake_demosaic::Call>{{a, u"/out/a.png"_s, flag},
                                         {bad, u"/out/bad.png"_s, flag},
                                         {c, u"/out/c.final.png"_s, flag}}));
    QCOMPARE(done, (QStringList{u"a.png ok"_s, u"bad.png failed"_s, u"c.final.png ok"_s}));
    // Each file's result; the failed one carries a reason, the others none.
    QCOMPARE(r.files.size(), 3);
    QCOMPARE(r.files.at(1).input, bad);
    QVERIFY(!r.files.at(1).ok);
    QVERIFY(!r.files.at(1).failureReason.isEmpty());
    QVERIFY(r.files.at(0).ok && r.files.at(0).failureReason.isEmpty());
    // A library without demosaic_last_error: the reason comes from the result code.
    QCOMPARE(r.failedFiles().size(), 1);
    QCOMPARE(r.failedFiles().at(0).input, bad);
    QCOMPARE(r.failedFiles().at(0).output, u"/out/bad.png"_s);
    QCOMPARE(r.failedFiles().at(0).failureReason, ImageUtils::reasonForResult(3));
  }

  // One batch at a time: a second start is refused while one runs; a cancel lets the files being
  // converted (the first and the next, started beside it) finish and converts no more; then the
  // runner takes a new batch.
  void runnerRunsOneBatchAtATime() {
    ImageUtils::setDemosaicFunctionForTesting(fake_demosaic::function);
    const QStringList files = touched({u"a.raw"_s, u"b.raw"_s, u"c.raw"_s});
    const QString &a = files[0], &b = files[1], &c = files[2];
    RawBatchRunner runner;
    QSignalSpy finished(&runner, &RawBatchRunner::finished);
    fake_demosaic::hold();
    QVERIFY(runner.start({{a, b, c}, u"/out"_s, u"png"_s, false}));
    QVERIFY(runner.isRunning());
    QVERIFY(!runner.start({{c}, u"/other"_s, u"tiff"_s, true}));
    QTRY_COMPARE(fake_demosaic::started(), 2);
    QCOMPARE(runner.progress().position, 1);
    QCOMPARE(runner.progress().total, 3);
    QCOMPARE(runner.progress().fileName, u"a.raw"_s);
    runner.cancel();
    QVERIFY(runner.progress().cancelling);
    QCOMPARE(finished.size(), 0);
    fake_demosaic::release();
    QVERIFY(finished.wait());
    QVERIFY(!runner.isRunning());
    const auto r = finished.first().first().value<RawBatchResult>();
    QVERIFY(r.stopped);
    QCOMPARE(r.successes, 2);
    QCOMPARE(r.notConverted, 1);
    QCOMPARE(fake_demosaic::sortedCalls(),
             (QList<fake_demosaic::Call>{{a, u"/out/a.png"_s, 0}, {b, u"/out/b.png"_s, 0}}));

    QVERIFY(runner.start({{b}, u"/out"_s, u"png"_s, false}));
    QVERIFY(finished.wait());
    QCOMPARE(fake_demosaic::calls().size(), 3);
    QVERIFY(!finished.last().first().value<RawBatchResult>().stopped);
  }

  // The next file converts while the last one is still being converted (written, in the real
  // library): here the second file ends first, and the third starts only when the first has
  // ended (two at a time). Progress names the earliest file not finished; results and callbacks
  // keep the order of the inputs.
  void nextFileOverlapsTheLast() {
    ImageUtils::setDemosaicFunctionForTesting(fake_demosaic::function);
    const QStringList files = touched({u"a.raw"_s, u"bad.raw"_s, u"c.raw"_s});
    const QString &a = files[0], &b = files[1], &c = files[2];
    RawBatchRunner runner;
    QSignalSpy finished(&runner, &RawBatchRunner::finished);
    fake_demosaic::holdFile(u"a.raw"_s);
    QVERIFY(runner.start({{a, b, c}, u"/out"_s, u"png"_s, false}));
    QTRY_COMPARE(fake_demosaic::calls().size(), 1);
    QCOMPARE(fake_demosaic::calls().at(0).input, b);
    QCOMPARE(fake_demosaic::started(), 2);
    QCOMPARE(runner.progress().position, 1);
    QCOMPARE(runner.progress().fileName, u"a.raw"_s);
    QCOMPARE(finished.size(), 0);
    fake_demosaic::release();
    QVERIFY(finished.wait());
    const auto r = finished.first().first().value<RawBatchResult>();
    QCOMPARE(r.successes, 2);
    QCOMPARE(r.failures, 1);
    QCOMPARE(r.files.size(), 3);
    QCOMPARE(r.files.at(0).input, a);
    QCOMPARE(r.files.at(1).input, b);
    QVERIFY(!r.files.at(1).ok);
    QCOMPARE(r.files.at(2).input, c);
    QCOMPARE(fake_demosaic::calls().size(), 3);
    QCOMPARE(fake_demosaic::calls().at(1).input, a);
    QCOMPARE(fake_demosaic::calls().at(2).input, c);
  }

  // The library's own reason, read on the thread that converted, reaches the batch's result and
  // the failure callback; a success asks for none.
  void failureCarriesTheLibrarysReason() {
    static QList<Qt::HANDLE> askedOn;
    askedOn.clear();
    const auto lastError = []() -> const char* {
      askedOn << QThread::currentThreadId();
      return "the file is cut short";
    };
    ImageUtils::setDemosaicFunctionForTesting(fake_demosaic::function, lastError);
    const QString good = _dir.filePath(u"good.raw"_s), bad = _dir.filePath(u"bad_cut.raw"_s);
    touch(good);
    touch(bad);
    QList<RawFileResult> seen;
    RawBatchCallbacks callbacks;
    callbacks.fileFailed = [&seen](const RawFileResult& f) { seen << f; };
    const RawBatchResult r =
        awaitTask(convertRawFiles({good, bad}, u"/out"_s, u"tiff"_s, false, callbacks));
    QCOMPARE(r.failures, 1);
    QCOMPARE(r.failedFiles().size(), 1);
    QCOMPARE(r.failedFiles().at(0).failureReason, u"the file is cut short"_s);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.at(0).input, bad);
    QCOMPARE(askedOn.size(), 1);
    QVERIFY(askedOn.at(0) != QThread::currentThreadId());
    QCOMPARE(rawFailureSentence(u"bad_cut.raw"_s, r.failedFiles().at(0).failureReason),
             u"bad_cut.raw could not be converted: the file is cut short."_s);
  }

  // Without the library nothing is called and the reason is given.
  void missingLibrary() {
    ImageUtils::loadDll(_dir.filePath(u"libnothing.so"_s));
    QVERIFY(!ImageUtils::isAvailable());
    QVERIFY(!ImageUtils::unavailableReason().isEmpty());
    const QString a = _dir.filePath(u"a.raw"_s);
    touch(a);
    const RawBatchResult r = awaitTask(convertRawFiles({a}, _dir.path(), u"tiff"_s, false));
    QCOMPARE(r.successes + r.failures, 0);
    QVERIFY(r.unavailable.contains(u"could not be loaded"_s));
    QVERIFY(!QFile::exists(_dir.filePath(u"a.tiff"_s)));
  }

  // A library without the function is as good as none.
  void libraryWithoutTheFunction() {
    ImageUtils::loadDll(u"libz.so.1"_s);
    QVERIFY(!ImageUtils::isAvailable());
    QVERIFY(ImageUtils::unavailableReason().contains(u"demosaic_start"_s));
  }

  // The real library, found beside the application's own libraries, converts the simulator's
  // RAW pictures; a damaged file fails alone.
  void realLibraryConvertsSimulatorPictures() {
    qunsetenv("TELVANE_IMAGE_UTILS");
    ImageUtils::loadDll();
    QVERIFY2(ImageUtils::isAvailable(), qPrintable(ImageUtils::unavailableReason()));
    const QImage scene = MediaGenerator::starField(160, 120, 3);
    const QString one = _dir.filePath(u"IMG_0001.raw"_s), two = _dir.filePath(u"IMG_0002.raw"_s),
                  broken = _dir.filePath(u"IMG_0003.raw"_s);
    MediaGenerator::writeRawPicture(one, scene, 1 << 20, 1);
    MediaGenerator::writeRawPicture(two, scene, 1 << 20, 2);
    QFile f(broken);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    QTemporaryDir out;
    const RawBatchResult r =
        awaitTask(convertRawFiles({one, two, broken}, out.path(), u"jpeg"_s, true));
    QCOMPARE(r.successes, 2);
    QCOMPARE(r.failures, 1);
    QCOMPARE(QImage(out.filePath(u"IMG_0001.jpeg"_s)).size(), QSize(160, 120));
    QVERIFY(!QFile::exists(out.filePath(u"IMG_0003.jpeg"_s)));
    QCOMPARE(r.failedFiles().size(), 1);
    QCOMPARE(r.failedFiles().at(0).failureReason, u"it is not a RAW picture this build reads"_s);
  }
};

TELVANE_GUILESS_TEST_MAIN(RawConversionTest)
#include "raw_conversion_test.moc"
