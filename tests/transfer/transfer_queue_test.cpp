// The worker's queue through its own seam: which file starts next (a retry whose back-off is over
// before the queue, a file to fetch whole at the front, flagged), and, when a batch ends early,
// every file handed back exactly once — as started or as never started — so each gets one end.
#include "transfer/transfer_queue.h"
#include "support/test_main.h"

#include <QTest>

class TransferQueueTest : public QObject {
  Q_OBJECT
  using Clock = TransferQueue::Clock;
  using Start = TransferQueue::Start;

  static QString text(const std::optional<Start>& s) {
    if (!s) return QStringLiteral("none");
    return QStringLiteral("%1/%2%3")
        .arg(s->index)
        .arg(s->attempt)
        .arg(s->restarted ? QStringLiteral(" whole") : QString());
  }

 private Q_SLOTS:
  void nextFile() {
    const auto t0 = Clock::time_point{} + std::chrono::hours(1);
    TransferQueue q(4);
    QCOMPARE(text(q.next()), QStringLiteral("0/0"));
    QCOMPARE(text(q.next()), QStringLiteral("1/0"));
    q.retryAt(0, 2, t0 + std::chrono::milliseconds(100));
    q.startWholeFirst(1);
    q.promoteDue(t0 + std::chrono::milliseconds(99));
    QVERIFY(q.hasDelayed());
    QCOMPARE(text(q.next()), QStringLiteral("1/0 whole"));
    q.promoteDue(t0 + std::chrono::milliseconds(100));
    QVERIFY(!q.hasDelayed());
    QCOMPARE(text(q.next()), QStringLiteral("0/2"));  // ahead of the queue
    QCOMPARE(text(q.next()), QStringLiteral("2/0"));
    QCOMPARE(text(q.next()), QStringLiteral("3/0"));
    QVERIFY(q.empty());
    QCOMPARE(text(q.next()), QStringLiteral("none"));
  }

  void endingEarlyHandsBackEachFileOnce() {
    const auto t0 = Clock::time_point{} + std::chrono::hours(1);
    TransferQueue q(5);
    for (int i = 0; i < 3; ++i) q.next();
    q.retryAt(0, 1, t0 + std::chrono::seconds(1));  // still waiting out its back-off
    q.retryAt(2, 0, t0);
    q.promoteDue(t0);  // ready again
    q.startWholeFirst(1);
    QCOMPARE(q.takeStarted(), (std::vector<int>{0, 2, 1}));
    QCOMPARE(q.takeRest(), (std::vector<int>{3, 4}));
    QVERIFY(q.empty());
  }
};

TELVANE_GUILESS_TEST_MAIN(TransferQueueTest)
#include "transfer_queue_test.moc"
