// The pool's size through its own seam, on a simulated clock: a link whose rate grows with the
// connections up to a point; the pool must settle at that point (never below where it starts,
// never above what pays) and only ever probe one connection more.
#include "transfer/connection_pool.h"
#include "support/test_main.h"

#include <QTest>

#include <algorithm>
#include <map>

class ConnectionPoolTest : public QObject {
  Q_OBJECT

  using Clock = PoolSize::Clock;

  // Runs `seconds` of a busy pool over a link carrying 1 MB/s per connection up to `helpful`
  // connections; returns how long each size was held over the last two seconds.
  static std::map<int, int> run(PoolSize& pool, int helpful, double seconds, bool busy = true) {
    const auto step = std::chrono::milliseconds(20);
    auto now = Clock::time_point{} + std::chrono::hours(1);
    std::map<int, int> held;
    const int steps = static_cast<int>(seconds / 0.020);
    for (int i = 0; i < steps; ++i) {
      now += step;
      pool.received(static_cast<qint64>(std::min(pool.limit(), helpful) * 1e6 * 0.020));
      pool.adapt(now, busy);
      if (i >= steps - 100) ++held[pool.limit()];
    }
    return held;
  }

 private Q_SLOTS:
  void settlesWhereConnectionsStopPaying_data() {
    QTest::addColumn<int>("most");
    QTest::addColumn<int>("helpful");
    QTest::addColumn<int>("settled");
    QTest::newRow("every connection helps") << 8 << 8 << 8;
    QTest::newRow("six help") << 8 << 6 << 6;
    QTest::newRow("two help: stays at the start") << 8 << 2 << 4;
    QTest::newRow("most below the start") << 2 << 8 << 2;
    QTest::newRow("one connection") << 1 << 8 << 1;
  }

  void settlesWhereConnectionsStopPaying() {
    QFETCH(int, most);
    QFETCH(int, helpful);
    QFETCH(int, settled);
    PoolSize pool(most, true, Clock::time_point{} + std::chrono::hours(1));
    const std::map<int, int> held = run(pool, helpful, 6.0);
    // Mostly at the settled size; now and then one more, tried again.
    const auto longest = std::max_element(held.begin(), held.end(),
                                          [](auto& a, auto& b) { return a.second < b.second; });
    QCOMPARE(longest->first, settled);
    QVERIFY(held.begin()->first >= settled);
    QVERIFY(held.rbegin()->first <= std::min(settled + 1, most));
  }

  void anIdlePoolLearnsNothing() {
    PoolSize pool(8, true, Clock::time_point{} + std::chrono::hours(1));
    const std::map<int, int> held = run(pool, 8, 3.0, false);
    QCOMPARE(held.size(), size_t(1));
    QCOMPARE(held.begin()->first, 4);
  }

  void fixedSize() {
    PoolSize pool(3, false, Clock::time_point{} + std::chrono::hours(1));
    const std::map<int, int> held = run(pool, 1, 3.0);
    QCOMPARE(held.size(), size_t(1));
    QCOMPARE(held.begin()->first, 3);
  }

  void manySmallFilesDecideInTheShortWindow() {
    // 8 files per connection ended within 100 ms: the pool grows every 100 ms, not 300.
    auto now = Clock::time_point{} + std::chrono::hours(1);
    PoolSize pool(8, true, now);
    for (int i = 0; i < 6; ++i) {
      now += std::chrono::milliseconds(20);
      pool.received(static_cast<qint64>(pool.limit() * 1e6 * 0.020));
      for (int f = 0; f < 8; ++f) pool.ended();
      pool.adapt(now, true);
    }
    QVERIFY(pool.limit() >= 5);
  }

  void idleHandlesAreReusedUpToTheirLimit() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    EasyHandles handles(1);
    CurlEasy a = handles.take();
    CurlEasy b = handles.take();
    QVERIFY(a && b);
    CURL* first = a.get();
    handles.giveBack(std::move(a));
    handles.giveBack(std::move(b));  // beyond the limit: cleaned up
    CurlEasy again = handles.take();
    QCOMPARE(again.get(), first);
    CurlEasy fresh = handles.take();
    QVERIFY(fresh && fresh.get() != first);
  }
};

TELVANE_GUILESS_TEST_MAIN(ConnectionPoolTest)
#include "connection_pool_test.moc"
