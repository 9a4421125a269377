// Downloads of the file-service client: callback order, failures, cancel, replacement and
// hostile names, against the simulator's file service on loopback.
#include "repository/scopelink_client.h"
#include "support/await_task.h"
#include "support/sim_media.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "util/timings.h"

#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// Runs ScopeLinkClient copies against a simulated file server and checks the callbacks, the
// requests and the files left on disk. A test writes source files into the simulator's
// directories, may add a server fault for one name, and starts a copy whose callbacks append text
// lines to a CopyLog. It waits for the log's done flag before comparing lines, requests and target
// contents. Server, client and output directory are rebuilt for each test. One test starts this
// same executable again as a child process, which quits in the middle of a transfer.
void put(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  // QVERIFY and QCOMPARE leave the function with a bare return, so this helper has to return void.
  QVERIFY(f.open(QIODevice::WriteOnly));
  QCOMPARE(f.write(data), data.size());
}

// Each byte is the seed plus seven times its index, cut to eight bits: seed 1 gives 1, 8, 15 and
// so on, repeating after 256 bytes. Files with different seeds differ at every position, so
// mixed-up contents show in a comparison.
QByteArray pattern(int size, char seed) {
  QByteArray data(size, Qt::Uninitialized);
  for (int i = 0; i < size; ++i) data[i] = static_cast<char>(seed + i * 7);
  return data;
}

// Records every callback of one copy as a line of text.
struct CopyLog {
  QStringList lines;
  bool done = false;
  // Optional; runs after the progress line is recorded, inside the client's callback. A test can
  // use it to act in the middle of a transfer, as cancelMidFile does.
  std::function<void(const QString&, qint64, qint64)> onProgressHook;

  // The callbacks capture this log by pointer, so it must stay in place until the copy has made
  // its last call. Tests ensure that by waiting for done before the log goes out of scope.
  ScopeLinkClient::DoneCallback onDone() {
    return [this](const QString& m) {
      lines << u"done "_s + m;
      done = true;
    };
  }
  ScopeLinkClient::ErrorCallback onError() {
    return [this](const QString& m) { lines << u"error "_s + m; };
  }
  ScopeLinkClient::ProgressCallback onProgress() {
    return [this](const QString& name, qint64 bytes, qint64 total) {
      lines << u"progress %1 %2 %3"_s.arg(name).arg(bytes).arg(total);
      if (onProgressHook) onProgressHook(name, bytes, total);
    };
  }
  // A copy whose callbacks are this log's.
  CopyRequest request(FileKind kind, const QString& dir, const QStringList& names, qint64 total,
                      const QString& folder) {
    return CopyRequest{.kind = kind,
                       .dir = dir,
                       .names = names,
                       .totalBytes = total,
                       .folderPath = folder,
                       .onDone = onDone(),
                       .onError = onError(),
                       .onProgress = onProgress()};
  }
  // Consecutive progress lines of the same file reduced to the last one (how many chunks a
  // file arrives in is up to the network); error texts reduced to their first word.
  QStringList compressed() const {
    QStringList out;
    QString lastName;
    for (const QString& line : lines) {
      const QStringList words = line.split(u' ');
      if (words[0] == u"progress"_s) {
        // Replaces the previous line only if it is progress of the same name. An error in between
        // clears lastName, so progress before and after it stays visible as two lines.
        if (!out.isEmpty() && lastName == words[1] && out.last().startsWith(u"progress"_s))
          out.removeLast();
        lastName = words[1];
        out << line;
      } else if (words[0] == u"error"_s) {
        lastName.clear();
        // Keeps the file name with its colon, as in "error a.mp4:", and drops the reason, which
        // may vary. Index 1 exists because onError puts a blank after "error".
        out << u"error "_s + words[1];
      } else {
        lastName.clear();
        out << line;
      }
    }
    return out;
  }
};

// Names in the order the server received them. Requests with another op are left out, so tests can
// compare the exact sequence of downloads, including companions and files that failed.
std::vector<std::string> fileRequests(const SimFileServer& server) {
  std::vector<std::string> names;
  for (const auto& r : const_cast<SimFileServer&>(server).requests())
    if (r.param("op") == "file") names.push_back(r.param("name"));
  return names;
}

// Set in the environment of the child process of quittingLeavesNoPartialFile: the root URL and
// the target folder, one a line.
constexpr const char* kQuitChild = "TELVANE_TEST_QUIT_DURING_COPY";

// The child: copies big.mp4 of folder F and quits the application as soon as bytes of it have
// arrived, the transfer still running. The client is never destroyed, as when a suspended task
// still holds it at quit. Prints how many files the target holds at that moment.
int quitDuringCopy() {
  int argc = 1;
  // A writable array, since argv takes char* and a string literal is const.
  char name[] = "copy_file_to_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  const QStringList args = qEnvironmentVariable(kQuitChild).split(u'\n');
  auto* client = new ScopeLinkClient(args.at(0));
  const QString target = args.at(1);
  client->copyFileTo(CopyRequest{.kind = FileKind::video,
                                 .dir = u"F"_s,
                                 .names = {u"big.mp4"_s},
                                 .totalBytes = 1 << 20,
                                 .folderPath = target,
                                 .onDone = [](const QString&) {},
                                 .onError = [](const QString&) {},
                                 .onProgress =
                                     [target](const QString&, qint64 bytes, qint64) {
                                       // The report with 0 bytes comes before any data, too early
                                       // for a partial file to be expected. Reports during
                                       // shutdown are ignored because the parent compares the
                                       // output exactly and expects a single line.
                                       if (bytes == 0 || QCoreApplication::closingDown()) return;
                                       std::printf("files while transferring: %d\n",
                                                   static_cast<int>(filesBelow(target).size()));
                                       std::fflush(stdout);
                                       QCoreApplication::quit();
                                     }});
  // Returns 0 after quit(). The application object is local, so it is destroyed on leaving this
  // function, while the client still exists; the partial file has to be gone after that.
  return app.exec();
}

}  // namespace

class CopyFileToTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SimMedia> _media;
  std::unique_ptr<ScopeLinkClient> _client;
  std::unique_ptr<QTemporaryDir> _out;

  SimFileServer& server() { return _media->server(); }
  QString album(const QString& name) const { return _media->picturesDir() + u'/' + name; }
  QString folder(const QString& name) const { return _media->videosDir() + u'/' + name; }
  // Not created by init: the temporary directory exists, this folder below it does not. Tests that
  // don't create it themselves also show that the copy makes the folder.
  QString target() const { return _out->path() + u"/target"_s; }

 public:
  // Runs before the test's application object exists: the child of the quit test.
  static void initMain() {
    // Exits with the child's result before any test can run. Without this, the child would run the
    // whole test program, including the test that starts it.
    if (qEnvironmentVariableIsSet(kQuitChild)) std::exit(quitDuringCopy());
  }

 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }

  void init() {
    // The simulator starts without generated albums or folders, so the files a test puts there are
    // the only ones it has to account for.
    _media = std::make_unique<SimMedia>(MediaSetPlan{.albums = 0, .videoFolders = 0});
    QVERIFY(_media->started());
    _client = std::make_unique<ScopeLinkClient>(_media->rootUrl());
    _out = std::make_unique<QTemporaryDir>();
  }

  // Runs after failed tests too, so the limits set by noReceiveLimit can't leak into the next
  // test. The client goes first, then objects it may have left to deleteLater, and only then the
  // server and the output directory they could still be using.
  void cleanup() {
    Timings::reset();
    _client.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    _media.reset();
    _out.reset();
  }

  void progressOrderForTwoPicturesWithCompanions() {
    put(album(u"A"_s) + u"/p1.jpeg"_s, pattern(100, 1));
    put(album(u"A"_s) + u"/p1.raw"_s, pattern(50, 2));
    put(album(u"A"_s) + u"/p2.jpeg"_s, pattern(300, 3));
    put(album(u"A"_s) + u"/p2.raw"_s, pattern(70, 4));
    CopyLog log;
    // The total of 400 is the two pictures, 100 + 300. Companions are fetched but not counted:
    // p1.raw is reported at 100 and p2.raw at 400, although they hold 50 and 70 bytes.
    _client->copyFileTo(
        log.request(FileKind::image, u"A"_s, {u"p1.jpeg"_s, u"p2.jpeg"_s}, 400, target()));
    QTRY_VERIFY(log.done);
    QCOMPARE(log.lines.first(), u"progress p1.jpeg 0 400"_s);
    QCOMPARE(log.compressed(),
             (QStringList{u"progress p1.jpeg 100 400"_s, u"progress p1.raw 100 400"_s,
                          u"progress p2.jpeg 400 400"_s, u"progress p2.raw 400 400"_s,
                          u"done Copy completed!"_s}));
    QCOMPARE(filesBelow(target()),
             (QStringList{u"p1.jpeg"_s, u"p1.raw"_s, u"p2.jpeg"_s, u"p2.raw"_s}));
    for (const QString& name : filesBelow(target()))
      QCOMPARE(fileBytes(target() + u'/' + name), fileBytes(album(u"A"_s) + u'/' + name));
  }

  void companionOnlyForDotJpeg() {
    // There is no IMG_2.raw or IMG_3.raw on the server, so wrongly asking for one would show both
    // in the request list and as an error line. The match is case-sensitive and does not take
    // ".jpg".
    for (const QString& name : {u"IMG_1.jpeg"_s, u"IMG_1.raw"_s, u"IMG_2.JPEG"_s, u"IMG_3.jpg"_s,
                                u"IMG_4.jpeg.jpeg"_s, u"IMG_4.raw.jpeg"_s})
      put(album(u"A"_s) + u'/' + name, pattern(10, 5));
    CopyLog log;
    _client->copyFileTo(log.request(
        FileKind::image, u"A"_s,
        {u"IMG_1.jpeg"_s, u"IMG_2.JPEG"_s, u"IMG_3.jpg"_s, u"IMG_4.jpeg.jpeg"_s}, 40, target()));
    QTRY_VERIFY(log.done);
    // The first ".jpeg" is replaced; the companion of IMG_4.jpeg.jpeg is IMG_4.raw.jpeg.
    QCOMPARE(fileRequests(server()),
             (std::vector<std::string>{"IMG_1.jpeg", "IMG_1.raw", "IMG_2.JPEG", "IMG_3.jpg",
                                       "IMG_4.jpeg.jpeg", "IMG_4.raw.jpeg"}));
    QVERIFY(!log.lines.join(u'\n').contains(u"error"_s));
  }

  void failureThenContinue() {
    put(folder(u"F"_s) + u"/a.mp4"_s, pattern(200, 1));
    put(folder(u"F"_s) + u"/b.mp4"_s, pattern(300, 2));
    server().addFault(
        {.path = "/fm.cgi", .params = {{"op", "file"}, {"name", "a.mp4"}}, .status = 404});
    CopyLog log;
    _client->copyFileTo(
        log.request(FileKind::video, u"F"_s, {u"a.mp4"_s, u"b.mp4"_s}, 500, target()));
    QTRY_VERIFY(log.done);
    // The failed file adds nothing to the count: b.mp4 ends at 300, not 500, while the total stays
    // as requested.
    QCOMPARE(log.compressed(),
             (QStringList{u"progress a.mp4 0 500"_s, u"error a.mp4:"_s, u"progress b.mp4 300 500"_s,
                          u"done Copy completed!"_s}));
    QVERIFY(log.lines.join(u'\n').contains(u"404"_s));
    QCOMPARE(filesBelow(target()), QStringList{u"b.mp4"_s});
  }

  void missingCompanionIsOneError() {
    put(album(u"A"_s) + u"/lone.jpeg"_s, pattern(20, 1));
    CopyLog log;
    _client->copyFileTo(log.request(FileKind::image, u"A"_s, {u"lone.jpeg"_s}, 20, target()));
    QTRY_VERIFY(log.done);
    // The picture itself still counts in full, 20 of 20, and the batch ends as completed. The
    // missing companion yields an error but no progress line.
    QCOMPARE(log.compressed(), (QStringList{u"progress lone.jpeg 20 20"_s, u"error lone.raw:"_s,
                                            u"done Copy completed!"_s}));
  }

  // A transfer that breaks off counts its bytes as done, leaves no partial file and does not
  // touch a file of the same name that was there before.
  void connectionCutMidFile() {
    put(folder(u"F"_s) + u"/big.mp4"_s, pattern(200000, 1));
    put(folder(u"F"_s) + u"/next.mp4"_s, pattern(10, 2));
    // The old file has the name of the transfer that will break off. It survives only if incoming
    // data goes elsewhere until the file is complete.
    put(target() + u"/big.mp4"_s, "previous copy");
    server().addFault(
        {.path = "/fm.cgi", .params = {{"name", "big.mp4"}}, .cutAfter = size_t(65536)});
    CopyLog log;
    _client->copyFileTo(
        log.request(FileKind::video, u"F"_s, {u"big.mp4"_s, u"next.mp4"_s}, 200010, target()));
    QTRY_VERIFY(log.done);
    // The 65536 bytes received before the cut remain in the count, so next.mp4 with its 10 bytes
    // ends at 65546.
    QCOMPARE(log.compressed(),
             (QStringList{u"progress big.mp4 65536 200010"_s, u"error big.mp4:"_s,
                          u"progress next.mp4 65546 200010"_s, u"done Copy completed!"_s}));
    QCOMPARE(fileBytes(target() + u"/big.mp4"_s), QByteArray("previous copy"));
    QCOMPARE(filesBelow(target()), (QStringList{u"big.mp4"_s, u"next.mp4"_s}));
  }

  void cancelMidFile() {
    for (int i = 1; i <= 5; ++i)
      put(folder(u"F"_s) + u"/v%1.mp4"_s.arg(i), pattern(1 << 20, static_cast<char>(i)));
    // The stall holds v2.mp4 at 100000 of its 1048576 bytes, so it can't finish before the cancel
    // takes effect.
    server().addFault(
        {.path = "/fm.cgi", .params = {{"name", "v2.mp4"}}, .stallAfter = size_t(100000)});
    CopyLog log;
    bool cancelled = false;
    log.onProgressHook = [&](const QString& name, qint64 bytes, qint64) {
      // The count runs over the whole batch. v1.mp4 accounts for 1 << 20, so anything above that
      // means bytes of v2.mp4 have arrived. The flag keeps later reports from cancelling again.
      if (name == u"v2.mp4"_s && bytes > (1 << 20) && !cancelled) {
        cancelled = true;
        _client->cancelDownload();
      }
    };
    QStringList names;
    for (int i = 1; i <= 5; ++i) names << u"v%1.mp4"_s.arg(i);
    _client->copyFileTo(log.request(FileKind::video, u"F"_s, names, 5 << 20, target()));
    QTRY_VERIFY(log.done);
    QCOMPARE(log.lines.last(), u"done Copy canceled by the user."_s);
    QVERIFY(!log.lines.join(u'\n').contains(u"error"_s));
    // The completed v1.mp4 is kept, the partial v2.mp4 is gone, and v3 to v5 were never requested.
    // A cancel ends in onDone with its own text, not in onError.
    QCOMPARE(filesBelow(target()), QStringList{u"v1.mp4"_s});
    QCOMPARE(fileBytes(target() + u"/v1.mp4"_s), fileBytes(folder(u"F"_s) + u"/v1.mp4"_s));
    QCOMPARE(fileRequests(server()), (std::vector<std::string>{"v1.mp4", "v2.mp4"}));
    // A cancel after the batch has ended changes nothing.
    _client->cancelDownload();
  }

  void replacesAnExistingFile() {
    put(folder(u"F"_s) + u"/v.mp4"_s, pattern(1000, 9));
    put(target() + u"/v.mp4"_s, pattern(5000, 1));  // longer, so a leftover tail would show
    CopyLog log;
    _client->copyFileTo(log.request(FileKind::video, u"F"_s, {u"v.mp4"_s}, 1000, target()));
    QTRY_VERIFY(log.done);
    QCOMPARE(fileBytes(target() + u"/v.mp4"_s), pattern(1000, 9));
    QCOMPARE(filesBelow(target()), QStringList{u"v.mp4"_s});
  }

  // Names come from the telescope: whatever they hold, a file lands inside the chosen folder
  // under the name's last component, or is reported as failed without a request.
  void hostileNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("savedAs");  // empty: reported as a failed file
    QTest::newRow("parent then name") << u"../escape.mp4"_s << u"escape.mp4"_s;
    QTest::newRow("climbing path") << u"a/../../b.mp4"_s << u"b.mp4"_s;
    QTest::newRow("absolute path") << u"/tmp/abs.mp4"_s << u"abs.mp4"_s;
    // Backslashes separate components on every platform, not just on Windows.
    QTest::newRow("backslashes") << u"..\\..\\win.mp4"_s << u"win.mp4"_s;
    QTest::newRow("dot dot") << u".."_s << QString();
    QTest::newRow("dot") << u"."_s << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("ends in a separator") << u"a/"_s << QString();
    QTest::newRow("ends in dot dot") << u"a/.."_s << QString();
    QTest::newRow("backslash dot dot") << u"a\\.."_s << QString();
    // The _s literal carries its length, so the NUL and the text after it really are part of the
    // name.
    QTest::newRow("NUL inside") << u"a\u0000b.mp4"_s << QString();
    // Names Windows would read as a drive, a device or a stream are refused everywhere.
    QTest::newRow("drive-relative") << u"C:x.jpeg"_s << QString();
    QTest::newRow("drive then backslash") << u"C:\\x.mp4"_s << u"x.mp4"_s;
    QTest::newRow("stream") << u"a.mp4:hidden"_s << QString();
    QTest::newRow("device") << u"CON"_s << QString();
    QTest::newRow("device with extension") << u"nul.mp4"_s << QString();
    QTest::newRow("device, mixed case") << u"Com1.mp4"_s << QString();
    QTest::newRow("device, blank before the dot") << u"LPT9 .mp4"_s << QString();
    QTest::newRow("device, superscript digit") << u"COM\u00B2.mp4"_s << QString();
    QTest::newRow("console output") << u"conout$"_s << QString();
    QTest::newRow("trailing dot") << u"clip.mp4."_s << QString();
    QTest::newRow("trailing blank") << u"clip.mp4 "_s << QString();
    // This row and the next guard against refusing too much: a device name counts only as the
    // whole part before the dot, and ports only with a single digit.
    QTest::newRow("device as a prefix only") << u"CONSOLE.mp4"_s << u"CONSOLE.mp4"_s;
    QTest::newRow("two-digit port") << u"COM10.mp4"_s << u"COM10.mp4"_s;
  }
  void hostileNames() {
    QFETCH(QString, name);
    QFETCH(QString, savedAs);
    // The server would answer this very name with a payload, so a refused name can't be mistaken
    // for one that is merely missing on the server.
    server().addFault({.path = "/fm.cgi",
                       .params = {{"op", "file"}, {"name", name.toStdString()}},
                       .body = "payload",
                       .contentType = "video/mp4"});
    // Two levels below the temporary directory, so that a climbing name stays observable:
    // "..\..\win.mp4" taken literally would land in _out itself, which the listing below covers.
    const QString inner = target() + u"/inner"_s;
    QVERIFY(QDir().mkpath(inner));
    CopyLog log;
    _client->copyFileTo(log.request(FileKind::video, u"F"_s, {name}, 7, inner));
    QTRY_VERIFY(log.done);
    QCOMPARE(log.lines.last(), u"done Copy completed!"_s);
    const QStringList everything = filesBelow(_out->path());
    if (savedAs.isEmpty()) {
      QVERIFY(everything.isEmpty());
      QCOMPARE(log.compressed().filter(u"error"_s).size(), 1);
      QVERIFY(fileRequests(server()).empty());
    } else {
      QCOMPARE(everything, QStringList{u"target/inner/"_s + savedAs});
      QCOMPARE(fileBytes(inner + u'/' + savedAs), QByteArray("payload"));
    }
  }

  // Quitting the application during a transfer removes the hidden partial file: nothing of
  // ours is left in the chosen folder.
  void quittingLeavesNoPartialFile() {
    put(folder(u"F"_s) + u"/big.mp4"_s, pattern(1 << 20, 1));
    // Holds the transfer open after 100000 bytes, so the child is sure to quit with the file
    // incomplete.
    server().addFault(
        {.path = "/fm.cgi", .params = {{"name", "big.mp4"}}, .stallAfter = size_t(100000)});
    QVERIFY(QDir().mkpath(target()));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kQuitChild), _media->rootUrl() + u'\n' + target());
    // The child leaves its suspended copy behind on purpose.
    const QString asan = env.value(u"ASAN_OPTIONS"_s);
    // Appends to options already set, with a colon between them, instead of replacing them.
    env.insert(u"ASAN_OPTIONS"_s, (asan.isEmpty() ? asan : asan + u':') + u"detect_leaks=0"_s);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), telvane_test::programArguments());
    // Blocks without running this thread's event loop, so the server must be able to answer the
    // child without it.
    QVERIFY(child.waitForFinished(120000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    // The single file is the partial one, which proves that it existed before the quit. Otherwise
    // the empty folder checked next would prove nothing.
    QCOMPARE(child.readAllStandardOutput(), QByteArray("files while transferring: 1\n"));
    QCOMPARE(filesBelow(target()), QStringList());
  }

  // The connect limit covers connecting only: a slow transfer may take far longer.
  void noReceiveLimit() {
    Timings t;
    t.httpConnectTimeout = std::chrono::milliseconds(100);
    Timings::set(t);
    put(folder(u"F"_s) + u"/slow.mp4"_s, pattern(12000, 3));
    // 12000 bytes at 20000 a second take about 600 ms, six times the connect limit of 100 ms. The
    // check for more than 300 ms below confirms that the transfer really outlasted the limit, with
    // room for uneven pacing.
    server().addFault(
        {.path = "/fm.cgi", .params = {{"name", "slow.mp4"}}, .bytesPerSecond = 20000});
    CopyLog log;
    QElapsedTimer clock;
    clock.start();
    _client->copyFileTo(log.request(FileKind::video, u"F"_s, {u"slow.mp4"_s}, 12000, target()));
    QTRY_VERIFY_WITH_TIMEOUT(log.done, 20000);
    QVERIFY(clock.elapsed() > 300);
    QCOMPARE(log.lines.last(), u"done Copy completed!"_s);
    QCOMPARE(fileBytes(target() + u"/slow.mp4"_s), pattern(12000, 3));
  }

  void unreachableAndUnwritable_data() {
    QTest::addColumn<bool>("refused");
    QTest::newRow("connection refused") << true;
    QTest::newRow("folder path is a file") << false;
  }
  void unreachableAndUnwritable() {
    QFETCH(bool, refused);
    put(folder(u"F"_s) + u"/v.mp4"_s, pattern(10, 3));
    QString root = _media->rootUrl();
    if (refused) {
      // Listening picks a free port; the server is destroyed at the end of this block, so
      // connections to that port are then refused.
      QTcpServer closed;
      QVERIFY(closed.listen(QHostAddress::LocalHost));
      root = u"http://127.0.0.1:%1/fm.cgi"_s.arg(closed.serverPort());
    }
    // A regular file stands where a parent directory is needed, so "plain-file/sub" can't be
    // created and saving fails although the server is reachable.
    put(_out->path() + u"/plain-file"_s, "x");
    const QString dest = refused ? target() : _out->path() + u"/plain-file/sub"_s;
    ScopeLinkClient client(root);
    CopyLog log;
    client.copyFileTo(log.request(FileKind::video, u"F"_s, {u"v.mp4"_s, u"v.mp4"_s}, 20, dest));
    QTRY_VERIFY(log.done);
    // The same name is requested twice to show that every entry gets its own error. The progress
    // line at 0 appears once, for the start of the batch, not again for the second file.
    QCOMPARE(log.compressed(), (QStringList{u"progress v.mp4 0 20"_s, u"error v.mp4:"_s,
                                            u"error v.mp4:"_s, u"done Copy completed!"_s}));
  }
};

TELVANE_GUILESS_TEST_MAIN(CopyFileToTest)
#include "copy_file_to_test.moc"
