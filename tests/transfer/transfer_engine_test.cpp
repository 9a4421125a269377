// The transfer engine against the simulator's file service on loopback: skip, refetch, resume
// (after a cut, a stall, a refused range), cancel with several connections, a full disk, the
// names the telescope lists, one file failing in a batch, and an engine destroyed mid-batch.
#include "transfer/transfer_engine.h"
#include "repository/scopelink_client.h"
#include "support/sim_media.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "transfer/copy_records.h"
#include "transfer/media_mirror.h"
#include "transfer/partial_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <cerrno>
#include <functional>

using namespace Qt::StringLiterals;

namespace {
constexpr qint64 kVideoSize = 400000;

size_t fileRequests(SimFileServer& server, const std::string& name = {}) {
  size_t n = 0;
  for (const SimHttpRequest& r : server.requests())
    if (r.param("op") == "file" && (name.empty() || r.param("name") == name)) ++n;
  return n;
}

std::vector<SimHttpRequest> requestsFor(SimFileServer& server, const std::string& name) {
  std::vector<SimHttpRequest> out;
  for (const SimHttpRequest& r : server.requests())
    if (r.param("op") == "file" && r.param("name") == name) out.push_back(r);
  return out;
}
}  // namespace

class TransferEngineTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SimMedia> _media;
  std::unique_ptr<QTemporaryDir> _out;

  QString dir() const { return _out->path() + u"/mirror"_s; }
  QString records() const { return _out->path() + u"/copies.sqlite"_s; }
  QString videoCopy(int n = 1) const {
    return dir() + u"/TELVANE/Videos/Videos 1/VID_000%1.mp4"_s.arg(n);
  }
  QString videoOriginal(int n = 1) const {
    return _media->videosDir() + u"/Videos 1/VID_000%1.mp4"_s.arg(n);
  }

  QList<TransferItem> plan(bool pictures = true, bool videos = true) {
    auto client = std::make_shared<ScopeLinkClient>(_media->rootUrl());
    return QCoro::waitFor(media_mirror::planMirror(client, dir(), pictures, videos)).items;
  }

  struct Run {
    TransferSummary summary;
    QList<TransferFileEnd> ends;
  };

  Run runBatch(QList<TransferItem> items, TransferOptions options = {},
               const std::function<void(TransferEngine&)>& whileRunning = {}) {
    if (options.recordsPath.isEmpty()) options.recordsPath = records();
    TransferEngine engine(options);
    Run run;
    connect(&engine, &TransferEngine::fileFinished, this,
            [&run](const TransferFileEnd& end) { run.ends << end; });
    QSignalSpy finished(&engine, &TransferEngine::finished);
    engine.start(std::move(items));
    if (whileRunning) whileRunning(engine);
    if (!engine.isFinished()) [&] { QVERIFY(finished.wait(30000)); }();
    run.summary = engine.summary();
    return run;
  }

  QStringList mirrored() const {
    return filesBelow(dir() + u"/TELVANE/Pictures"_s) + filesBelow(dir() + u"/TELVANE/Videos"_s);
  }
  QStringList originals() const {
    return filesBelow(_media->picturesDir()) + filesBelow(_media->videosDir());
  }

 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }

  void init() {
    _media = std::make_unique<SimMedia>(MediaSetPlan{.albums = 1,
                                                     .picturesPerAlbum = 2,
                                                     .pictureWidth = 32,
                                                     .pictureHeight = 32,
                                                     .rawSize = 3000,
                                                     .videoFolders = 1,
                                                     .videosPerFolder = 2,
                                                     .videoSize = kVideoSize});
    QVERIFY(_media->started());
    _out = std::make_unique<QTemporaryDir>();
  }

  void cleanup() { _media.reset(); }

  // A first run copies everything with the listing's times and records it; a second run then
  // fetches only what differs on either side.
  void rerunFetchesOnlyWhatDiffers_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("fetched");
    QTest::newRow("nothing changed") << u"none"_s << 0;
    QTest::newRow("changed on the telescope") << u"remote"_s << 1;
    QTest::newRow("local copy deleted") << u"deleted"_s << 1;
    QTest::newRow("local copy truncated") << u"truncated"_s << 1;
    QTest::newRow("local copy touched") << u"touched"_s << 1;
  }
  void rerunFetchesOnlyWhatDiffers() {
    QFETCH(QString, change);
    QFETCH(int, fetched);
    const Run first = runBatch(plan(), {.verify = true});
    QCOMPARE(first.summary.copied, 6);
    QVERIFY(first.summary.allGood());
    QCOMPARE(mirrored(), originals());  // also: no partial file left behind
    QCOMPARE(fileBytes(videoCopy()), fileBytes(videoOriginal()));
    QCOMPARE(QFileInfo(videoCopy()).lastModified().toSecsSinceEpoch(),
             QFileInfo(videoOriginal()).lastModified().toSecsSinceEpoch());
    {
      CopyRecords db(records());
      const auto record = db.find(videoCopy());
      QVERIFY(record);
      QCOMPARE(record->size, kVideoSize);
      QCOMPARE(
          record->sha256,
          QCryptographicHash::hash(fileBytes(videoOriginal()), QCryptographicHash::Sha256).toHex());
      QCOMPARE(db.below(dir()).size(), 6);
    }

    if (change == u"remote"_s) {
      QVERIFY(_media->server().changeFile(u"Videos/Videos 1/VID_0001.mp4"_s));
    } else if (change == u"deleted"_s) {
      QVERIFY(QFile::remove(videoCopy()));
    } else if (change == u"truncated"_s) {
      QVERIFY(QFile::resize(videoCopy(), 1000));
    } else if (change == u"touched"_s) {
      QFile f(videoCopy());
      QVERIFY(f.open(QIODevice::ReadWrite));
      QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(1),
                            QFileDevice::FileModificationTime));
    }
    _media->server().clearRequests();
    const Run second = runBatch(plan());
    QCOMPARE(fileRequests(_media->server()), size_t(fetched));
    QCOMPARE(second.summary.copied, fetched);
    QCOMPARE(second.summary.alreadyThere, 6 - fetched);
    QCOMPARE(fileBytes(videoCopy()), fileBytes(videoOriginal()));
    QCOMPARE(mirrored(), originals());
  }

  // A transfer cut or refused part-way ends with a correct copy: resumed where the server allows
  // it, started over where it does not.
  void resumeOrStartOver_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("resumed");
    QTest::addColumn<qint64>("fetched");  // by the run, over both videos
    const qint64 both = 2 * kVideoSize;
    QTest::newRow("cut, resumed in the same run") << u"cut"_s << true << both;
    QTest::newRow("stalled, resumed") << u"stall"_s << true << both;
    // The 150000 bytes before the cut come again.
    QTest::newRow("no range support") << u"no-ranges"_s << false << both + 150000;
    QTest::newRow("wrong Content-Range") << u"wrong-range"_s << false << both + 150000;
    // The first (cut) run is not counted; the other video is already there.
    QTest::newRow("stale validator") << u"stale-validator"_s << false << kVideoSize;
  }
  void resumeOrStartOver() {
    QFETCH(QString, setup);
    QFETCH(bool, resumed);
    QFETCH(qint64, fetched);
    SimFileServer& server = _media->server();
    const std::map<std::string, std::string> video1{{"op", "file"}, {"name", "VID_0001.mp4"}};
    TransferOptions options{.retryDelay = std::chrono::milliseconds(10)};
    if (setup == u"stall"_s) {
      options.stallSeconds = 1;
      server.addFault({.path = "/fm.cgi", .params = video1, .stallAfter = 150000, .times = 1});
    } else {
      server.addFault({.path = "/fm.cgi", .params = video1, .cutAfter = 150000, .times = 1});
    }
    if (setup == u"no-ranges"_s) server.setRangeSupport(false);
    if (setup == u"wrong-range"_s)
      server.addFault({.path = "/fm.cgi", .params = video1, .rangeFrom = 100, .times = 1});
    if (setup == u"stale-validator"_s) {
      // A first run leaves the partial; its validator no longer names the file.
      const Run cut = runBatch(plan(false, true), {.retries = 0});
      QCOMPARE(cut.summary.failed, 1);
      QCOMPARE(QFileInfo(TransferEngine::partialPath(videoCopy())).size(), 150000);
      QFile data(TransferEngine::resumeDataPath(videoCopy()));
      QVERIFY(data.open(QIODevice::ReadOnly));
      QJsonObject o = QJsonDocument::fromJson(data.readAll()).object();
      data.close();
      o[u"validator"_s] = u"\"stale\""_s;
      QVERIFY(data.open(QIODevice::WriteOnly | QIODevice::Truncate));
      data.write(QJsonDocument(o).toJson());
      data.close();
    }

    const Run run = runBatch(plan(false, true), options);
    QVERIFY2(run.summary.allGood(), qPrintable(run.summary.failures.value(0).second));
    QCOMPARE(fileBytes(videoCopy()), fileBytes(videoOriginal()));
    QVERIFY(!QFile::exists(TransferEngine::partialPath(videoCopy())));
    QVERIFY(!QFile::exists(TransferEngine::resumeDataPath(videoCopy())));
    const auto asked = requestsFor(server, "VID_0001.mp4");
    const SimHttpRequest& last = asked.back();
    if (resumed) {
      QVERIFY(last.header("Range").rfind("bytes=15", 0) == 0);
      QVERIFY(!last.header("If-Range").empty());
    }
    if (setup == u"wrong-range"_s) QVERIFY(last.header("Range").empty());  // started over
    bool wasResumed = false;
    for (const TransferFileEnd& end : run.ends)
      if (end.result == TransferResult::copied && end.resumed) wasResumed = true;
    QCOMPARE(wasResumed, resumed);
    QCOMPARE(run.summary.bytesFetched, fetched);
  }

  // Only attempts in a row that bring no new bytes count toward giving up: one that made progress
  // resumes at once (not after the retry delay) and starts the count again.
  void retriesCountOnlyAttemptsWithoutProgress_data() {
    QTest::addColumn<int>("firstCut");  // body bytes the first response carries
    QTest::addColumn<int>("laterCut");  // and every later one
    QTest::addColumn<int>("retries");
    QTest::addColumn<int>("retryDelayMs");
    QTest::addColumn<int>("requests");
    QTest::addColumn<bool>("copied");
    // 400000 bytes in four responses, although one retry without progress would be the limit.
    QTest::newRow("every attempt brings bytes") << 100000 << 100000 << 1 << 60000 << 4 << true;
    QTest::newRow("no attempt brings bytes") << 0 << 0 << 2 << 10 << 3 << false;
    QTest::newRow("progress, then none: the count starts again")
        << 100000 << 0 << 2 << 10 << 4 << false;
    QTest::newRow("no retries: the first cut ends it") << 100000 << 100000 << 0 << 10 << 1 << false;
  }
  void retriesCountOnlyAttemptsWithoutProgress() {
    QFETCH(int, firstCut);
    QFETCH(int, laterCut);
    QFETCH(int, retries);
    QFETCH(int, retryDelayMs);
    QFETCH(int, requests);
    QFETCH(bool, copied);
    const std::map<std::string, std::string> video1{{"op", "file"}, {"name", "VID_0001.mp4"}};
    SimFileServer& server = _media->server();
    server.addFault(
        {.path = "/fm.cgi", .params = video1, .cutAfter = size_t(firstCut), .times = 1});
    server.addFault({.path = "/fm.cgi", .params = video1, .cutAfter = size_t(laterCut)});
    const Run run =
        runBatch(plan(false, true),
                 {.retries = retries, .retryDelay = std::chrono::milliseconds(retryDelayMs)});
    QCOMPARE(requestsFor(server, "VID_0001.mp4").size(), size_t(requests));
    QCOMPARE(run.summary.copied, copied ? 2 : 1);
    if (copied) {
      QCOMPARE(fileBytes(videoCopy()), fileBytes(videoOriginal()));
      QCOMPARE(run.summary.bytesFetched, 2 * kVideoSize);  // nothing came twice
    } else {
      QCOMPARE(run.summary.failures.value(0).first, u"VID_0001.mp4"_s);
    }
  }

  // Through a link that cuts every connection after a random 0 to 100 KB, one run copies
  // everything and fetches no byte twice.
  void flakyLinkNeedsOneRun() {
    SimFileServer& server = _media->server();
    server.setLinkCuts(100000, 3);
    const Run run = runBatch(plan(), {.retryDelay = std::chrono::milliseconds(10)});
    QVERIFY2(run.summary.allGood(), qPrintable(run.summary.failures.value(0).second));
    QVERIFY(server.linkCuts() >= 8);  // more than the retries per video
    QCOMPARE(mirrored(), originals());
    QCOMPARE(fileBytes(videoCopy(2)), fileBytes(videoOriginal(2)));
    qint64 copies = 0;
    for (const QString& f : filesBelow(dir())) copies += QFileInfo(dir() + u'/' + f).size();
    QCOMPARE(run.summary.bytesFetched, copies);
    QCOMPARE(server.fileBytesSent(), quint64(copies));
  }

  // A partial left by a failed run is flushed and says so. A later run in the same boot trusts
  // its whole length (a killed process loses nothing it wrote); after a restart, bytes never
  // flushed may be garbage, so only the flushed part is kept.
  void resumeTrustsWhatSurvived_data() {
    QTest::addColumn<bool>("sameBoot");
    QTest::addColumn<qint64>("durable");  // what the record says was flushed
    QTest::addColumn<qint64>("from");     // where the next request starts; 0: no range
    QTest::newRow("same boot: the whole partial") << true << qint64(0) << qint64(150000);
    QTest::newRow("after a restart: the flushed part") << false << qint64(100000) << qint64(100000);
    QTest::newRow("after a restart, nothing flushed") << false << qint64(0) << qint64(0);
  }
  void resumeTrustsWhatSurvived() {
    QFETCH(bool, sameBoot);
    QFETCH(qint64, durable);
    QFETCH(qint64, from);
    SimFileServer& server = _media->server();
    server.addFault({.path = "/fm.cgi",
                     .params = {{"op", "file"}, {"name", "VID_0001.mp4"}},
                     .cutAfter = 150000,
                     .times = 1});
    const Run cut = runBatch(plan(false, true), {.retries = 0});
    QCOMPARE(cut.summary.failed, 1);
    const QString partial = TransferEngine::partialPath(videoCopy());
    QCOMPARE(QFileInfo(partial).size(), 150000);
    QFile data(TransferEngine::resumeDataPath(videoCopy()));
    QVERIFY(data.open(QIODevice::ReadOnly));
    QJsonObject o = QJsonDocument::fromJson(data.readAll()).object();
    data.close();
    QCOMPARE(o[u"durable"_s].toInteger(), 150000);
    QCOMPARE(o[u"boot"_s].toString().toStdString(), partial_file::bootSession());

    o[u"durable"_s] = durable;
    if (!sameBoot) {
      o[u"boot"_s] = u"an earlier boot"_s;
      // What was never flushed came back as zeros.
      QFile bytes(partial);
      QVERIFY(bytes.open(QIODevice::ReadWrite));
      QVERIFY(bytes.seek(durable));
      bytes.write(QByteArray(static_cast<qsizetype>(150000 - durable), '\0'));
    }
    QVERIFY(data.open(QIODevice::WriteOnly | QIODevice::Truncate));
    data.write(QJsonDocument(o).toJson());
    data.close();

    server.clearRequests();
    const Run run = runBatch(plan(false, true));
    QVERIFY(run.summary.allGood());
    QCOMPARE(fileBytes(videoCopy()), fileBytes(videoOriginal()));
    const auto asked = requestsFor(server, "VID_0001.mp4");
    QCOMPARE(asked.size(), size_t(1));
    QCOMPARE(asked.front().header("Range"),
             from > 0 ? "bytes=" + std::to_string(from) + "-" : std::string());
    QCOMPARE(run.summary.bytesFetched, kVideoSize - from);  // the other video is there
  }

  // A small file gets no resume record while it streams (a kill would cost only its few bytes),
  // but one that ends kept (cut, no retry left) is flushed and recorded then, and the next run
  // asks for the rest.
  void smallFileKeptWhenItFails() {
    _media = std::make_unique<SimMedia>(
        MediaSetPlan{.albums = 0, .videoFolders = 1, .videosPerFolder = 1, .videoSize = 40000});
    QVERIFY(_media->started());
    SimFileServer& server = _media->server();
    server.addFault({.path = "/fm.cgi",
                     .params = {{"op", "file"}, {"name", "VID_0001.mp4"}},
                     .cutAfter = 20000,
                     .times = 1});
    const Run cut = runBatch(plan(false, true), {.retries = 0});
    QCOMPARE(cut.summary.failed, 1);
    QCOMPARE(QFileInfo(TransferEngine::partialPath(videoCopy())).size(), 20000);
    QFile data(TransferEngine::resumeDataPath(videoCopy()));
    QVERIFY(data.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(data.readAll()).object()[u"durable"_s].toInteger(), 20000);
    data.close();

    server.clearRequests();
    const Run again = runBatch(plan(false, true));
    QVERIFY(again.summary.allGood());
    QCOMPARE(fileBytes(videoCopy()), fileBytes(videoOriginal()));
    const auto asked = requestsFor(server, "VID_0001.mp4");
    QCOMPARE(asked.size(), size_t(1));
    QCOMPARE(asked.front().header("Range"), std::string("bytes=20000-"));
    QCOMPARE(again.summary.bytesFetched, 20000);
    QCOMPARE(mirrored(), originals());  // no partial, no record left
  }

  void cancelStopsEveryConnection() {
    // Four slow videos on four connections at once.
    _media = std::make_unique<SimMedia>(MediaSetPlan{
        .albums = 0, .videoFolders = 1, .videosPerFolder = 4, .videoSize = kVideoSize});
    QVERIFY(_media->started());
    _media->server().addFault(
        {.path = "/fm.cgi", .params = {{"op", "file"}}, .bytesPerSecond = 200000, .times = 4});
    const Run run =
        runBatch(plan(false, true), {.maxConnections = 4, .adaptive = false},
                 [this](TransferEngine& engine) {
                   QTRY_VERIFY_WITH_TIMEOUT(
                       [this] {
                         for (int n = 1; n <= 4; ++n)
                           if (QFileInfo(TransferEngine::partialPath(videoCopy(n))).size() == 0)
                             return false;
                         return true;
                       }(),
                       10000);
                   engine.cancel();
                 });
    QVERIFY(run.summary.cancelled);
    QCOMPARE(run.ends.size(), 4);
    for (const TransferFileEnd& end : run.ends) QCOMPARE(end.result, TransferResult::cancelled);
    for (int n = 1; n <= 4; ++n) {
      QVERIFY(!QFile::exists(videoCopy(n)));
      // Kept flushed: the record says the whole partial is on the disk.
      QFile data(TransferEngine::resumeDataPath(videoCopy(n)));
      QVERIFY(data.open(QIODevice::ReadOnly));
      QCOMPARE(QJsonDocument::fromJson(data.readAll()).object()[u"durable"_s].toInteger(),
               QFileInfo(TransferEngine::partialPath(videoCopy(n))).size());
    }
    // The next run asks each file for the rest.
    _media->server().clearRequests();
    const Run again = runBatch(plan(false, true));
    QVERIFY(again.summary.allGood());
    QCOMPARE(again.summary.copied, 4);
    for (int n = 1; n <= 4; ++n) {
      QCOMPARE(fileBytes(videoCopy(n)), fileBytes(videoOriginal(n)));
      const auto asked = requestsFor(_media->server(), "VID_000" + std::to_string(n) + ".mp4");
      QCOMPARE(asked.size(), size_t(1));
      QVERIFY(asked.front().header("Range").rfind("bytes=", 0) == 0);
    }
  }

  // A full disk stops the batch with a clear message; nothing incomplete gets a final name or a
  // record, and what was received stays resumable.
  void diskFullStops_data() {
    QTest::addColumn<bool>("failingWrite");
    QTest::newRow("a write fails") << true;
    QTest::newRow("no room before it starts") << false;
  }
  void diskFullStops() {
    QFETCH(bool, failingWrite);
    TransferOptions options{.maxConnections = 1};
    if (failingWrite) {
      auto total = std::make_shared<qint64>(0);
      // Like a disk that fills up: the write that reaches the end is short, the next fails.
      options.write = [total](int fd, const void* data, size_t size) -> ssize_t {
        if (*total >= 100000) {
          errno = ENOSPC;
          return -1;
        }
        const ssize_t n = ::write(fd, data, std::min<size_t>(size, size_t(100000 - *total)));
        if (n > 0) *total += n;
        return n;
      };
      options.freeSpace = [](const QString&) { return qint64(1) << 40; };
    } else {
      options.freeSpace = [](const QString&) { return qint64(5000); };
    }
    const Run run = runBatch(plan(false, true), options);
    QVERIFY(!run.summary.allGood());
    QVERIFY2(run.summary.stopReason.contains(u"Videos 1"_s), qPrintable(run.summary.stopReason));
    QVERIFY(run.summary.stopReason.contains(u"needed"_s));
    QVERIFY(run.summary.stopReason.contains(u"free"_s));
    QCOMPARE(run.summary.failed, 2);
    QCOMPARE(run.summary.copied, 0);
    QVERIFY(!QFile::exists(videoCopy(1)));
    QVERIFY(!QFile::exists(videoCopy(2)));
    QVERIFY(CopyRecords(records()).below(dir()).isEmpty());
    if (failingWrite) {
      QVERIFY(QFile::exists(TransferEngine::resumeDataPath(videoCopy(1))));
      // Every byte the disk took is kept, also those of a block cut short.
      QCOMPARE(QFileInfo(TransferEngine::partialPath(videoCopy(1))).size(), 100000);
      QCOMPARE(fileRequests(_media->server()), size_t(1));
    } else {
      QCOMPARE(fileRequests(_media->server()), size_t(0));
    }
  }

  // A companion the telescope does not have is counted apart, and asked for again at the next
  // run (a "not found" may be passing; it holds for that picture version only).
  void missingCompanionIsNoFailure() {
    QVERIFY(QFile::remove(_media->picturesDir() + u"/Album 1/IMG_0001.raw"_s));
    const Run run = runBatch(plan(true, false));
    QVERIFY(run.summary.allGood());
    QCOMPARE(run.summary.copied, 3);
    QCOMPARE(run.summary.notOnTelescope, 1);
    QCOMPARE(run.summary.countsText(), u"3 copied, 0 already on this PC, 0 failed"_s);
    _media->server().clearRequests();
    const Run again = runBatch(plan(true, false));
    QCOMPARE(again.summary.alreadyThere, 3);
    QCOMPARE(again.summary.notOnTelescope, 1);
    QCOMPARE(fileRequests(_media->server()), size_t(1));
    QCOMPARE(fileRequests(_media->server(), "IMG_0001.raw"), size_t(1));
  }

  // Names come from the telescope: whatever they hold, a copy lands inside the chosen folder
  // under that name, or the name is refused (no item, so no request): a path is never asked
  // for.
  void namesFromTheTelescope_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("savedAs");  // empty: refused
    QTest::newRow("plain") << u"clip.mp4"_s << u"clip.mp4"_s;
    QTest::newRow("parent then name") << u"../escape.mp4"_s << QString();
    QTest::newRow("climbing path") << u"a/../../b.mp4"_s << QString();
    QTest::newRow("absolute path") << u"/tmp/abs.mp4"_s << QString();
    QTest::newRow("backslashes") << u"..\\..\\win.mp4"_s << QString();
    QTest::newRow("in a subfolder") << u"sub/x.mp4"_s << QString();
    QTest::newRow("dot dot") << u".."_s << QString();
    QTest::newRow("dot") << u"."_s << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("ends in a separator") << u"a/"_s << QString();
    QTest::newRow("ends in dot dot") << u"a/.."_s << QString();
    QTest::newRow("backslash dot dot") << u"a\\.."_s << QString();
    QTest::newRow("NUL inside") << u"a\u0000b.mp4"_s << QString();
    // Names Windows would read as a drive, a device or a stream are refused everywhere.
    QTest::newRow("drive-relative") << u"C:x.mp4"_s << QString();
    QTest::newRow("drive then backslash") << u"C:\\x.mp4"_s << QString();
    QTest::newRow("stream") << u"a.mp4:hidden"_s << QString();
    QTest::newRow("device") << u"CON"_s << QString();
    QTest::newRow("device with extension") << u"nul.mp4"_s << QString();
    QTest::newRow("device, mixed case") << u"Com1.mp4"_s << QString();
    QTest::newRow("device, blank before the dot") << u"LPT9 .mp4"_s << QString();
    QTest::newRow("device, superscript digit") << u"COM\u00B2.mp4"_s << QString();
    QTest::newRow("console output") << u"conout$"_s << QString();
    QTest::newRow("trailing dot") << u"clip.mp4."_s << QString();
    QTest::newRow("trailing blank") << u"clip.mp4 "_s << QString();
    QTest::newRow("device as a prefix only") << u"CONSOLE.mp4"_s << u"CONSOLE.mp4"_s;
    QTest::newRow("two-digit port") << u"COM10.mp4"_s << u"COM10.mp4"_s;
  }
  void namesFromTheTelescope() {
    QFETCH(QString, name);
    QFETCH(QString, savedAs);
    SimFileServer& server = _media->server();
    server.addFault({.path = "/fm.cgi",
                     .params = {{"op", "file"}, {"name", name.toStdString()}},
                     .body = "payload",
                     .contentType = "video/mp4"});
    const QString folder = dir() + u"/inner"_s;
    const VideoItem video{.url = name, .size = 7, .mtime = u"2024-05-06 07:08:09"_s};
    QStringList refused;
    QList<TransferItem> items =
        media_mirror::videoItems(_media->rootUrl(), u"F"_s, video, folder, &refused);
    if (savedAs.isEmpty()) {
      QVERIFY(items.isEmpty());
      QCOMPARE(refused, QStringList{u"F/"_s + name});
      return;
    }
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().targetPath, folder + u'/' + savedAs);
    server.clearRequests();
    const Run run = runBatch(items);
    QVERIFY2(run.summary.allGood(), qPrintable(run.summary.failures.value(0).second));
    QCOMPARE(filesBelow(dir()), QStringList{u"inner/"_s + savedAs});
    QCOMPARE(fileBytes(folder + u'/' + savedAs), QByteArray("payload"));
    QCOMPARE(fileRequests(server, name.toStdString()), size_t(1));
  }

  // A picture whose name holds ".jpeg" brings its ".raw" companion (the first ".jpeg" replaced),
  // saved beside it; a refused picture brings none.
  void pictureAndCompanion_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("fetched");  // the names asked for, picture first
    QTest::addColumn<QStringList>("saved");    // their file names in the folder
    QTest::newRow("picture") << u"IMG_1.jpeg"_s << QStringList{u"IMG_1.jpeg"_s, u"IMG_1.raw"_s}
                             << QStringList{u"IMG_1.jpeg"_s, u"IMG_1.raw"_s};
    QTest::newRow("upper case: no companion")
        << u"IMG_2.JPEG"_s << QStringList{u"IMG_2.JPEG"_s} << QStringList{u"IMG_2.JPEG"_s};
    QTest::newRow("jpg: no companion")
        << u"IMG_3.jpg"_s << QStringList{u"IMG_3.jpg"_s} << QStringList{u"IMG_3.jpg"_s};
    QTest::newRow("the first .jpeg is replaced")
        << u"IMG_4.jpeg.jpeg"_s << QStringList{u"IMG_4.jpeg.jpeg"_s, u"IMG_4.raw.jpeg"_s}
        << QStringList{u"IMG_4.jpeg.jpeg"_s, u"IMG_4.raw.jpeg"_s};
    QTest::newRow("a path: refused, no companion")
        << u"../up.jpeg"_s << QStringList() << QStringList();
    QTest::newRow("refused picture, no companion")
        << u"CON.jpeg"_s << QStringList() << QStringList();
  }
  void pictureAndCompanion() {
    QFETCH(QString, name);
    QFETCH(QStringList, fetched);
    QFETCH(QStringList, saved);
    const QString folder = dir() + u"/A"_s;
    QStringList refused;
    const QList<TransferItem> items = media_mirror::pictureItems(
        u"http://127.0.0.1:9/fm.cgi"_s, u"A"_s,
        ImageItem{.url = name, .size = 10, .mtime = u"2024-05-06 07:08:09"_s}, folder, &refused);
    QStringList names, files;
    for (const TransferItem& item : items) {
      names << item.name;
      files << QFileInfo(item.targetPath).fileName();
      QCOMPARE(QFileInfo(item.targetPath).absolutePath(), folder);
      QCOMPARE(item.companion, item.name != name);
      QCOMPARE(item.size, item.companion ? -1 : 10);
      QCOMPARE(QUrlQuery(item.url).queryItemValue(u"name"_s, QUrl::FullyDecoded), item.name);
    }
    QCOMPARE(names, fetched);
    QCOMPARE(files, saved);
    QCOMPARE(refused, fetched.isEmpty() ? QStringList{u"A/"_s + name} : QStringList());
  }

  // One file's trouble is that file's: it fails with a reason saying what happened, the batch
  // goes on, and an older copy at its target stays as it was until a complete one replaces it.
  void oneFileFails_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");  // in the failed file's reason; empty: it is copied
    QTest::newRow("not found") << u"404"_s << u"not found on the telescope"_s;
    QTest::newRow("server error") << u"500"_s << u"HTTP 500 Internal Server Error"_s;
    // The file service answers with the file or fails: a redirect is not followed.
    QTest::newRow("redirect") << u"302"_s << u"HTTP 302 Found"_s;
    QTest::newRow("cut, no retry left") << u"cut"_s << u"transfer closed"_s;
    // The connect limit covers connecting only: a slow transfer may take far longer.
    QTest::newRow("slower than the connect limit") << u"slow"_s << QString();
  }
  void oneFileFails() {
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    const std::map<std::string, std::string> video1{{"op", "file"}, {"name", "VID_0001.mp4"}};
    SimHttpFault f{.path = "/fm.cgi", .params = video1, .times = 1};
    if (fault == u"cut"_s) {
      f.cutAfter = 150000;
    } else if (fault == u"slow"_s) {
      f.bytesPerSecond = 2000000;  // 0.2 s for the video
    } else {
      f.status = fault.toInt();
      if (f.status == 302)
        f.location =
            _media->rootUrl().toStdString() + "?op=file&obj=video&dir=Videos%201&name=VID_0002.mp4";
    }
    _media->server().addFault(f);
    QDir().mkpath(QFileInfo(videoCopy()).absolutePath());
    {
      QFile older(videoCopy());
      QVERIFY(older.open(QIODevice::WriteOnly));
      older.write("an older copy");
    }
    const Run run = runBatch(plan(false, true),
                             {.retries = 0, .connectTimeout = std::chrono::milliseconds(100)});
    QCOMPARE(fileRequests(_media->server()), size_t(2));
    QCOMPARE(fileBytes(videoCopy(2)), fileBytes(videoOriginal(2)));
    if (reason.isEmpty()) {
      QVERIFY(run.summary.allGood());
      QCOMPARE(fileBytes(videoCopy()), fileBytes(videoOriginal()));
      return;
    }
    QCOMPARE(run.summary.copied, 1);
    QCOMPARE(run.summary.failed, 1);
    QVERIFY(run.summary.stopReason.isEmpty());
    QCOMPARE(run.summary.failures.value(0).first, u"VID_0001.mp4"_s);
    QVERIFY2(run.summary.failures.value(0).second.contains(reason),
             qPrintable(run.summary.failures.value(0).second));
    QCOMPARE(fileBytes(videoCopy()), QByteArray("an older copy"));
  }

  // What no file of the batch can get past: a telescope that does not answer fails every file
  // (after its retries); a folder that cannot be created stops the batch before any request, a
  // partial that cannot be opened stops it too.
  void noFileCanBeCopied_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("connection refused") << u"unreachable"_s;
    QTest::newRow("folder path is a file") << u"folder is a file"_s;
    // The partial is opened once its request is on its way: the batch stops then.
    QTest::newRow("partial path is a folder") << u"partial is a folder"_s;
  }
  void noFileCanBeCopied() {
    QFETCH(QString, how);
    const bool unreachable = how == u"unreachable"_s;
    QList<TransferItem> items = plan(false, true);
    QCOMPARE(items.size(), 2);
    QTcpServer closed;  // a port nothing answers on once it is closed
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    for (TransferItem& item : items) {
      if (unreachable)
        item.url.setPort(port);
      else if (how == u"folder is a file"_s)
        item.targetPath = _out->path() + u"/plain-file/sub/"_s + item.name;
      else
        QVERIFY(QDir().mkpath(TransferEngine::partialPath(item.targetPath)));
    }
    QFile plain(_out->path() + u"/plain-file"_s);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    _media->server().clearRequests();
    const Run run = runBatch(items, {.retries = 1, .retryDelay = std::chrono::milliseconds(10)});
    QCOMPARE(run.summary.failed, 2);
    QCOMPARE(run.summary.copied, 0);
    QCOMPARE(run.ends.size(), 2);
    if (unreachable) {
      QVERIFY(run.summary.stopReason.isEmpty());
      for (const auto& [name, why] : run.summary.failures)
        QVERIFY2(!why.isEmpty(), qPrintable(name));
    } else {
      QVERIFY2(run.summary.stopReason.startsWith(u"Cannot write in"_s),
               qPrintable(run.summary.stopReason));
      if (how == u"folder is a file"_s) QCOMPARE(fileRequests(_media->server()), size_t(0));
      for (const TransferItem& item : items) QVERIFY(!QFile::exists(item.targetPath));
    }
  }

  // An engine destroyed mid-batch stops its worker and emits nothing more; what it had received
  // stays resumable, and the next run asks for the rest.
  void destroyedMidBatch() {
    _media->server().addFault(
        {.path = "/fm.cgi", .params = {{"op", "file"}}, .bytesPerSecond = 200000, .times = 2});
    int ends = 0;
    auto engine = std::make_unique<TransferEngine>(TransferOptions{.recordsPath = records()});
    connect(engine.get(), &TransferEngine::fileFinished, this, [&ends] { ++ends; });
    connect(engine.get(), &TransferEngine::finished, this, [&ends] { ends += 100; });
    engine->start(plan(false, true));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(TransferEngine::partialPath(videoCopy(1))).size() > 0,
                             10000);
    engine.reset();
    QCoreApplication::processEvents();  // nothing queued for the gone engine may arrive
    QCOMPARE(ends, 0);
    const qint64 kept = QFileInfo(TransferEngine::partialPath(videoCopy(1))).size();
    QVERIFY(kept > 0 && kept < kVideoSize);
    QVERIFY(QFile::exists(TransferEngine::resumeDataPath(videoCopy(1))));

    _media->server().clearRequests();
    const Run again = runBatch(plan(false, true));
    QVERIFY(again.summary.allGood());
    QCOMPARE(fileBytes(videoCopy(1)), fileBytes(videoOriginal(1)));
    QCOMPARE(requestsFor(_media->server(), "VID_0001.mp4").front().header("Range"),
             "bytes=" + std::to_string(kept) + "-");
  }
};

TELVANE_GUILESS_TEST_MAIN(TransferEngineTest)
#include "transfer_engine_test.moc"
