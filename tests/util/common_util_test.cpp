/*
 * Checks the size text, the version comparison and the file MD5 of CommonUtil against fixed
 * expectations. The size and version tests are table driven: each _data slot fills rows that the
 * slot of the same name fetches one at a time. The MD5 test writes its own files into a temporary
 * folder and waits for each task to finish before comparing.
 */
#include "util/common_util.h"
#include "support/await_task.h"
#include "support/test_main.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class CommonUtilTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void readableSize_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << u"0 bytes"_s;
    QTest::newRow("below 1 KiB") << qint64(1023) << u"1023 bytes"_s;
    QTest::newRow("1 KiB") << qint64(1024) << u"1.0 KB"_s;
    QTest::newRow("1.5 KiB") << qint64(1536) << u"1.5 KB"_s;
    // 1280 / 1024 is exactly 1.25, and the tie must go up to 1.3; rounding half to even would give
    // 1.2.
    QTest::newRow("tie rounds up") << qint64(1280) << u"1.3 KB"_s;
    // The unit is chosen from the byte count before rounding: 1048575 is still below 1 MiB, so
    // 1023.999 KB is shown as 1024.0 KB and not as 1.0 MB.
    QTest::newRow("just below 1 MiB") << qint64(1048575) << u"1024.0 KB"_s;
    QTest::newRow("1 MiB") << qint64(1048576) << u"1.0 MB"_s;
    // The step to GB lies just above 1 GiB, unlike the steps to KB and MB, which are taken at the
    // exact power. This row and the next one pin both sides of it.
    QTest::newRow("1 GiB is still MB") << qint64(1073741824) << u"1024.0 MB"_s;
    QTest::newRow("one byte more") << qint64(1073741825) << u"1.0 GB"_s;
    QTest::newRow("2.5 GiB") << qint64(2684354560) << u"2.5 GB"_s;
  }
  void readableSize() {
    QFETCH(qint64, size);
    QFETCH(QString, text);
    QCOMPARE(CommonUtil::convertToReadableSize(size), text);
  }

  void compareVersion_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("patch newer") << u"1.2.10"_s << u"1.2.9"_s << qint64(1);
    // The result is the difference of the first components that differ, here 2 - 10 = -8, so
    // callers may rely on its sign but not on it being -1, 0 or 1.
    QTest::newRow("numeric, not text") << u"2.0"_s << u"10.0"_s << qint64(-8);
    QTest::newRow("shorter is older") << u"1.2"_s << u"1.2.0"_s << qint64(-1);
    QTest::newRow("1.0 against 1.0.0") << u"1.0"_s << u"1.0.0"_s << qint64(-1);
    QTest::newRow("equal") << u"1.2"_s << u"1.2"_s << qint64(0);
    QTest::newRow("empty counts as 0") << QString() << u"1"_s << qint64(-1);
    // The empty middle component counts as 0, so 1..2 equals 1.0.2.
    QTest::newRow("empty component") << u"1..2"_s << u"1.0.2"_s << qint64(0);
    QTest::newRow("1.10 against 1.9") << u"1.10"_s << u"1.9"_s << qint64(1);
  }
  void compareVersion() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(qint64, expected);
    QCOMPARE(CommonUtil::compareVersion(a, b), expected);
  }

  void compareVersionRejectsNonIntegers_data() {
    QTest::addColumn<QString>("a");
    QTest::newRow("letters") << u"1.2a"_s;
    QTest::newRow("blank") << u"1. 2"_s;
    QTest::newRow("hexadecimal") << u"0x1"_s;
    // Twenty digits exceed the range of a signed 64-bit integer; the value must be refused rather
    // than wrapped.
    QTest::newRow("too large") << u"99999999999999999999"_s;
  }
  void compareVersionRejectsNonIntegers() {
    QFETCH(QString, a);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, CommonUtil::compareVersion(a, u"1.1"_s));
  }

  void md5() {
    QTemporaryDir dir;
    // The file is closed, and so flushed, when the lambda returns, before anything hashes it. A
    // failing QVERIFY in here leaves only the lambda, not the test.
    const auto write = [&](const QString& name, const QByteArray& data) {
      QFile f(dir.filePath(name));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(data);
    };
    write(u"empty"_s, {});
    write(u"abc"_s, "abc");
    // Several read chunks, and a tail that is not a whole chunk.
    QByteArray big(5 * 1024 * 1024 + 123, Qt::Uninitialized);
    // The low byte of i * 131 alone would repeat every 256 bytes; the shifted term changes the
    // pattern every 4096 bytes.
    for (qsizetype i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 + (i >> 12));
    write(u"big"_s, big);
    using test_support::awaitTask;
    QCOMPARE(awaitTask(CommonUtil::calculateMd5(dir.filePath(u"empty"_s))),
             u"d41d8cd98f00b204e9800998ecf8427e"_s);
    QCOMPARE(awaitTask(CommonUtil::calculateMd5(dir.filePath(u"abc"_s))),
             u"900150983cd24fb0d6963f7d28e17f72"_s);
    QCOMPARE(awaitTask(CommonUtil::calculateMd5(dir.filePath(u"big"_s))),
             QString::fromLatin1(QCryptographicHash::hash(big, QCryptographicHash::Md5).toHex()));
    // A file that can't be opened must end the task with an error, not with the digest of no data.
    QVERIFY(test_support::failureOf(CommonUtil::calculateMd5(dir.filePath(u"missing"_s))));
  }
};

TELVANE_GUILESS_TEST_MAIN(CommonUtilTest)
#include "common_util_test.moc"
