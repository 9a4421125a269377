// Freeing the telescope's storage against the simulator's file service on loopback, with the
// faults of a small embedded server on a weak link. Every scenario copies (a sync, or copies of
// single pictures into one folder), then frees space, and checks the one rule on what the
// simulator really deleted: each deleted file has a byte-identical copy on this PC. Also: long
// names, a time-zone change and a DST gap between runs, and names no request may carry.
#include "transfer/free_space.h"
#include "repository/business_error.h"
#include "repository/scopelink_client.h"
#include "support/sim_media.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "transfer/copy_records.h"
#include "transfer/media_mirror.h"
#include "transfer/transfer_engine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <ctime>
#include <functional>
#include <map>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(free_space::Keep)

namespace {
QByteArray sha(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// Every file below `root` by its path relative to it, with its bytes.
std::map<QString, QByteArray> contents(const QString& root) {
  std::map<QString, QByteArray> out;
  for (const QString& f : filesBelow(root)) out[f] = fileBytes(root + u'/' + f);
  return out;
}

size_t fetchesOf(SimFileServer& server, const std::string& name = {}) {
  size_t n = 0;
  for (const SimHttpRequest& r : server.requests())
    if (r.param("op") == "file" && (name.empty() || r.param("name") == name)) ++n;
  return n;
}

void setTimeZone(const char* zone) {
  qputenv("TZ", zone);
  ::tzset();
}
}  // namespace

class FreeSpaceTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SimMedia> _media;
  std::unique_ptr<QTemporaryDir> _out;
  std::shared_ptr<ScopeLinkClient> _client;

  QString dir() const { return _out->path() + u"/pc"_s; }
  QString records() const { return _out->path() + u"/copies.sqlite"_s; }
  QString original(const QString& relative) const {
    return _media->picturesDir() + u'/' + relative;
  }

  TransferSummary runBatch(QList<TransferItem> items, TransferOptions options = {}) {
    options.recordsPath = records();
    TransferEngine engine(options);
    QSignalSpy finished(&engine, &TransferEngine::finished);
    engine.start(std::move(items));
    if (!engine.isFinished()) [&] { QVERIFY(finished.wait(30000)); }();
    return engine.summary();
  }

  TransferSummary sync(TransferOptions options = {}) {
    const auto plan = QCoro::waitFor(media_mirror::planMirror(_client, dir(), true, true));
    return runBatch(plan.items, options);
  }

  // `copy --album ALBUM NAME --to DIR/D`: the listed picture and its companion into one folder.
  TransferSummary copyPicture(const QString& album, const QString& name) {
    const QList<ImageItem> pictures = QCoro::waitFor(_client->getImagesInAlbum(AlbumItem{album}));
    QList<TransferItem> items;
    for (const ImageItem& p : pictures)
      if (p.url == name)
        items << media_mirror::pictureItems(_client->rootURL(), album, p, dir() + u"/D"_s, nullptr);
    return runBatch(items);
  }

  free_space::Result freeSpace(const std::function<void()>& atPrompt = {}) {
    const free_space::Plan plan =
        QCoro::waitFor(free_space::plan(_client.get(), dir(), std::nullopt, records()));
    if (atPrompt) atPrompt();
    return QCoro::waitFor(free_space::execute(_client.get(), plan));
  }

  // A listing of Album 1 as the telescope would send it, for names the simulator cannot hold.
  void listAlbum1As(const nlohmann::ordered_json& list, int times = -1) {
    _media->server().addFault(
        {.path = "/fm.cgi",
         .params = {{"op", "image"}, {"obj", "imagesOfAlbum"}, {"dir", "Album 1"}},
         .body = nlohmann::ordered_json{{"status", "ok"}, {"url_list", list}}.dump(),
         .times = times});
  }
  nlohmann::ordered_json listed(const QString& name, const QString& file) const {
    const QFileInfo info(original(file));
    return {{"url", name.toStdString()},
            {"size", info.size()},
            {"mtime", info.lastModified().toString(u"yyyy-MM-dd HH:mm:ss"_s).toStdString()},
            {"exif_list", nlohmann::ordered_json::array()}};
  }

  SimHttpFault companionFault(const char* name = "IMG_0001.raw") const {
    return {.path = "/fm.cgi", .params = {{"op", "file"}, {"dir", "Album 1"}, {"name", name}}};
  }

 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }

  void init() {
    setTimeZone("UTC");
    _media = std::make_unique<SimMedia>(MediaSetPlan{.albums = 2,
                                                     .picturesPerAlbum = 2,
                                                     .pictureWidth = 32,
                                                     .pictureHeight = 32,
                                                     .rawSize = 3000,
                                                     .videoFolders = 1,
                                                     .videosPerFolder = 1,
                                                     .videoSize = 50000});
    QVERIFY(_media->started());
    _out = std::make_unique<QTemporaryDir>();
    _client = std::make_shared<ScopeLinkClient>(_media->rootUrl());
  }

  void cleanup() {
    _client.reset();
    _media.reset();
    setTimeZone("UTC");
  }

  // Each row copies, frees space, and checks the rule on what the simulator deleted.
  void deletesOnlyWhatThisPcHolds_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("deleted");  // pictures and videos freed once the rule holds
    QTest::newRow("everything copied") << u"clean"_s << 5;
    QTest::newRow("two listed names, one local path") << u"one local path"_s << 4;
    QTest::newRow("one name from two albums into one folder") << u"two albums"_s << 2;
    QTest::newRow("companion not found once") << u"not found once"_s << 5;
    QTest::newRow("companion the telescope lacks") << u"no companion"_s << 5;
    QTest::newRow("companion back after its \"not found\"") << u"companion back"_s << 4;
    QTest::newRow("picture replaced, its new companion fails") << u"replaced"_s << 4;
    QTest::newRow("companion without a length, cut") << u"no length cut"_s << 4;
    QTest::newRow("companion resumed with a short 206") << u"short 206"_s << 5;
    QTest::newRow("companion answered 200 with the error envelope") << u"envelope"_s << 4;
    QTest::newRow("picture replaced while free-space asks") << u"replaced at prompt"_s << 4;
    QTest::newRow("a RAW's copy changed while free-space asks") << u"copy changed at prompt"_s << 4;
    QTest::newRow("picture replaced after free-space's listing")
        << u"replaced after listing"_s << 4;
    QTest::newRow("same size and time in two albums, one folder") << u"same size time"_s << 2;
  }
  void deletesOnlyWhatThisPcHolds() {
    QFETCH(QString, scenario);
    QFETCH(int, deleted);
    SimFileServer& server = _media->server();
    std::function<void()> atPrompt;
    if (scenario == u"clean"_s) {
      QVERIFY(sync().allGood());
    } else if (scenario == u"one local path"_s) {
      // "sub/IMG_0001.jpeg" (no companion on the telescope) and "IMG_0001.jpeg" (with one) both
      // land on IMG_0001.*; the companion fails once in the first run.
      listAlbum1As(
          nlohmann::ordered_json::array({listed(u"sub/IMG_0001.jpeg"_s, u"Album 1/IMG_0001.jpeg"_s),
                                         listed(u"IMG_0001.jpeg"_s, u"Album 1/IMG_0001.jpeg"_s)}),
          4);  // two syncs, free-space's plan and its second look
      server.addFault({.path = "/fm.cgi",
                       .params = {{"op", "file"}, {"name", "sub/IMG_0001.jpeg"}},
                       .body = fileBytes(original(u"Album 1/IMG_0001.jpeg"_s)).toStdString(),
                       .contentType = "image/jpeg"});
      SimHttpFault once = companionFault();
      once.status = 500;
      once.times = 1;
      server.addFault(once);
      sync();
      sync();
    } else if (scenario == u"two albums"_s || scenario == u"same size time"_s) {
      // Album 2 gets an IMG_0001 of its own with the time of Album 1's: other bytes (its
      // IMG_0003's), or the same size too (Album 1's bytes with the last one changed).
      for (const QString& name : {u"IMG_0001.jpeg"_s, u"IMG_0001.raw"_s}) {
        QByteArray bytes;
        if (scenario == u"same size time"_s) {
          bytes = fileBytes(original(u"Album 1/"_s + name));
          bytes[bytes.size() - 1] = static_cast<char>(~bytes.back());
        } else {
          bytes = fileBytes(original(u"Album 2/"_s + QString(name).replace(u"0001"_s, u"0003"_s)));
        }
        QFile copy(original(u"Album 2/"_s + name));
        QVERIFY(copy.open(QIODevice::WriteOnly | QIODevice::Truncate));
        copy.write(bytes);
        copy.close();
        QVERIFY(copy.open(QIODevice::ReadWrite));
        QVERIFY(copy.setFileTime(QFileInfo(original(u"Album 1/"_s + name)).lastModified(),
                                 QFileDevice::FileModificationTime));
      }
      QVERIFY(copyPicture(u"Album 1"_s, u"IMG_0001.jpeg"_s).allGood());
      QVERIFY(copyPicture(u"Album 2"_s, u"IMG_0001.jpeg"_s).allGood());
      // Both albums' files are on this PC (neither copy overwrote the other's).
      QSet<QByteArray> copies;
      for (const auto& [path, bytes] : contents(dir() + u"/D"_s)) copies.insert(sha(bytes));
      for (const QString& album : {u"Album 1/"_s, u"Album 2/"_s})
        for (const QString& name : {u"IMG_0001.jpeg"_s, u"IMG_0001.raw"_s})
          QVERIFY2(copies.contains(sha(fileBytes(original(album + name)))),
                   qPrintable(album + name + u" has no copy"_s));
    } else if (scenario == u"not found once"_s) {
      SimHttpFault once = companionFault();
      once.status = 404;
      once.times = 1;
      server.addFault(once);
      sync();
      sync();
    } else if (scenario == u"no companion"_s || scenario == u"companion back"_s) {
      // The telescope says "not found" for it: free space asks again right before the delete.
      const QString raw = original(u"Album 1/IMG_0001.raw"_s);
      const QByteArray bytes = fileBytes(raw);
      QVERIFY(QFile::remove(raw));
      const TransferSummary s = sync();
      QVERIFY(s.allGood());
      QCOMPARE(s.notOnTelescope, 1);
      if (scenario == u"companion back"_s) {
        QFile back(raw);
        QVERIFY(back.open(QIODevice::WriteOnly));
        back.write(bytes);
      }
    } else if (scenario == u"replaced"_s) {
      QVERIFY(sync().allGood());
      QVERIFY(server.replaceFile(u"Pictures/Album 1/IMG_0001.jpeg"_s));
      SimHttpFault failing = companionFault();
      failing.status = 500;
      server.addFault(failing);
      sync();
    } else if (scenario == u"no length cut"_s) {
      SimHttpFault cut = companionFault();
      cut.cutAfter = 700;
      cut.closeDelimited = true;
      server.addFault(cut);
      sync();
    } else if (scenario == u"short 206"_s) {
      SimHttpFault cut = companionFault();
      cut.cutAfter = 500;
      cut.times = 1;
      server.addFault(cut);
      sync({.retries = 0});
      SimHttpFault shortRange = companionFault();
      shortRange.rangeTo = 1200;
      server.addFault(shortRange);
      sync();
    } else if (scenario == u"envelope"_s) {
      SimHttpFault envelope = companionFault();
      envelope.body = R"({"status":"fail","msg":"File is busy"})";
      server.addFault(envelope);
      sync();
    } else if (scenario == u"replaced at prompt"_s) {
      QVERIFY(sync().allGood());
      atPrompt = [&server] { QVERIFY(server.replaceFile(u"Pictures/Album 1/IMG_0001.jpeg"_s)); };
    } else if (scenario == u"copy changed at prompt"_s) {
      QVERIFY(sync().allGood());
      atPrompt = [this] {
        QFile copy(dir() + u"/TELVANE/Pictures/Album 1/IMG_0001.raw"_s);
        QVERIFY(copy.open(QIODevice::Append));
        copy.write("x");
      };
    } else if (scenario == u"replaced after listing"_s) {
      QVERIFY(sync().allGood());
    }
    // Faults of the copy runs stop here (a listing fault stays: the telescope lists so).
    if (scenario != u"one local path"_s) server.clearFaults();
    if (scenario == u"replaced after listing"_s)
      server.addFault({.path = "/fm.cgi",
                       .params = {{"op", "image"}, {"obj", "imagesOfAlbum"}, {"dir", "Album 1"}},
                       .replaceAfter = "Pictures/Album 1/IMG_0001.jpeg",
                       .times = 1});

    const free_space::Result result = freeSpace(atPrompt);
    QSet<QByteArray> onThisPc;
    for (const auto& [path, bytes] : contents(_out->path())) onThisPc.insert(sha(bytes));
    int freed = 0;
    for (const SimFileServer::Deleted& d : server.deletedFiles()) {
      QVERIFY2(onThisPc.contains(sha(d.bytes)),
               qPrintable(u"deleted without a copy on this PC: "_s + d.path));
      if (!d.path.endsWith(u".raw"_s)) ++freed;
    }
    QCOMPARE(freed, result.deleted);
    QStringList lines;
    for (const auto& [file, what] : free_space::reportLines(result)) lines << file + u": "_s + what;
    QVERIFY2(result.deleted == deleted, qPrintable(lines.join(u'\n')));
  }

  // What keeps a picture is a kind (what the code decides on) and a text (what the user reads):
  // each row makes one reason keep Album 1's IMG_0001.jpeg; every other file is deleted.
  void eachKeptFileHasItsKind_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<free_space::Keep>("keep");
    QTest::addColumn<QString>("reason");
    using free_space::Keep;
    QTest::newRow("copy's size changed")
        << u"copy"_s << Keep::copyNotIntact << u"the copy's size changed"_s;
    QTest::newRow("changed on the telescope") << u"replaced"_s << Keep::changedOnTelescope
                                              << u"changed on the telescope since it was copied"_s;
    QTest::newRow("companion's copy missing")
        << u"raw copy"_s << Keep::companionNotIntact << u"its RAW companion: the copy is missing"_s;
    QTest::newRow("companion without a length")
        << u"no length"_s << Keep::companionUnverified
        << u"its RAW companion's copy is unverified (the telescope sent no length)"_s;
    QTest::newRow("companion never copied") << u"raw failed"_s << Keep::companionNotCopied
                                            << u"its RAW companion has no recorded copy"_s;
  }
  void eachKeptFileHasItsKind() {
    QFETCH(QString, scenario);
    QFETCH(free_space::Keep, keep);
    QFETCH(QString, reason);
    SimFileServer& server = _media->server();
    if (scenario == u"no length"_s) {
      SimHttpFault cut = companionFault();
      cut.cutAfter = 700;
      cut.closeDelimited = true;
      server.addFault(cut);
    } else if (scenario == u"raw failed"_s) {
      SimHttpFault failing = companionFault();
      failing.status = 500;
      server.addFault(failing);
    }
    sync();
    server.clearFaults();
    const QString copies = dir() + u"/TELVANE/Pictures/Album 1/"_s;
    if (scenario == u"copy"_s) {
      QFile copy(copies + u"IMG_0001.jpeg"_s);
      QVERIFY(copy.open(QIODevice::Append));
      copy.write("x");
    } else if (scenario == u"raw copy"_s) {
      QVERIFY(QFile::remove(copies + u"IMG_0001.raw"_s));
    } else if (scenario == u"replaced"_s) {
      QVERIFY(server.replaceFile(u"Pictures/Album 1/IMG_0001.jpeg"_s));
    }
    const free_space::Plan plan =
        QCoro::waitFor(free_space::plan(_client.get(), dir(), std::nullopt, records()));
    int kept = 0;
    for (const free_space::Group& g : plan.groups)
      for (const free_space::Decision& d : g.decisions) {
        const bool target = g.source == u"Album 1"_s && d.record.name == u"IMG_0001.jpeg"_s;
        QCOMPARE(d.deletes(), !target);
        QCOMPARE(d.reason.isEmpty(), d.deletes());
        if (!target) continue;
        ++kept;
        QCOMPARE(d.keep, keep);
        QCOMPARE(d.reason, reason);
      }
    QCOMPARE(kept, 1);
  }

  // The quick check compares the listing's time as listed: after a time-zone change, or for a
  // time that does not exist in the PC's zone, nothing is fetched again.
  void quickCheckIgnoresTheTimeZone_data() {
    QTest::addColumn<QString>("firstZone");
    QTest::addColumn<QString>("secondZone");
    QTest::addColumn<QString>("listedTime");  // empty: as the simulator lists
    QTest::newRow("zone changes") << u"UTC"_s << u"Asia/Tokyo"_s << QString();
    QTest::newRow("a time in a DST gap")
        << u"Europe/Berlin"_s << u"Europe/Berlin"_s << u"2024-03-31 02:30:00"_s;
  }
  void quickCheckIgnoresTheTimeZone() {
    QFETCH(QString, firstZone);
    QFETCH(QString, secondZone);
    QFETCH(QString, listedTime);
    setTimeZone(firstZone.toLatin1().constData());
    if (!listedTime.isEmpty()) {
      auto first = listed(u"IMG_0001.jpeg"_s, u"Album 1/IMG_0001.jpeg"_s);
      auto second = listed(u"IMG_0002.jpeg"_s, u"Album 1/IMG_0002.jpeg"_s);
      first["mtime"] = second["mtime"] = listedTime.toStdString();
      listAlbum1As(nlohmann::ordered_json::array({first, second}));
    }
    const TransferSummary once = sync();
    QVERIFY(once.allGood());
    QCOMPARE(once.copied, 9);
    setTimeZone(secondZone.toLatin1().constData());
    _media->server().clearRequests();
    const TransferSummary again = sync();
    QCOMPARE(fetchesOf(_media->server()), size_t(0));
    QCOMPARE(again.alreadyThere, 9);
  }

  // The ending names what is not a proven copy: a companion sent without any length is kept as
  // an unverified copy (not counted as copied, fetched again next time); one answered 200 with
  // the file service's error envelope fails with its message.
  void endingsSayWhatIsNotProven_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("failure");  // empty: none
    QTest::newRow("no length at all") << u"no length"_s << QString();
    QTest::newRow("error envelope with 200")
        << u"envelope"_s << u"the telescope answered: File is busy"_s;
  }
  void endingsSayWhatIsNotProven() {
    QFETCH(QString, fault);
    QFETCH(QString, failure);
    SimHttpFault f = companionFault();
    if (fault == u"no length"_s) f.closeDelimited = true;
    if (fault == u"envelope"_s) f.body = R"({"status":"fail","msg":"File is busy"})";
    _media->server().addFault(f);
    const TransferSummary s = sync();
    QVERIFY(!s.allGood());
    QCOMPARE(s.copied, 8);
    QCOMPARE(s.unverified,
             failure.isEmpty() ? QStringList{u"Album 1/IMG_0001.raw"_s} : QStringList());
    QCOMPARE(s.failed, failure.isEmpty() ? 0 : 1);
    if (!failure.isEmpty()) QCOMPARE(s.failures.value(0).second, failure);
    // Not a copy that proves anything: fetched again, and its picture is kept.
    _media->server().clearFaults();
    _media->server().clearRequests();
    const free_space::Plan plan =
        QCoro::waitFor(free_space::plan(_client.get(), dir(), std::nullopt, records()));
    QCOMPARE(plan.toDelete(), 4);
    QCOMPARE(free_space::keptOnly(plan).outcomes.value(0).file, u"Album 1/IMG_0001.jpeg"_s);
    const TransferSummary again = sync();
    QVERIFY(again.allGood());
    QCOMPARE(again.copied, 1);
    QCOMPARE(fetchesOf(_media->server(), "IMG_0001.raw"), size_t(1));
  }

  // Records of the older version (keyed by the local path, companions never proven whole) keep
  // working: pictures and videos count as copied once their SHA-256 proves them, companions are
  // fetched again, and nothing is freed on an old companion record.
  void olderRecordsAreMigrated() {
    QVERIFY(sync().allGood());
    QVERIFY(QFile::remove(records()));
    QFile::remove(records() + u"-wal"_s);
    QFile::remove(records() + u"-shm"_s);
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"old"_s);
      db.setDatabaseName(records());
      QVERIFY(db.open());
      QSqlQuery q(db);
      QVERIFY(
          q.exec(u"CREATE TABLE copies (target TEXT PRIMARY KEY, kind TEXT NOT NULL, "
                 "source TEXT NOT NULL, name TEXT NOT NULL, size INTEGER NOT NULL, mtime TEXT "
                 "NOT NULL, sha256 TEXT NOT NULL, copied_at TEXT NOT NULL)"_s));
      QVERIFY(
          q.exec(u"CREATE TABLE absent (target TEXT PRIMARY KEY, kind TEXT NOT NULL, "
                 "source TEXT NOT NULL, name TEXT NOT NULL)"_s));
      const QString pc = dir() + u"/TELVANE/"_s;
      for (const QString& file : filesBelow(pc)) {
        const QString path = pc + file;
        const QStringList parts = file.split(u'/');
        const QString listedName = parts.at(2).endsWith(u".raw"_s)
                                       ? QString(parts.at(2)).replace(u".raw"_s, u".jpeg"_s)
                                       : parts.at(2);
        const QString original =
            _media->root() + u'/' + parts.at(0) + u'/' + parts.at(1) + u'/' + listedName;
        q.prepare(u"INSERT INTO copies VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s);
        q.addBindValue(path);
        q.addBindValue(parts.at(0) == u"Pictures"_s ? u"album"_s : u"video_folder"_s);
        q.addBindValue(parts.at(1));
        q.addBindValue(parts.at(2));
        q.addBindValue(QFileInfo(path).size());
        q.addBindValue(QFileInfo(original).lastModified().toString(u"yyyy-MM-dd HH:mm:ss"_s));
        q.addBindValue(QString::fromLatin1(sha(fileBytes(path)).toHex()));
        q.addBindValue(u"2026-01-01T00:00:00Z"_s);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
      }
    }
    QSqlDatabase::removeDatabase(u"old"_s);

    const free_space::Plan before =
        QCoro::waitFor(free_space::plan(_client.get(), dir(), std::nullopt, records()));
    QVERIFY(before.recordsError.isEmpty());
    QCOMPARE(before.toDelete(), 1);  // the video; every picture waits for its companion
    QCOMPARE(free_space::keptOnly(before).outcomes.value(0).reason,
             u"its RAW companion has no recorded copy"_s);  // not for a known version
    _media->server().clearRequests();
    const TransferSummary again = sync();
    QVERIFY(again.allGood());
    QCOMPARE(again.alreadyThere, 5);
    QCOMPARE(again.copied, 4);
    QCOMPARE(fetchesOf(_media->server()), size_t(4));
    _media->server().clearRequests();
    QCOMPARE(sync().alreadyThere, 9);  // proven by their times now: nothing hashed, nothing fetched
    QCOMPARE(fetchesOf(_media->server()), size_t(0));
    const free_space::Plan after =
        QCoro::waitFor(free_space::plan(_client.get(), dir(), std::nullopt, records()));
    QCOMPARE(after.toDelete(), 5);
  }

  // A name Linux allows but too long for a partial file beside it: that file is copied (its
  // partial has a short hidden name) and the batch goes on.
  void longNameIsCopied() {
    const QString name = QString(240, u'L') + u".jpeg"_s;
    QVERIFY(QFile::copy(original(u"Album 1/IMG_0001.jpeg"_s), original(u"Album 1/"_s + name)));
    QVERIFY(QFile::copy(original(u"Album 1/IMG_0001.raw"_s),
                        original(u"Album 1/"_s + QString(240, u'L') + u".raw"_s)));
    const TransferSummary summary = sync();
    QVERIFY2(summary.allGood(), qPrintable(summary.failures.value(0).second));
    QCOMPARE(summary.copied, 11);
    QCOMPARE(filesBelow(dir() + u"/TELVANE/Pictures"_s), filesBelow(_media->picturesDir()));
    QCOMPARE(fileBytes(dir() + u"/TELVANE/Pictures/Album 1/"_s + name),
             fileBytes(original(u"Album 1/"_s + name)));
  }
};

TELVANE_GUILESS_TEST_MAIN(FreeSpaceTest)
#include "free_space_test.moc"
