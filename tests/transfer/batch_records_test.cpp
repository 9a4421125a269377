// A batch's copy records through their own seam: added records become visible to another
// reader (the application beside the command line) only when their group is committed, within
// 100 ms or at the end; and a companion's record names its picture's version.
#include "transfer/batch_records.h"
#include "support/test_main.h"

#include <QTemporaryDir>
#include <QTest>

// Times are passed in as arguments, so the grouping test runs on offsets from one start instant
// and never sleeps; a slow machine cannot change its outcome.
class BatchRecordsTest : public QObject {
  Q_OBJECT

  using Clock = BatchRecords::Clock;

 private Q_SLOTS:
  void groupsAreCommittedWithin100Ms() {
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("copies.sqlite"));
    CopyRecords store(db);
    // A second store opened on the same database file, so its lookups show what has been committed
    // rather than what the writer still holds.
    CopyRecords reader(db);
    QVERIFY(store.isOpen() && reader.isOpen());
    const auto start = Clock::now();
    TransferItem item;
    item.targetPath = dir.filePath(QStringLiteral("a.jpeg"));
    item.name = QStringLiteral("a.jpeg");
    item.source = QStringLiteral("Album");
    item.size = 3;
    item.mtime = QStringLiteral("2026-12-01 20:00:00");
    {
      // The inner scope matters: leaving it destroys the batch, which commits what is still
      // pending before the last lookup.
      BatchRecords added(store);
      added.add(copyRecordOf(item, 3, "abc", true), start);
      item.targetPath = dir.filePath(QStringLiteral("b.jpeg"));
      added.add(copyRecordOf(item, 3, "def", true), start + std::chrono::milliseconds(50));
      added.commitDue(start + std::chrono::milliseconds(99));
      QVERIFY(!reader.find(dir.filePath(QStringLiteral("a.jpeg"))));
      // The group's age counts from its first record: b, added at 50 ms, is only 50 ms old here,
      // yet it is committed together with a.
      added.commitDue(start + std::chrono::milliseconds(100));
      QVERIFY(reader.find(dir.filePath(QStringLiteral("a.jpeg"))));
      QVERIFY(reader.find(dir.filePath(QStringLiteral("b.jpeg"))));
      item.targetPath = dir.filePath(QStringLiteral("c.jpeg"));
      // This starts a new group, so c stays unseen although the previous commit was 100 ms
      // earlier.
      added.add(copyRecordOf(item, 3, "ghi", true), start + std::chrono::milliseconds(200));
      QVERIFY(!reader.find(dir.filePath(QStringLiteral("c.jpeg"))));
    }
    QVERIFY(reader.find(dir.filePath(QStringLiteral("c.jpeg"))));  // the end commits the rest
  }

  void aCompanionNamesItsPicturesVersion() {
    TransferItem raw;
    raw.targetPath = QStringLiteral("/tmp/x/a.raw");
    raw.name = QStringLiteral("a.raw");
    raw.companion = true;
    // The companion has no listed size of its own; the record takes listedSize from pictureSize
    // (4096), while size holds the 1000 bytes passed in.
    raw.size = -1;
    raw.pictureSize = 4096;
    raw.mtime = QStringLiteral("2026-12-01 20:00:00");
    const CopyRecord unverified = copyRecordOf(raw, 1000, "ff", false);
    QCOMPARE(unverified.listedSize, 4096);
    QCOMPARE(unverified.size, 1000);
    QVERIFY(unverified.companion);
    QVERIFY(!unverified.complete);
    QCOMPARE(unverified.mtime, raw.mtime);
    QCOMPARE(unverified.target, QStringLiteral("/tmp/x/a.raw"));
  }
};

TELVANE_GUILESS_TEST_MAIN(BatchRecordsTest)
#include "batch_records_test.moc"
