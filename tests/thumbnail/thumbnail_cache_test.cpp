// The desktop's thumbnail cache: layout, keys, permissions, stale entries and failures.
#include "thumbnail/thumbnail_cache.h"
#include "support/test_env.h"
#include "support/test_main.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using thumbnail::Flavor;
using thumbnail::ThumbnailCache;
using thumbnail::ThumbnailKey;

// Checks how thumbnails are stored on disk and found again, and how time texts become seconds.
// Tests that store something build a ThumbnailCache on a fresh temporary folder, write through
// store() or storeFailure(), then look at the files directly as well as through load() and
// hasFailure(). A key joins a URL, a size and a time: the URL picks the file, and the size and
// time decide whether its content still counts. The last tests need no cache and call only
// listingTimeSeconds().
Q_DECLARE_METATYPE(ThumbnailKey)

namespace {
// md5sum of the URL below, worked out apart from the code under test.
const QString kUrl = u"http://127.0.0.1:8080/fm.cgi?op=file&obj=image&dir=A&name=IMG_0001.jpeg"_s;
const QString kMd5 = u"76b26f0f8aeed866d3eb5437cfddab0a"_s;

QImage picture(QSize size, QColor colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// The exact set Qt reports for a file of the current user, who shows up both as Owner and as User.
// Callers compare for equality, so a single group or other bit fails the test. Folders need the
// execute bits too, or nothing inside them could be opened.
QFileDevice::Permissions ownerOnly(bool executable) {
  QFileDevice::Permissions p = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                               QFileDevice::ReadUser | QFileDevice::WriteUser;
  if (executable) p |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
  return p;
}
}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name, which runs once per row.
class ThumbnailCacheTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }

  void rootFollowsXdgCacheHome() {
    QTemporaryDir home;
    const QByteArray was = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path()));
    QCOMPARE(ThumbnailCache::defaultRoot(), home.path() + u"/thumbnails"_s);
    // A relative value is ignored, as the XDG rules demand, and the root falls back to .cache in
    // the home folder.
    qputenv("XDG_CACHE_HOME", "relative/not/allowed");
    QCOMPARE(ThumbnailCache::defaultRoot(), QDir::homePath() + u"/.cache/thumbnails"_s);
    qputenv("XDG_CACHE_HOME", was);
  }

  // A stored thumbnail is a PNG at <root>/<flavor>/<md5 of URL>.png with the three keys, scaled
  // down to the flavor's edge, owner-only, in owner-only folders, with no temporary file left.
  void storedInTheDesktopLayout_data() {
    QTest::addColumn<Flavor>("flavor");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("edge");
    QTest::newRow("normal") << Flavor::normal << u"normal"_s << 128;
    QTest::newRow("large") << Flavor::large << u"large"_s << 256;
  }
  void storedInTheDesktopLayout() {
    QFETCH(Flavor, flavor);
    QFETCH(QString, folder);
    QFETCH(int, edge);
    QTemporaryDir dir;
    const ThumbnailCache cache(dir.path() + u"/thumbnails"_s);
    // The order is URL, size in bytes, modification time in seconds, as the Thumb::Size and
    // Thumb::MTime checks below show.
    const ThumbnailKey key{kUrl, 3'000'123, 1'700'000'000};
    QVERIFY(cache.store(key, flavor, picture(QSize(640, 480), Qt::red)));

    const QString path = dir.path() + u"/thumbnails/"_s + folder + u"/"_s + kMd5 + u".png"_s;
    QCOMPARE(cache.pathFor(kUrl, flavor), path);
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage stored = reader.read();
    QCOMPARE(stored.text(u"Thumb::URI"_s), kUrl);
    QCOMPARE(stored.text(u"Thumb::MTime"_s), u"1700000000"_s);
    QCOMPARE(stored.text(u"Thumb::Size"_s), u"3000123"_s);
    // The 640x480 source is 4:3, so the longer side shrinks to the edge and the other follows:
    // 128x96 for normal, 256x192 for large.
    QCOMPARE(stored.size(), QSize(edge, edge * 3 / 4));

    QCOMPARE(QFileInfo(path).permissions(), ownerOnly(false));
    for (const QString& d : {dir.path() + u"/thumbnails"_s, QFileInfo(path).absolutePath()})
      QCOMPARE(QFileInfo(d).permissions(), ownerOnly(true));
    // Hidden files are listed too, so a leftover temporary file with a leading dot would be
    // noticed.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList{kMd5 + u".png"_s});

    const auto loaded = cache.load(key, flavor);
    QVERIFY(loaded.has_value());
    QCOMPARE(loaded->size(), QSize(edge, edge * 3 / 4));
    QCOMPARE(QColor(loaded->pixel(5, 5)), QColor(Qt::red));
    // A small picture is kept at its own size.
    QVERIFY(cache.store(key, flavor, picture(QSize(40, 30), Qt::blue)));
    // The second store went to the same path, so this also shows that it replaced the larger
    // picture.
    QCOMPARE(cache.load(key, flavor)->size(), QSize(40, 30));
  }

  // An entry made for another size, time or URL (an MD5 collision or a foreign file) is not used.
  void staleEntriesAreRefused_data() {
    QTest::addColumn<ThumbnailKey>("asked");
    QTest::newRow("size changed") << ThumbnailKey{kUrl, 1001, 500};
    QTest::newRow("time changed") << ThumbnailKey{kUrl, 1000, 502};
    // The longer URL hashes to another file name, so the test has to copy the stored file there to
    // imitate a collision.
    QTest::newRow("other URL, same file") << ThumbnailKey{kUrl + u"x"_s, 1000, 500};
  }
  void staleEntriesAreRefused() {
    QFETCH(ThumbnailKey, asked);
    QTemporaryDir dir;
    const ThumbnailCache cache(dir.path());
    const ThumbnailKey stored{kUrl, 1000, 500};
    QVERIFY(cache.store(stored, Flavor::normal, picture(QSize(64, 64), Qt::green)));
    // The file of the asked URL holds the stored one (for "other URL": a collision).
    if (asked.uri != kUrl)
      QVERIFY(QFile::copy(cache.pathFor(kUrl, Flavor::normal),
                          cache.pathFor(asked.uri, Flavor::normal)));
    // A file exists at the asked path in each row, so the refusal must come from what is recorded
    // inside it, not from a missing file.
    QVERIFY(!cache.load(asked, Flavor::normal).has_value());
    // Made again, the new entry replaces the stale one.
    QVERIFY(cache.store(asked, Flavor::normal, picture(QSize(64, 64), Qt::yellow)));
    // Yellow rather than green proves that the new picture is read, not the stale one.
    QCOMPARE(QColor(cache.load(asked, Flavor::normal)->pixel(1, 1)), QColor(Qt::yellow));
  }

  void failuresAreRememberedPerVersion() {
    QTemporaryDir dir;
    const ThumbnailCache cache(dir.path());
    const ThumbnailKey key{kUrl, 1000, 500};
    QVERIFY(!cache.hasFailure(key));
    QVERIFY(cache.storeFailure(key));
    QVERIFY(cache.failurePathFor(kUrl).startsWith(dir.path() + u"/fail/telvane-"_s));
    QVERIFY(QFileInfo::exists(cache.failurePathFor(kUrl)));
    QVERIFY(cache.hasFailure(key));
    // The file changed: try again.
    QVERIFY(!cache.hasFailure(ThumbnailKey{kUrl, 1000, 501}));
    // A remembered failure never passes for a thumbnail: load() still finds nothing for the same
    // key.
    QVERIFY(!cache.load(key, Flavor::normal).has_value());
  }

  void unwritableCacheFailsQuietly() {
    QTemporaryDir dir;
    // A plain file takes the place of the cache root, so no folder can be created below it. Unlike
    // removed write permission, this also stops a test run as root.
    QFile blocker(dir.path() + u"/thumbnails"_s);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const ThumbnailCache cache(blocker.fileName());
    const ThumbnailKey key{kUrl, 1, 1};
    QVERIFY(!cache.store(key, Flavor::normal, picture(QSize(8, 8), Qt::red)));
    QVERIFY(!cache.storeFailure(key));
    QVERIFY(!cache.load(key, Flavor::normal).has_value());
  }

  void listingTimes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("seconds");
    // The texts are read as UTC: one minute and 40 seconds after the epoch is 100.
    QTest::newRow("telescope form") << u"1970-01-01 00:01:40"_s << qint64(100);
    QTest::newRow("ISO form") << u"2023-11-14T22:13:20"_s << qint64(1'700'000'000);
    QTest::newRow("EXIF form") << u"2023:11:14 22:13:20"_s << qint64(1'700'000'000);
    QTest::newRow("seconds") << u"1700000000"_s << qint64(1'700'000'000);
  }
  void listingTimes() {
    QFETCH(QString, text);
    QFETCH(qint64, seconds);
    const QByteArray tz = qgetenv("TZ");
    // The second zone catches a text read as local time: at UTC+8 the first row would give 100 -
    // 28800 = -28700 instead of 100.
    for (const char* zone : {"UTC", "Asia/Shanghai"}) {
      qputenv("TZ", zone);
      QCOMPARE(thumbnail::listingTimeSeconds(text), seconds);
    }
    qputenv("TZ", tz);
  }

  // A text in no known form must give the same number each time, or an entry keyed with it would
  // never match again, and a different number when the text changes, or a stale entry would be
  // used.
  void unknownTimeTextsStillChangeTheKey() {
    const qint64 a = thumbnail::listingTimeSeconds(u"yesterday at noon"_s);
    QCOMPARE(thumbnail::listingTimeSeconds(u"yesterday at noon"_s), a);
    QVERIFY(thumbnail::listingTimeSeconds(u"today at noon"_s) != a);
  }
};

TELVANE_GUILESS_TEST_MAIN(ThumbnailCacheTest)
#include "thumbnail_cache_test.moc"
