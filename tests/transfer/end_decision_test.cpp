// How a transfer's end leads on, through its own seam: a table of what the worker saw (why it
// stopped the transfer, whether the response completed, its status, the attempt and whether it
// brought new bytes) and the decision, with the retry's count and back-off. The engine's tests
// show the same rules over a real link; here every boundary of the retry rule and the order of
// the rules (a cancel over a cut, a refusal over a retry) is seen exactly.
#include "transfer/end_decision.h"
#include "support/test_main.h"

#include <QTest>

// Both enums are column types of the table below, so QTest needs them as meta types.
Q_DECLARE_METATYPE(TransferAbort)
Q_DECLARE_METATYPE(EndDecision::Kind)

class EndDecisionTest : public QObject {
  Q_OBJECT
  using Abort = TransferAbort;
  using Kind = EndDecision::Kind;

 private Q_SLOTS:
  // The first eight columns go into the decision, the last three are what is expected of it. Cells
  // are matched by position, and QTest checks only their types: swapping the neighbours
  // `restarted` and `companion` would go unnoticed.
  void decision_data() {
    QTest::addColumn<Abort>("abort");
    QTest::addColumn<bool>("responseDone");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("restarted");
    QTest::addColumn<bool>("companion");
    QTest::addColumn<int>("attempt");
    QTest::addColumn<bool>("progressed");
    QTest::addColumn<int>("retries");
    QTest::addColumn<Kind>("kind");
    // Rows that expect another kind put 0 in these two columns; decision() returns before
    // comparing them.
    QTest::addColumn<int>("nextAttempt");  // retry only
    QTest::addColumn<int>("delayMs");      // retry only
    // retryDelay 100 ms (doubled at each attempt without progress), resumeDelay 20 ms.
    QTest::newRow("complete 200") << Abort::none << true << 200 << false << false << 0 << true << 3
                                  << Kind::complete << 0 << 0;
    // Attempt 2 without new bytes shows that a completed response ends the transfer whatever the
    // retry count says.
    QTest::newRow("complete 206") << Abort::none << true << 206 << false << false << 2 << false << 3
                                  << Kind::complete << 0 << 0;
    // With no abort, this cut with progress and retries left would be a retry; the cancel has to
    // win.
    QTest::newRow("cancel during a cut") << Abort::cancelled << false << 206 << false << false << 0
                                         << true << 3 << Kind::cancelled << 0 << 0;
    QTest::newRow("batch stopped") << Abort::stopped << false << 200 << false << false << 0 << true
                                   << 3 << Kind::stopped << 0 << 0;
    QTest::newRow("partial not opened, the response cut")
        << Abort::open << false << 200 << false << false << 0 << false << 3 << Kind::openFailed << 0
        << 0;
    QTest::newRow("write failed") << Abort::write << false << 200 << false << false << 0 << true
                                  << 3 << Kind::writeFailed << 0 << 0;
    // `restarted` separates this row from the next: the first 416 leads to a whole fetch, a 416
    // after that ends the transfer, so the two cannot alternate without end.
    QTest::newRow("416 to a resume: fetch whole") << Abort::status << false << 416 << false << false
                                                  << 0 << false << 3 << Kind::startWhole << 0 << 0;
    QTest::newRow("416 after the whole fetch")
        << Abort::status << false << 416 << true << false << 0 << false << 3
        << Kind::notContinuation << 0 << 0;
    // The same single restart applies to a 206 whose range does not fit.
    QTest::newRow("range elsewhere: fetch whole")
        << Abort::rangeMismatch << false << 206 << false << false << 0 << false << 3
        << Kind::startWhole << 0 << 0;
    QTest::newRow("range elsewhere again") << Abort::rangeMismatch << false << 206 << true << false
                                           << 0 << false << 3 << Kind::notContinuation << 0 << 0;
    QTest::newRow("longer than listed") << Abort::tooLong << false << 200 << false << false << 0
                                        << true << 3 << Kind::changed << 0 << 0;
    QTest::newRow("404 for a file") << Abort::status << false << 404 << false << false << 0 << false
                                    << 3 << Kind::notFound << 0 << 0;
    // Only `companion` differs from the row above: a missing companion gets a kind of its own,
    // apart from a missing file.
    QTest::newRow("404 for a companion") << Abort::status << false << 404 << false << true << 0
                                         << false << 3 << Kind::absent << 0 << 0;
    // A refusal cuts the response (the worker stops it): never a retry.
    QTest::newRow("500, cut by the worker") << Abort::status << false << 500 << false << false << 0
                                            << false << 3 << Kind::refused << 0 << 0;
    // A completed response is not enough for success; the status is judged too.
    QTest::newRow("302 without a body") << Abort::none << true << 302 << false << false << 0
                                        << false << 3 << Kind::refused << 0 << 0;
    // Attempts count from 0, so the first delay is 100 ms undoubled and the next attempt is 1.
    QTest::newRow("first cut, no progress") << Abort::none << false << 0 << false << false << 0
                                            << false << 3 << Kind::retry << 1 << 100;
    // Attempt 2 waits 100 * 2 * 2 = 400 ms.
    QTest::newRow("third cut, no progress: back-off doubled twice")
        << Abort::none << false << 200 << false << false << 2 << false << 3 << Kind::retry << 3
        << 400;
    // With 3 retries, attempt 2 above still leads to another try and attempt 3 does not.
    QTest::newRow("no progress, limit reached") << Abort::none << false << 206 << false << false
                                                << 3 << false << 3 << Kind::giveUp << 0 << 0;
    // Only `progressed` differs from the row above: new bytes set the count back to 0 and choose
    // the short resume delay, not a doubled one.
    QTest::newRow("progress at the limit: count starts again")
        << Abort::none << false << 206 << false << false << 3 << true << 3 << Kind::retry << 0
        << 20;
    // Progress resets the count only while retries are allowed; 0 retries gives up at the first
    // cut.
    QTest::newRow("retries off, even with progress")
        << Abort::none << false << 200 << false << false << 0 << true << 0 << Kind::giveUp << 0
        << 0;
  }

  void decision() {
    QFETCH(Abort, abort);
    QFETCH(bool, responseDone);
    QFETCH(int, status);
    QFETCH(bool, restarted);
    QFETCH(bool, companion);
    QFETCH(int, attempt);
    QFETCH(bool, progressed);
    QFETCH(int, retries);
    QFETCH(Kind, kind);
    QFETCH(int, nextAttempt);
    QFETCH(int, delayMs);
    // 20 ms is no doubling of 100 ms, so the expected delay also shows which of the two was used.
    const TransferOptions options{.retries = retries,
                                  .retryDelay = std::chrono::milliseconds(100),
                                  .resumeDelay = std::chrono::milliseconds(20)};
    // The inputs are named because several are bools side by side; designated initializers must
    // keep the order in which the members are declared.
    const EndDecision d = EndDecision::of({.abort = abort,
                                           .responseDone = responseDone,
                                           .status = status,
                                           .restarted = restarted,
                                           .companion = companion,
                                           .attempt = attempt,
                                           .progressed = progressed},
                                          options);
    QCOMPARE(d.kind, kind);
    // Attempt and delay are compared for a retry only, after the kind has matched, since a failed
    // QCOMPARE leaves the function.
    if (kind != Kind::retry) return;
    QCOMPARE(d.attempt, nextAttempt);
    QCOMPARE(static_cast<int>(d.delay.count()), delayMs);
  }
};

// The Q_OBJECT class lives in a .cpp, so moc's output for it is included after it; QTest finds the
// slots through that meta-object.
TELVANE_GUILESS_TEST_MAIN(EndDecisionTest)
#include "end_decision_test.moc"
