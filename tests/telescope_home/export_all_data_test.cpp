// The export chain against the simulator's file service on loopback.
#include "telescope_home/model/export_all_data.h"
#include "support/await_task.h"
#include "support/sim_media.h"
#include "support/test_env.h"
#include "support/test_main.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using test_support::awaitTask;

namespace {
const char* statusName(ExportAllDataStatus s) {
  switch (s) {
    case ExportAllDataStatus::initial:
      return "initial";
    case ExportAllDataStatus::prepare:
      return "prepare";
    case ExportAllDataStatus::export_:
      return "export";
    case ExportAllDataStatus::exporting:
      return "exporting";
    case ExportAllDataStatus::success:
      return "success";
    case ExportAllDataStatus::failure:
      return "failure";
  }
  return "?";
}

// The files below `root` under their final names (not the hidden partial files a cut transfer
// keeps to resume).
QStringList finalFilesBelow(const QString& root) {
  QStringList out;
  for (const QString& f : filesBelow(root))
    if (!f.section(u'/', -1).startsWith(u'.')) out << f;
  return out;
}

// Every file below `a` has the same bytes below `b`, and nothing else is there.
void compareTrees(const QString& a, const QString& b) {
  const QStringList files = filesBelow(a);
  QCOMPARE(filesBelow(b), files);
  for (const QString& f : files)
    QVERIFY2(fileBytes(a + u'/' + f) == fileBytes(b + u'/' + f), qPrintable(f));
}
}  // namespace

class ExportAllDataTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SimMedia> _media;
  std::shared_ptr<ScopeLinkClient> _client;
  std::unique_ptr<ExportAllData> _export;
  std::unique_ptr<QTemporaryDir> _out;
  QList<ExportAllDataUpdate> _updates;

  SimFileServer& server() { return _media->server(); }
  QString exported() const { return _out->path() + u"/TELVANE"_s; }

  void setUp(const MediaSetPlan& plan) {
    _media = std::make_unique<SimMedia>(plan);
    QVERIFY(_media->started());
    _client = std::make_shared<ScopeLinkClient>(_media->rootUrl());
    _export = std::make_unique<ExportAllData>(_client);
    _export->onUpdate = [this](const ExportAllDataUpdate& u) { _updates << u; };
  }

  // The updates other than progress, as "status message" lines.
  QStringList milestones() const {
    QStringList out;
    for (const auto& u : _updates)
      if (u.status != ExportAllDataStatus::exporting)
        out << QString::fromLatin1(statusName(u.status)) + u' ' + u.message.value_or(QString());
    return out;
  }

 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }

  void init() {
    _out = std::make_unique<QTemporaryDir>();
    _updates.clear();
  }

  void cleanup() {
    _export.reset();
    _client.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    _media.reset();
    _out.reset();
  }

  void copiesEverythingByteForByte() {
    setUp({.albums = 2,
           .picturesPerAlbum = 2,
           .pictureWidth = 64,
           .pictureHeight = 48,
           .rawSize = 3000,
           .videoFolders = 2,
           .videosPerFolder = 2,
           .videoSize = 100000});
    const auto summary = awaitTask(_export->run(_out->path()));
    QCOMPARE(milestones(), QStringList{u"success Export all data success."_s});
    compareTrees(_media->picturesDir(), exported() + u"/Pictures"_s);
    compareTrees(_media->videosDir(), exported() + u"/Videos"_s);
    QCOMPARE(summary.albums, 2);
    QCOMPARE(summary.folders, 2);
    QCOMPARE(summary.failedFiles, 0);
    QVERIFY(!summary.cancelled);
  }

  void emptyTelescope() {
    setUp({.albums = 0, .videoFolders = 0});
    awaitTask(_export->run(_out->path()));
    QCOMPARE(_updates, (QList<ExportAllDataUpdate>{
                           {ExportAllDataStatus::success, ExportAllData::kExportSuccess}}));
    QVERIFY(!QFile::exists(exported()));
  }

  // Progress is per album: the second album starts again at 0 with its own total.
  void progressRestartsPerAlbum() {
    setUp({.albums = 2,
           .picturesPerAlbum = 2,
           .pictureWidth = 64,
           .pictureHeight = 48,
           .rawSize = 100,
           .videoFolders = 0});
    awaitTask(_export->run(_out->path()));
    const auto second = std::find_if(_updates.begin(), _updates.end(), [](const auto& u) {
      return u.fileName.startsWith(u"Album 2/"_s);
    });
    QVERIFY(second != _updates.end());
    const QList<ImageItem> pictures = awaitTask(_client->getImagesInAlbum(AlbumItem{u"Album 2"_s}));
    QCOMPARE(*second, (ExportAllDataUpdate{ExportAllDataStatus::exporting, std::nullopt, 0,
                                           pictures[0].size + pictures[1].size,
                                           u"Album 2/IMG_0003.jpeg"_s}));
    // The album's files run side by side: the last report may name any of them, complete.
    const auto last = std::prev(_updates.end(), 2);  // before the end message
    QCOMPARE(last->current, last->total);
    QVERIFY(last->fileName.startsWith(u"Album 2/"_s));
  }

  void failures_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("videosCopied");
    QTest::newRow("album list fails: pictures skipped")
        << u"albums"_s << QStringList{u"success Export all data success."_s} << true;
    QTest::newRow("one picture listing fails: that album skipped")
        << u"imagesOfAlbum"_s << QStringList{u"success Export all data success."_s} << true;
    QTest::newRow("every picture fails: one failure per file, then the counts")
        << u"file image"_s
        << QStringList{u"failure IMG_0001.jpeg"_s, u"failure IMG_0001.raw"_s,
                       u"failure IMG_0002.jpeg"_s, u"failure IMG_0002.raw"_s,
                       u"success 1 copied, 0 already on this PC, 4 failed"_s}
        << true;
    QTest::newRow("one video listing fails: that folder skipped")
        << u"videosOfFolder"_s << QStringList{u"success Export all data success."_s} << false;
    QTest::newRow("video folder list fails: the run stops with failure")
        << u"folders"_s << QStringList{u"failure Internal Server Error"_s} << false;
  }
  void failures() {
    QFETCH(QString, fault);
    QFETCH(QStringList, expected);
    QFETCH(bool, videosCopied);
    setUp({.albums = 1,
           .picturesPerAlbum = 2,
           .pictureWidth = 32,
           .pictureHeight = 32,
           .rawSize = 100,
           .videoFolders = 1,
           .videosPerFolder = 1,
           .videoSize = 1000});
    std::map<std::string, std::string> params;
    if (fault == u"file image"_s)
      params = {{"op", "file"}, {"obj", "image"}};
    else
      params = {{"obj", fault.toStdString()}};
    server().addFault({.path = "/fm.cgi", .params = params, .status = 500});
    awaitTask(_export->run(_out->path()));
    QStringList seen = milestones();
    for (QString& line : seen)  // a transfer's text begins with the file name
      if (line.startsWith(u"failure IMG"_s)) line = line.section(u':', 0, 0);
    // Files of one album are fetched side by side: their failures come in any order.
    if (seen.size() > 1) std::sort(seen.begin(), std::prev(seen.end()));
    QCOMPARE(seen, expected);
    if (fault == u"file image"_s) {
      const ExportAllDataUpdate& end = _updates.last();
      QCOMPARE(end.failures.size(), 4);
      QCOMPARE(end.failures.first().first.section(u'/', 0, 0), u"Album 1"_s);
      QVERIFY(!end.failures.first().second.isEmpty());
    }
    QCOMPARE(QFile::exists(exported() + u"/Videos/Videos 1/VID_0001.mp4"_s), videosCopied);
    if (fault != u"file image"_s && fault != u"folders"_s && fault != u"videosOfFolder"_s)
      QVERIFY(!QFile::exists(exported() + u"/Pictures"_s));
    if (fault == u"file image"_s) QVERIFY(finalFilesBelow(exported() + u"/Pictures"_s).isEmpty());
  }

  void cancelInTheLastAlbum_data() {
    QTest::addColumn<int>("albums");
    QTest::addColumn<int>("videosPerFolder");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("endsCancelled");
    QTest::newRow("videos follow: the run ends at the next folder with files")
        << 2 << 1 << u"success Copy canceled by the user."_s << true;
    QTest::newRow("no videos follow: the run ends with success")
        << 1 << 0 << u"success Export all data success."_s << false;
  }
  // A cancel ends the transfer in progress; the run ends at the next album or folder that has
  // files, which it does not copy. With none left, the run ends as a success.
  void cancelInTheLastAlbum() {
    QFETCH(int, albums);
    QFETCH(int, videosPerFolder);
    QFETCH(QString, ending);
    QFETCH(bool, endsCancelled);
    setUp({.albums = albums,
           .picturesPerAlbum = 1,
           .pictureWidth = 32,
           .pictureHeight = 32,
           .rawSize = 400000,
           .videoFolders = 1,
           .videosPerFolder = videosPerFolder,
           .videoSize = 1000});
    server().addFault(
        {.path = "/fm.cgi", .params = {{"name", "IMG_0001.raw"}}, .stallAfter = size_t(1000)});
    _export->onUpdate = [this](const ExportAllDataUpdate& u) {
      _updates << u;
      if (u.fileName == u"Album 1/IMG_0001.raw"_s && !_export->exportCancelled()) _export->cancel();
    };
    const auto summary = awaitTask(_export->run(_out->path()));
    QCOMPARE(milestones(), QStringList{ending});
    QCOMPARE(summary.cancelled, endsCancelled);
    // The picture fetched beside its stalled companion may or may not have arrived first; the
    // companion and everything after it are not there.
    QStringList copied = finalFilesBelow(exported());
    copied.removeAll(u"Pictures/Album 1/IMG_0001.jpeg"_s);
    QCOMPARE(copied, QStringList());
  }

  // Album names come from the telescope: one that is not a single folder name is reported and
  // nothing is written for it, inside the export folder or outside it.
  void hostileAlbumNames_data() {
    QTest::addColumn<QString>("album");
    QTest::newRow("parent") << u".."_s;
    QTest::newRow("climbing") << u"a/../../escape"_s;
    QTest::newRow("absolute") << u"/tmp/escape"_s;
    QTest::newRow("backslashes") << u"..\\..\\escape"_s;
    QTest::newRow("empty") << QString();
  }
  void hostileAlbumNames() {
    QFETCH(QString, album);
    setUp({.albums = 1,
           .picturesPerAlbum = 1,
           .pictureWidth = 32,
           .pictureHeight = 32,
           .rawSize = 100,
           .videoFolders = 0});
    const std::string name = album.toStdString();
    server().addFault(
        {.path = "/fm.cgi",
         .params = {{"obj", "albums"}},
         .body = nlohmann::ordered_json{{"status", "ok"}, {"albums", {name, "Album 1"}}}.dump()});
    server().addFault({.path = "/fm.cgi",
                       .params = {{"obj", "imagesOfAlbum"}, {"dir", name}},
                       .body = R"({"status":"ok","url_list":[{"url":"x.jpeg","size":5}]})"});
    server().addFault({.path = "/fm.cgi",
                       .params = {{"op", "file"}, {"dir", name}},
                       .body = "bytes",
                       .contentType = "image/jpeg"});
    const QString inner = _out->path() + u"/a/b"_s;
    const auto summary = awaitTask(_export->run(inner));
    QCOMPARE(milestones().size(), 2);
    QVERIFY(milestones()[0].startsWith(u"failure \""_s));
    QCOMPARE(milestones()[1], u"success 2 copied, 0 already on this PC, 1 failed"_s);
    QCOMPARE(summary.failedFiles, 1);
    QCOMPARE(filesBelow(_out->path()),
             (QStringList{u"a/b/TELVANE/Pictures/Album 1/IMG_0001.jpeg"_s,
                          u"a/b/TELVANE/Pictures/Album 1/IMG_0001.raw"_s}));
  }

  // A second export fetches only what changed on the telescope (a picture brings its companion
  // again) and replaces its copy; the rest is already there.
  void exportingAgainFetchesOnlyWhatChanged() {
    setUp({.albums = 1,
           .picturesPerAlbum = 2,
           .pictureWidth = 32,
           .pictureHeight = 32,
           .rawSize = 5000,
           .videoFolders = 0});
    const auto first = awaitTask(_export->run(_out->path()));
    QCOMPARE(first.copied, 4);
    const QString changed = _media->picturesDir() + u"/Album 1/IMG_0001.jpeg"_s;
    MediaGenerator::writePatternedFile(changed, 2001, 77);
    QFile file(changed);  // taken later than the first run, as a new picture would be
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(60),
                             QFileDevice::FileModificationTime));
    _updates.clear();
    const auto second = awaitTask(_export->run(_out->path()));
    QCOMPARE(milestones(), QStringList{u"success Export all data success."_s});
    QCOMPARE(second.copied, 2);
    QCOMPARE(second.alreadyThere, 2);
    compareTrees(_media->picturesDir(), exported() + u"/Pictures"_s);
  }
};

TELVANE_GUILESS_TEST_MAIN(ExportAllDataTest)
#include "export_all_data_test.moc"
