// Where a batch's files land (copy_rules::place) through its own seam, the copy records and the
// files on the disk: a recorded copy of this very file stays where it is, under its own name
// or a numbered one, while it is on the disk; a target holding another file's recorded copy
// makes a numbered name; a companion takes its picture's number.
#include "transfer/copy_rules.h"
#include "support/test_main.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
TransferItem pictureItem(const QString& folder, const QString& name) {
  TransferItem item;
  item.kind = TransferSourceKind::album;
  item.source = QStringLiteral("Album");
  item.name = name;
  item.targetPath = folder + u'/' + name;
  item.size = 3;
  item.mtime = QStringLiteral("2026-12-01 20:00:00");
  return item;
}

CopyRecord recordAt(const QString& target, const QString& name) {
  CopyRecord r;
  r.target = target;
  r.kind = TransferSourceKind::album;
  r.source = QStringLiteral("Album");
  r.name = name;
  r.size = 3;
  r.listedSize = 3;
  r.mtime = QStringLiteral("2026-12-01 20:00:00");
  r.sha256 = "00";
  r.copiedAt = QDateTime::currentDateTimeUtc();
  return r;
}

void writeFile(const QString& path) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write("abc");
}
}  // namespace

class CopyRulesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void placesEachFile_data() {
    QTest::addColumn<QString>("recordedAs");    // the file name of a record, empty: none
    QTest::addColumn<QString>("recordedName");  // whose copy it records
    QTest::addColumn<bool>("onDisk");
    QTest::addColumn<QString>("placedAs");
    QTest::addColumn<bool>("withRecord");
    const QString self = QStringLiteral("IMG_1.jpeg");
    const QString other = QStringLiteral("IMG_9.jpeg");
    QTest::newRow("no record") << QString() << self << false << self << false;
    QTest::newRow("its copy under its name") << self << self << true << self << true;
    QTest::newRow("its copy under a numbered name")
        << QStringLiteral("IMG_1 (3).jpeg") << self << true << QStringLiteral("IMG_1 (3).jpeg")
        << true;
    QTest::newRow("its numbered copy gone")
        << QStringLiteral("IMG_1 (3).jpeg") << self << false << self << false;
    QTest::newRow("its copy at a name of another pattern")
        << QStringLiteral("IMG_1 (3)x.jpeg") << self << true << self << false;
    QTest::newRow("another file's copy at its name")
        << self << other << true << QStringLiteral("IMG_1 (2).jpeg") << false;
    QTest::newRow("another file's copy gone") << self << other << false << self << false;
  }

  void placesEachFile() {
    QFETCH(QString, recordedAs);
    QFETCH(QString, recordedName);
    QFETCH(bool, onDisk);
    QFETCH(QString, placedAs);
    QFETCH(bool, withRecord);
    QTemporaryDir dir;
    CopyRecords records(dir.filePath(QStringLiteral("copies.sqlite")));
    QVERIFY(records.isOpen());
    const QString folder = dir.filePath(QStringLiteral("Album"));
    QVERIFY(QDir().mkpath(folder));
    if (!recordedAs.isEmpty()) {
      QVERIFY(records.add(recordAt(folder + u'/' + recordedAs, recordedName)));
      if (onDisk) writeFile(folder + u'/' + recordedAs);
    }
    // The picture and its companion, which follows the picture's number.
    TransferItem picture = pictureItem(folder, QStringLiteral("IMG_1.jpeg"));
    TransferItem raw = pictureItem(folder, QStringLiteral("IMG_1.raw"));
    raw.companion = true;
    raw.size = -1;
    raw.pictureSize = 3;
    const QList<copy_rules::Placement> placed = copy_rules::place({picture, raw}, records);
    QCOMPARE(placed.size(), 2);
    QCOMPARE(placed[0].target, folder + u'/' + placedAs);
    QCOMPARE(placed[0].renamed, placedAs != picture.name);
    QCOMPARE(placed[0].record.has_value(), withRecord);
    QCOMPARE(
        placed[1].target,
        folder + u'/' + QString(placedAs).replace(QStringLiteral(".jpeg"), QStringLiteral(".raw")));
  }
};

TELVANE_GUILESS_TEST_MAIN(CopyRulesTest)
#include "copy_rules_test.moc"
