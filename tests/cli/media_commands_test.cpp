// The media commands of `telvane-cli`, run in process against the simulator's file service on
// loopback (the endpoint override sends the telescope's address there).
#include "cli/media_commands.h"
#include "cli/sync_commands.h"
#include "network/endpoints.h"
#include "support/cli_capture.h"
#include "support/sim_media.h"
#include "support/test_env.h"
#include "support/test_main.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

// Calls the media commands as plain functions and checks their exit codes, the captured output,
// the simulator's request log and the files on disk. init() gives each test, and each row of a
// data-driven test, a fresh media set, an empty output folder and an endpoint override naming the
// simulator's port; cleanup() undoes this, so tests may add or delete server files freely. run()
// leaves the command's text in out and err, to be checked before the next run. Exit code 0 means
// success, 1 a failed or refused command, 2 wrong usage.
class MediaCommandsTest : public QObject, CliCapture {
  Q_OBJECT

  std::unique_ptr<SimMedia> _media;
  std::unique_ptr<QTemporaryDir> _out;

  int run(int (*command)(CliContext&), QStringList args, bool json = false) {
    return runCli(command, std::move(args), json);
  }
  // Skipping empty parts drops the empty string after the final newline; with it,
  // outLines().last() would not be the last printed line and the sizes would be one too high.
  QStringList outLines() const { return out.split(u'\n', Qt::SkipEmptyParts); }

 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }

  void init() {
    // Two albums of two pictures, each a JPEG with a RAW companion, make 8 picture files; the 2
    // videos bring the set to 10. Picture numbers run on across albums, so Album 2 starts at
    // IMG_0003. Expected names and counts in the tests depend on this plan.
    _media = std::make_unique<SimMedia>(MediaSetPlan{.albums = 2,
                                                     .picturesPerAlbum = 2,
                                                     .pictureWidth = 32,
                                                     .pictureHeight = 32,
                                                     .rawSize = 2000,
                                                     .videoFolders = 1,
                                                     .videosPerFolder = 2,
                                                     .videoSize = 50000});
    QVERIFY(_media->started());
    _out = std::make_unique<QTemporaryDir>();
    // Set before any command runs: the telescope's own address is never contacted.
    Endpoints::setOverride(
        EndpointOverride{.host = u"127.0.0.1"_s, .httpPort = _media->server().port()});
  }

  void cleanup() {
    // clear() passes the address of a local stream, which no longer exists by now, so the pointer
    // must be dropped before another test runs a command.
    setConfirmationInput(nullptr);
    Endpoints::clearOverride();
    // No event loop runs between tests, so objects released with deleteLater() are destroyed here
    // explicitly, while the server is still up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    _media.reset();
    _out.reset();
  }

  void listings() {
    QCOMPARE(run(runAlbums, {}), 0);
    QCOMPARE(outLines(), (QStringList{u"Album 1"_s, u"Album 2"_s}));
    QCOMPARE(run(runPictures, {u"Album 2"_s}), 0);
    QCOMPARE(outLines(), (QStringList{u"IMG_0003.jpeg"_s, u"IMG_0004.jpeg"_s}));
    QCOMPARE(run(runFolders, {}), 0);
    QCOMPARE(outLines(), QStringList{u"Videos 1"_s});
    // With JSON on, each video is one object on its own line, so two videos give two lines and
    // each line parses by itself.
    QCOMPARE(run(runVideos, {u"Videos 1"_s}, true), 0);
    QCOMPARE(outLines().size(), 2);
    const auto record = nlohmann::json::parse(outLines()[0].toStdString());
    QCOMPARE(record["size"].get<int>(), 50000);
    QVERIFY(record.contains("mtime"));
    QCOMPARE(run(runPictures, {u"Album 1"_s}, true), 0);
    QCOMPARE(nlohmann::json::parse(outLines()[0].toStdString())["exif_list"].size(), 4u);
    // A listing the telescope refuses: its text on stderr, exit 1.
    QCOMPARE(run(runPictures, {u"No such"_s}), 1);
    QVERIFY(err.contains(u"No such album"_s));
  }

  void usageErrors_data() {
    // Index into the commands array of usageErrors(): 0 pictures, 1 copy, 2 delete, 3 export, 4
    // clear. Rows and array must be changed together.
    QTest::addColumn<int>("command");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("pictures without album") << 0 << QStringList{};
    QTest::newRow("copy without --to") << 1 << QStringList{u"--album"_s, u"A"_s, u"x.jpeg"_s};
    QTest::newRow("copy with album and folder")
        << 1 << QStringList{u"--album"_s, u"A"_s, u"--folder"_s, u"F"_s, u"x"_s, u"--to"_s, u"d"_s};
    QTest::newRow("copy without names")
        << 1 << QStringList{u"--album"_s, u"A"_s, u"--to"_s, u"d"_s};
    QTest::newRow("delete without album or folder") << 2 << QStringList{u"x"_s};
    // The album is given, so the unknown option is the one thing wrong with this row.
    QTest::newRow("unknown option") << 2 << QStringList{u"--album"_s, u"A"_s, u"--force"_s};
    QTest::newRow("export without folder") << 3 << QStringList{};
    QTest::newRow("clear with names") << 4 << QStringList{u"x"_s};
  }
  void usageErrors() {
    QFETCH(int, command);
    QFETCH(QStringList, args);
    int (*commands[])(CliContext&) = {runPictures, runCopy, runDelete, runExport, runClear};
    QCOMPARE(run(commands[command], args), 2);
    QVERIFY(err.startsWith(u"usage: telvane-cli "_s));
    // The log belongs to the server init() made for this row, so an empty log proves the arguments
    // were rejected before anything was sent.
    QVERIFY(_media->server().requests().empty());
  }

  void copy() {
    const QString to = _out->path() + u"/copy"_s;
    QCOMPARE(run(runCopy, {u"--album"_s, u"Album 1"_s, u"IMG_0002.jpeg"_s, u"--to"_s, to}), 0);
    // Naming the JPEG alone also brings its RAW companion.
    QCOMPARE(filesBelow(to), (QStringList{u"IMG_0002.jpeg"_s, u"IMG_0002.raw"_s}));
    QCOMPARE(fileBytes(to + u"/IMG_0002.raw"_s),
             fileBytes(_media->picturesDir() + u"/Album 1/IMG_0002.raw"_s));
    QVERIFY(out.startsWith(u"Copy completed!"_s));
    // Again: both copies are there with the listing's size and time, so nothing is fetched.
    const auto fetched = [this] {
      int n = 0;
      // The comparison adds 0 or 1. Counting just the op=file requests leaves out listings, which
      // a repeated copy may still need in order to compare size and time.
      for (const auto& r : _media->server().requests()) n += r.param("op") == "file";
      return n;
    };
    const int before = fetched();
    QCOMPARE(run(runCopy, {u"--album"_s, u"Album 1"_s, u"IMG_0002.jpeg"_s, u"--to"_s, to}), 0);
    QCOMPARE(fetched(), before);
    // A file the telescope does not have: reported, the rest copied, exit 1.
    QCOMPARE(run(runCopy,
                 {u"--folder"_s, u"Videos 1"_s, u"VID_0001.mp4"_s, u"nope.mp4"_s, u"--to"_s, to}),
             1);
    // One missing name does not stop the run: the video that exists is still copied, while the
    // exit code reports the failure.
    QVERIFY(err.contains(u"failed: nope.mp4: "_s));
    QVERIFY(QFile::exists(to + u"/VID_0001.mp4"_s));
  }

  void exportEverything() {
    const QString dir = _out->path() + u"/export"_s;
    QCOMPARE(run(runExport, {dir}), 0);
    // filesBelow() gives paths relative to its folder, so equal lists mean the export kept the
    // album structure.
    QCOMPARE(filesBelow(dir + u"/TELVANE/Pictures"_s), filesBelow(_media->picturesDir()));
    QCOMPARE(filesBelow(dir + u"/TELVANE/Videos"_s), filesBelow(_media->videosDir()));
    QVERIFY(out.startsWith(u"Export all data success."_s));
    QVERIFY(err.isEmpty());  // no progress lines when the output is not a terminal

    // One file that cannot be fetched: the run ends, but with exit 1, and says so.
    _media->server().addFault(
        {.path = "/fm.cgi", .params = {{"op", "file"}, {"name", "IMG_0003.raw"}}, .status = 500});
    // The fault needs both op and name to match, so listings and other files still work, and its
    // default of unlimited uses makes a repeated attempt fail too. A new target folder keeps the
    // earlier export from counting as already present: 10 files less 1 failure gives "9 copied, 0
    // already on this PC".
    QCOMPARE(run(runExport, {_out->path() + u"/second"_s}, true), 1);
    const auto summary = nlohmann::json::parse(outLines().last().toStdString());
    QCOMPARE(summary["failed_files"].get<int>(), 1);
    QCOMPARE(summary["message"].get<std::string>(),
             std::string("9 copied, 0 already on this PC, 1 failed"));
    QVERIFY(err.contains(u"failed: Album 2/IMG_0003.raw: HTTP 500"_s));
  }

  void deletes() {
    // These steps build on one another. After deleting named files the command prints what is left
    // in that album or folder; without names it deletes the album or folder itself and prints
    // those that remain.
    QCOMPARE(run(runDelete, {u"--album"_s, u"Album 1"_s, u"IMG_0001.jpeg"_s}), 0);
    QCOMPARE(outLines(), QStringList{u"IMG_0002.jpeg"_s});
    QCOMPARE(run(runDelete, {u"--album"_s, u"Album 2"_s}), 0);
    QCOMPARE(outLines(), QStringList{u"Album 1"_s});
    QCOMPARE(run(runDelete, {u"--folder"_s, u"Videos 1"_s, u"VID_0002.mp4"_s}), 0);
    QCOMPARE(outLines(), QStringList{u"VID_0001.mp4"_s});
    QCOMPARE(run(runDelete, {u"--folder"_s, u"Videos 1"_s}), 0);
    QVERIFY(outLines().isEmpty());
  }

  // No request ever carries a name that is not one name on the telescope: refused first.
  void deleteRefusesNames_data() {
    QTest::addColumn<QStringList>("args");
    // An empty name must not be taken for no name at all, since delete with just an album removes
    // the whole album.
    QTest::newRow("empty picture name") << QStringList{u"--album"_s, u"Album 1"_s, QString()};
    QTest::newRow("dot") << QStringList{u"--album"_s, u"Album 1"_s, u"."_s};
    QTest::newRow("dot dot") << QStringList{u"--album"_s, u"Album 1"_s, u".."_s};
    QTest::newRow("a path") << QStringList{u"--album"_s, u"Album 1"_s, u"x/IMG_0001.jpeg"_s};
    QTest::newRow("a backslash") << QStringList{u"--folder"_s, u"Videos 1"_s, u"x\\VID_0001.mp4"_s};
    QTest::newRow("empty album") << QStringList{u"--album"_s, QString()};
    // One bad name refuses the whole command: the valid IMG_0001.jpeg must survive as well.
    QTest::newRow("good and empty")
        << QStringList{u"--album"_s, u"Album 1"_s, u"IMG_0001.jpeg"_s, QString()};
  }
  void deleteRefusesNames() {
    QFETCH(QStringList, args);
    QCOMPARE(run(runDelete, args), 1);
    QVERIFY2(err.contains(u"is not a single name on the telescope"_s), qPrintable(err));
    QVERIFY(_media->server().requests().empty());
    // 2 albums x 2 pictures x 2 files each: nothing was deleted.
    QCOMPARE(filesBelow(_media->picturesDir()).size(), 8);
  }

  // The same name from two albums into one folder: the second copy gets a name of its own (and
  // its companion the same number), and the ending says so.
  void copyNeverOverwritesAnotherFilesCopy() {
    const QString to = _out->path() + u"/copy"_s;
    // Gives Album 2 a picture and companion with the names Album 1 already uses, filled from
    // IMG_0003.
    QVERIFY(QFile::copy(_media->picturesDir() + u"/Album 2/IMG_0003.jpeg"_s,
                        _media->picturesDir() + u"/Album 2/IMG_0001.jpeg"_s));
    QVERIFY(QFile::copy(_media->picturesDir() + u"/Album 2/IMG_0003.raw"_s,
                        _media->picturesDir() + u"/Album 2/IMG_0001.raw"_s));
    QCOMPARE(run(runCopy, {u"--album"_s, u"Album 1"_s, u"IMG_0001.jpeg"_s, u"--to"_s, to}), 0);
    // The second round must recognise the numbered copies from the first and reuse them. A "(3)"
    // would show up in the file list below.
    for (int again = 0; again < 2; ++again) {
      QCOMPARE(run(runCopy, {u"--album"_s, u"Album 2"_s, u"IMG_0001.jpeg"_s, u"--to"_s, to}), 0);
      QVERIFY2(out.contains(u"Album 2/IMG_0001.jpeg copied as IMG_0001 (2).jpeg"_s),
               qPrintable(out));
      QVERIFY2(out.contains(u"Album 2/IMG_0001.raw copied as IMG_0001 (2).raw"_s), qPrintable(out));
    }
    // A space sorts before a dot, so the numbered copies come first.
    QCOMPARE(filesBelow(to), (QStringList{u"IMG_0001 (2).jpeg"_s, u"IMG_0001 (2).raw"_s,
                                          u"IMG_0001.jpeg"_s, u"IMG_0001.raw"_s}));
    for (const QString& name : {u"IMG_0001.jpeg"_s, u"IMG_0001.raw"_s}) {
      QCOMPARE(fileBytes(to + u'/' + name),
               fileBytes(_media->picturesDir() + u"/Album 1/"_s + name));
      // replace() changes its string in place, hence the copy of the const name: IMG_0001.raw
      // becomes IMG_0001 (2).raw, which must hold Album 2's bytes.
      QCOMPARE(fileBytes(to + u'/' + QString(name).replace(u"0001"_s, u"0001 (2)"_s)),
               fileBytes(_media->picturesDir() + u"/Album 2/"_s + name));
    }
  }

  void clear_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("wrong phrase") << QStringList{} << u"yes"_s << false;
    // The newline is still appended in clear(), so this is an empty line, not the end of input.
    QTest::newRow("nothing typed") << QStringList{} << QString() << false;
    QTest::newRow("the phrase") << QStringList{} << u"delete all data"_s << true;
    QTest::newRow("--yes") << QStringList{u"--yes"_s} << QString() << true;
  }
  void clear() {
    QFETCH(QStringList, args);
    QFETCH(QString, typed);
    QFETCH(bool, cleared);
    // The stream reads through a pointer to this string, so the string needs a name and must
    // outlive the stream.
    QString typedLine = typed + u'\n';
    QTextStream input(&typedLine);
    setConfirmationInput(&input);
    QCOMPARE(run(runClear, args), cleared ? 0 : 1);
    QCOMPARE(filesBelow(_media->picturesDir()).isEmpty(), cleared);
    if (!cleared) QVERIFY(_media->server().requests().empty());
    // Without --yes the prompt has to quote the phrase, whether or not it is then typed correctly.
    if (args.isEmpty()) QVERIFY(err.contains(u"delete all data"_s));
  }
};

// The class is defined in a .cpp file, so its moc output is included at the end, after the
// definition it needs.
TELVANE_GUILESS_TEST_MAIN(MediaCommandsTest)
#include "media_commands_test.moc"
