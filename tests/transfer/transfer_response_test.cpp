// One transfer's HTTP state through its own seam: header lines as libcurl hands them over, and
// the resume decision as a table of status, Content-Range and what the partial holds.
#include "transfer/transfer_response.h"
#include "support/test_main.h"

#include <QTest>

// QTest stores table values in QVariant, so the enum has to be a declared metatype before the Kind
// column below can be added or fetched; the macro must stay at namespace scope.
Q_DECLARE_METATYPE(ResumeDecision::Kind)

class TransferResponseTest : public QObject {
  Q_OBJECT
  using Kind = ResumeDecision::Kind;

 private Q_SLOTS:
  void headerLines() {
    TransferResponse r;
    r.takeLine("HTTP/1.1 100 Continue\r\n");
    r.takeLine("ETag: \"early\"\r\n");
    // A new status line forgets the interim response's headers.
    r.takeLine("HTTP/1.1 206 Partial Content\r\n");
    // Odd letter case, two spaces after the colon and one before the line end: the name must match
    // regardless of case and the value must come out trimmed on both sides.
    r.takeLine("content-RANGE:  bytes 10-19/20 \r\n");
    r.takeLine("Content-Length: 10\r\n");
    r.takeLine("Last-Modified: Tue, 05 Jan 2027 00:00:00 GMT\r\n");
    r.takeLine("\r\n");
    QCOMPARE(r.status, 206L);
    QCOMPARE(r.reason, std::string("Partial Content"));
    QCOMPARE(r.contentRange, std::string("bytes 10-19/20"));
    QCOMPARE(r.contentLength, 10);
    // The ETag sent with the 100 response must not survive, or validator() would return "early"
    // instead of falling back to Last-Modified.
    QVERIFY(r.etag.empty());
    QCOMPARE(r.validator(), std::string("Tue, 05 Jan 2027 00:00:00 GMT"));
    r.takeLine("ETag: \"v2\"\r\n");
    QCOMPARE(r.validator(), std::string("\"v2\""));  // the ETag first
    // A status line may lack a reason phrase. It also resets the length from 10 to -1, the value
    // for none received.
    r.takeLine("HTTP/1.1 404\r\n");
    QCOMPARE(r.status, 404L);
    QVERIFY(r.reason.empty());
    QCOMPARE(r.contentLength, -1);
  }

  // Here partial is the byte count already held, listed the expected size or -1 if unknown, and
  // total the expected rangeTotal, which is -1 unless the kind is continues.
  void resumeDecision_data() {
    QTest::addColumn<long>("status");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<qint64>("partial");
    QTest::addColumn<qint64>("listed");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<qint64>("total");
    QTest::newRow("200, nothing kept")
        << 200L << QByteArray() << 0LL << 100LL << Kind::fresh << -1LL;
    QTest::newRow("200 to a range request")
        << 200L << QByteArray() << 40LL << 100LL << Kind::startOver << -1LL;
    // Accepted because the range starts at byte 40, the count held, ends at 99, the last of 100
    // bytes, and its total equals the listed size.
    QTest::newRow("206 continuing to the end")
        << 206L << QByteArray("bytes 40-99/100") << 40LL << 100LL << Kind::continues << 100LL;
    QTest::newRow("206, companion without listed size")
        << 206L << QByteArray("bytes 40-99/100") << 40LL << -1LL << Kind::continues << 100LL;
    QTest::newRow("206 from another byte")
        << 206L << QByteArray("bytes 0-99/100") << 40LL << 100LL << Kind::notContinuation << -1LL;
    QTest::newRow("206 stopping short of the end")
        << 206L << QByteArray("bytes 40-79/100") << 40LL << 100LL << Kind::notContinuation << -1LL;
    // This range is consistent in itself, running to the last of 120 bytes; only the listed 100
    // rules it out.
    QTest::newRow("206 of another size")
        << 206L << QByteArray("bytes 40-119/120") << 40LL << 100LL << Kind::notContinuation << -1LL;
    QTest::newRow("206 without Content-Range")
        << 206L << QByteArray() << 40LL << 100LL << Kind::notContinuation << -1LL;
    QTest::newRow("206 with an unreadable range")
        << 206L << QByteArray("bytes */100") << 40LL << 100LL << Kind::notContinuation << -1LL;
    // With nothing held, no range was asked for, so even a range covering the whole file is
    // refused.
    QTest::newRow("206 to a request for the whole file")
        << 206L << QByteArray("bytes 0-99/100") << 0LL << 100LL << Kind::refused << -1LL;
    QTest::newRow("416") << 416L << QByteArray("bytes */100") << 40LL << 100LL << Kind::refused
                         << -1LL;
    QTest::newRow("404") << 404L << QByteArray() << 0LL << 100LL << Kind::refused << -1LL;
    QTest::newRow("500 while resuming")
        << 500L << QByteArray() << 40LL << 100LL << Kind::refused << -1LL;
  }

  void resumeDecision() {
    QFETCH(long, status);
    QFETCH(QByteArray, contentRange);
    QFETCH(qint64, partial);
    QFETCH(qint64, listed);
    QFETCH(Kind, kind);
    QFETCH(qint64, total);
    // Fields are set directly rather than through takeLine, so a failure here points to the
    // decision and not to header parsing.
    TransferResponse r;
    r.status = status;
    r.contentRange = contentRange.toStdString();
    const ResumeDecision d = ResumeDecision::of(r, partial, listed);
    QCOMPARE(d.kind, kind);
    QCOMPARE(d.rangeTotal, total);
    QCOMPARE(d.accepted(),
             kind == Kind::fresh || kind == Kind::continues || kind == Kind::startOver);
  }
};

TELVANE_GUILESS_TEST_MAIN(TransferResponseTest)
#include "transfer_response_test.moc"
