// `telvane-cli sync`, `export` and `free-space` against the simulator's file service on loopback
// (in process, and once as a child process killed in the middle of a transfer).
#include "cli/sync_commands.h"
#include "network/endpoints.h"
#include "support/cli_capture.h"
#include "support/sim_media.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "transfer/transfer_engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <csignal>

using namespace Qt::StringLiterals;

// Runs the sync, export and free-space commands against a simulated telescope and compares its
// media folders with the mirror they leave on disk. `init` gives each test a fresh simulator and
// an empty target folder, and points `Endpoints` at the simulator's port for commands run in
// process; child processes get the same address through `--device` and `--http-port`. The tests
// inject faults into the server, run a command, then check its output, the requests the server
// logged and the files on both sides.
class SyncCommandsTest : public QObject, CliCapture {
  Q_OBJECT

  std::unique_ptr<SimMedia> _media;
  // Not reset in `cleanup`: a folder is deleted when the next `init` replaces it, or with the test
  // object.
  std::unique_ptr<QTemporaryDir> _out;

  int run(int (*command)(CliContext&), QStringList args, bool json = true) {
    return runCli(command, std::move(args), json);
  }
  // Each non-empty line of stdout must be a complete JSON document; any other text there makes
  // `parse` throw.
  QList<nlohmann::json> jsonLines() const {
    QList<nlohmann::json> lines;
    for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts))
      lines << nlohmann::json::parse(line.toStdString());
    return lines;
  }
  // Counts file downloads asked for since the last `clearRequests`, including those that got an
  // error reply.
  size_t fileRequests() {
    size_t n = 0;
    for (const SimHttpRequest& r : _media->server().requests()) n += r.param("op") == "file";
    return n;
  }
  QString dir() const { return _out->path() + u"/mirror"_s; }
  QString copyOf(const QString& relative) const { return dir() + u"/TELVANE/"_s + relative; }

 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }

  void init() {
    // This plan makes six files: two JPEGs, a RAW companion for each, and two videos. The expected
    // counts below depend on it, and the 300000-byte videos leave room to interrupt a transfer.
    _media = std::make_unique<SimMedia>(MediaSetPlan{.albums = 1,
                                                     .picturesPerAlbum = 2,
                                                     .pictureWidth = 32,
                                                     .pictureHeight = 32,
                                                     .rawSize = 2000,
                                                     .videoFolders = 1,
                                                     .videosPerFolder = 2,
                                                     .videoSize = 300000});
    // The server must be up first, since its port is read for the override below.
    QVERIFY(_media->started());
    _out = std::make_unique<QTemporaryDir>();
    Endpoints::setOverride(
        EndpointOverride{.host = u"127.0.0.1"_s, .httpPort = _media->server().port()});
  }

  void cleanup() {
    // The override goes before the server it points at.
    Endpoints::clearOverride();
    _media.reset();
  }

  // The exit status and the summary tell what happened; failed names go to stderr.
  void honestEndings_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("copied");
    QTest::addColumn<int>("failed");
    QTest::addColumn<int>("notOnTelescope");
    QTest::addColumn<QString>("stderrText");
    QTest::newRow("everything copied") << QString() << 0 << 6 << 0 << 0 << QString();
    QTest::newRow("a file fails") << u"video"_s << 1 << 5 << 1 << 0
                                  << u"failed: Videos 1/VID_0002.mp4: HTTP 500"_s;
    // A missing companion is not a failure: the exit status stays 0 and only `not_on_telescope`
    // counts it.
    QTest::newRow("a RAW companion the telescope lacks")
        << u"companion"_s << 0 << 5 << 0 << 1 << QString();
    // Only the four picture files are copied. The videos were never listed, so none counts as
    // failed, yet the exit status is 1.
    QTest::newRow("a listing fails")
        << u"listing"_s << 1 << 4 << 0 << 0 << u"failed: listing Videos 1"_s;
  }
  void honestEndings() {
    QFETCH(QString, fault);
    QFETCH(int, exitCode);
    QFETCH(int, copied);
    QFETCH(int, failed);
    QFETCH(int, notOnTelescope);
    QFETCH(QString, stderrText);
    // The faults set no `times`, and the second run below relies on them still being in force.
    if (fault == u"video"_s)
      _media->server().addFault(
          {.path = "/fm.cgi", .params = {{"op", "file"}, {"name", "VID_0002.mp4"}}, .status = 500});
    if (fault == u"companion"_s)
      QVERIFY(QFile::remove(_media->picturesDir() + u"/Album 1/IMG_0002.raw"_s));
    if (fault == u"listing"_s)
      _media->server().addFault({.path = "/fm.cgi",
                                 .params = {{"op", "video"}, {"obj", "videosOfFolder"}},
                                 .status = 500});
    QCOMPARE(run(runSync, {dir()}), exitCode);
    const auto lines = jsonLines();
    QVERIFY(!lines.isEmpty());
    const nlohmann::json summary = lines.last();
    QCOMPARE(summary["copied"].get<int>(), copied);
    QCOMPARE(summary["failed"].get<int>(), failed);
    QCOMPARE(summary["not_on_telescope"].get<int>(), notOnTelescope);
    // One JSON object per file, then the summary.
    QCOMPARE(lines.size(), copied + failed + notOnTelescope + 1);
    // The message leaves out files the telescope lacks: the companion row reads "5 copied, 0
    // already on this PC, 0 failed".
    QCOMPARE(QString::fromStdString(summary["message"].get<std::string>()),
             u"%1 copied, 0 already on this PC, %2 failed"_s.arg(copied).arg(failed));
    if (!stderrText.isEmpty()) QVERIFY2(err.contains(stderrText), qPrintable(err));
    if (exitCode == 0) QVERIFY(err.isEmpty());

    // Again: nothing is fetched twice, and the same things fail (a missing companion is asked
    // for again).
    _media->server().clearRequests();
    QCOMPARE(run(runSync, {dir()}, false), exitCode);
    // One request for the failing video, one for the missing companion, and none in the other two
    // rows, where every file that was listed is already here.
    QCOMPARE(fileRequests(), size_t(failed + notOnTelescope));
    QVERIFY2(
        out.startsWith(u"0 copied, %1 already on this PC, %2 failed"_s.arg(copied).arg(failed)),
        qPrintable(out));
  }

  void exportSaysSuccessOnlyWhenAllIsWell() {
    QCOMPARE(run(runExport, {dir()}, false), 0);
    QVERIFY(out.startsWith(u"Export all data success."_s));
    // Compares relative file names, not contents.
    QCOMPARE(filesBelow(dir() + u"/TELVANE/Pictures"_s), filesBelow(_media->picturesDir()));
    QCOMPARE(filesBelow(dir() + u"/TELVANE/Videos"_s), filesBelow(_media->videosDir()));
  }

  // free-space deletes only what has an intact recorded copy.
  void freeSpaceKeepsWhatIsNotSafelyCopied() {
    // The sync comes first because free-space judges by the copies it recorded.
    QCOMPARE(run(runSync, {dir()}), 0);
    // The copy of one video changes (same size), a RAW companion's copy goes missing.
    QFile video(copyOf(u"Videos/Videos 1/VID_0001.mp4"_s));
    QVERIFY(video.open(QIODevice::ReadWrite));
    // Seven bytes are overwritten in place at offset 1000, so the file keeps its 300000 bytes and
    // a check of the size alone would not notice.
    video.seek(1000);
    video.write("changed");
    video.close();
    QVERIFY(QFile::remove(copyOf(u"Pictures/Album 1/IMG_0002.raw"_s)));

    // Drops the sync's requests, so the check below proves that the refusal comes before anything
    // is sent to the telescope.
    _media->server().clearRequests();
    QCOMPARE(run(runFreeSpace, {dir()}), 2);  // not a terminal: needs --yes
    QVERIFY(_media->server().requests().empty());

    QCOMPARE(run(runFreeSpace, {dir(), u"--dry-run"_s}, false), 0);
    QVERIFY(out.contains(u"would delete: Album 1/IMG_0001.jpeg"_s));
    QVERIFY(out.contains(u"kept: Videos 1/VID_0001.mp4: the copy's bytes changed"_s));
    // The dry run has deleted neither video.
    QCOMPARE(filesBelow(_media->videosDir()).size(), 2);

    QCOMPARE(run(runFreeSpace, {dir(), u"--yes"_s}, false), 0);
    QVERIFY(out.contains(u"deleted: Album 1/IMG_0001.jpeg"_s));
    QVERIFY(out.contains(u"deleted: Videos 1/VID_0002.mp4"_s));
    QVERIFY(out.contains(u"kept: Videos 1/VID_0001.mp4: the copy's bytes changed"_s));
    // The JPEG's own copy is intact, but a picture and its companion are kept or deleted together,
    // so both remain on the telescope.
    QVERIFY(out.contains(u"kept: Album 1/IMG_0002.jpeg: its RAW companion: the copy is missing"_s));
    QCOMPARE(filesBelow(_media->videosDir()), QStringList{u"Videos 1/VID_0001.mp4"_s});
    QCOMPARE(filesBelow(_media->picturesDir()),
             (QStringList{u"Album 1/IMG_0002.jpeg"_s, u"Album 1/IMG_0002.raw"_s}));
  }

#ifdef TELVANE_CLI_EXE
  // A sync killed with SIGKILL in the middle of a video resumes it in the next run.
  void resumesAfterKill() {
    // At 100000 bytes per second the video takes about three seconds, long enough to kill the
    // child midway. `times = 1` leaves the resumed request at full speed.
    _media->server().addFault({.path = "/fm.cgi",
                               .params = {{"op", "file"}, {"name", "VID_0001.mp4"}},
                               .bytesPerSecond = 100000,
                               .times = 1});
    // The child gets a home of its own, which the later run in this process does not use, so
    // resuming cannot depend on anything stored there.
    QTemporaryDir home;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home.path());
    env.insert(u"XDG_DATA_HOME"_s, home.path() + u"/data"_s);
    child.setProcessEnvironment(env);
    // `--parallel 1` keeps the second video from starting while the first is under way; the byte
    // count at the end relies on that.
    child.start(
        QStringLiteral(TELVANE_CLI_EXE),
        {u"--device"_s, u"127.0.0.1"_s, u"--http-port"_s, QString::number(_media->server().port()),
         u"sync"_s, dir(), u"--videos"_s, u"--parallel"_s, u"1"_s});
    QVERIFY(child.waitForStarted());
    const QString target = copyOf(u"Videos/Videos 1/VID_0001.mp4"_s);
    const QString partial = TransferEngine::partialPath(target);
    // A missing file has size 0, so this also waits for the partial file to appear.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(partial).size() > 20000, 20000);
    QVERIFY(QFile::exists(TransferEngine::resumeDataPath(target)));
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    // SIGKILL gives the child no chance to tidy up. Its end is awaited before the size is read, so
    // the partial file can no longer grow.
    QVERIFY(child.waitForFinished());
    const qint64 kept = QFileInfo(partial).size();
    QVERIFY(kept > 0 && kept < 300000);
    // The final name must not exist while the copy is incomplete.
    QVERIFY(!QFile::exists(target));

    _media->server().clearRequests();
    QCOMPARE(run(runSync, {dir(), u"--videos"_s}), 0);
    QCOMPARE(fileBytes(target), fileBytes(_media->videosDir() + u"/Videos 1/VID_0001.mp4"_s));
    QVERIFY(!QFile::exists(partial));
    std::string range;
    for (const SimHttpRequest& r : _media->server().requests())
      if (r.param("name") == "VID_0001.mp4") range = r.header("Range");
    // The request must start at the first byte not yet on disk: with 120000 bytes kept,
    // "bytes=120000-".
    QCOMPARE(range, "bytes=" + std::to_string(kept) + "-");
    const auto lines = jsonLines();
    // The rest of the first video plus the whole second one: with 120000 kept, 180000 + 300000 =
    // 480000.
    QCOMPARE(lines.last()["bytes_fetched"].get<qint64>(), 300000 - kept + 300000);
  }

  // SIGINT and SIGTERM stop `free-space` before its next delete: it says what it deleted and
  // what it kept, and exits non-zero.
  void freeSpaceStopsOnSignal_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
  }
  void freeSpaceStopsOnSignal() {
    QFETCH(int, signal);
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home.path());
    env.insert(u"XDG_DATA_HOME"_s, home.path() + u"/data"_s);
    const QStringList device{u"--device"_s, u"127.0.0.1"_s, u"--http-port"_s,
                             QString::number(_media->server().port())};
    // Both children share one environment, so free-space looks for the sync's records in the same
    // data folder.
    QProcess sync;
    sync.setProcessEnvironment(env);
    sync.start(QStringLiteral(TELVANE_CLI_EXE), device + QStringList{u"sync"_s, dir()});
    QVERIFY(sync.waitForFinished(30000));
    QCOMPARE(sync.exitCode(), 0);

    // The first delete waits until the signal has come.
    _media->server().addFault(
        {.path = "/fm.cgi", .params = {{"op", "del"}}, .hold = true, .times = 1});
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(TELVANE_CLI_EXE),
                device + QStringList{u"free-space"_s, dir(), u"--yes"_s});
    QVERIFY(child.waitForStarted());
    // Called again at each poll, so it sees requests as they arrive.
    const auto deletes = [this] {
      int n = 0;
      for (const SimHttpRequest& r : _media->server().requests()) n += r.param("op") == "del";
      return n;
    };
    // Once the request is logged, the command is inside its first delete, and the held reply keeps
    // it there until the signal is sent.
    QTRY_COMPARE_WITH_TIMEOUT(deletes(), 1, 20000);
    ::kill(static_cast<pid_t>(child.processId()), signal);
    // Released only after the signal, so the delete under way can finish and be reported as
    // deleted.
    _media->server().releaseHeldReplies();
    QVERIFY(child.waitForFinished(20000));
    // A process ended by the signal itself would show as `CrashExit`; this one must stop on its
    // own and return 1.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 1);
    // Still one: no further delete was sent after the signal.
    QCOMPARE(deletes(), 1);
    const QString printed = QString::fromUtf8(child.readAllStandardOutput());
    QVERIFY2(printed.contains(u"deleted: Album 1/IMG_0001.jpeg"_s), qPrintable(printed));
    QVERIFY2(printed.contains(u"kept: Album 1/IMG_0002.jpeg: stopped before its delete"_s),
             qPrintable(printed));
    QVERIFY2(printed.contains(u"kept: Videos 1/VID_0001.mp4: stopped before its delete"_s),
             qPrintable(printed));
    // That single request removed IMG_0001 together with its RAW companion, while the second pair
    // is untouched.
    QCOMPARE(filesBelow(_media->picturesDir()),
             (QStringList{u"Album 1/IMG_0002.jpeg"_s, u"Album 1/IMG_0002.raw"_s}));
    QCOMPARE(filesBelow(_media->videosDir()).size(), 2);
  }
#endif
};

TELVANE_GUILESS_TEST_MAIN(SyncCommandsTest)
#include "sync_commands_test.moc"
