// The astronomical auto-stretch: the midtones transfer function, the statistics of 8-bit
// channels, and the linked parameters that put a night picture's background at a quarter.
#include "util/auto_stretch.h"
#include "support/test_main.h"

#include <QTest>

#include <cmath>

using namespace auto_stretch;

using Histogram = std::array<std::uint64_t, 256>;

namespace {
// Builds the 256 counts from (level, count) pairs. Unlisted levels stay zero, a level listed twice
// adds up, and a level must lie within 0..255, since it is used as the index unchecked.
Histogram histogram(std::initializer_list<std::pair<int, std::uint64_t>> bins) {
  Histogram h{};
  for (const auto& [value, count] : bins) h[size_t(value)] += count;
  return h;
}
}  // namespace

class AutoStretchTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void midtonesTransfer_data() {
    QTest::addColumn<double>("m");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::newRow("balance 0.5 is no change") << 0.5 << 0.3 << 0.3;
    QTest::newRow("the balance maps to a half") << 0.1 << 0.1 << 0.5;
    QTest::newRow("black stays black") << 0.02 << 0.0 << 0.0;
    QTest::newRow("white stays white") << 0.02 << 1.0 << 1.0;
    // (0.25 - 1) * 0.05 / ((0.5 - 1) * 0.05 - 0.25) = 0.0375 / 0.275
    QTest::newRow("a small balance brightens") << 0.25 << 0.05 << 0.0375 / 0.275 * 1.0;
    // The same formula with a balance above a half: (0.75 - 1) * 0.5 / ((1.5 - 1) * 0.5 - 0.75) =
    // -0.125 / -0.5 = 0.25.
    QTest::newRow("a large balance darkens") << 0.75 << 0.5 << 0.25;
  }
  void midtonesTransfer() {
    QFETCH(double, m);
    QFETCH(double, x);
    QFETCH(double, y);
    // An absolute tolerance, because the expected value may be zero, where a relative comparison
    // would allow no rounding at all.
    QVERIFY2(std::abs(mtf(m, x) - y) < 1e-12, qPrintable(QString::number(mtf(m, x))));
  }

  // Median and MAD from a histogram, on 0..1; a spread below one level counts as half a level.
  void statistics_data() {
    QTest::addColumn<Histogram>("histogram");
    QTest::addColumn<int>("median");  // in levels
    QTest::addColumn<double>("mad");  // in levels
    QTest::newRow("sky with noise") << histogram({{10, 40}, {11, 20}, {12, 40}}) << 11 << 1.0;
    // 103 pixels, so the middle one is the 52nd and falls on level 11. The deviations are 0 for 50
    // pixels, 1 for 50 and 239 for the three stars; their 52nd is 1.
    QTest::newRow("stars do not move the median")
        << histogram({{10, 25}, {11, 50}, {12, 25}, {250, 3}}) << 11 << 1.0;
    QTest::newRow("flat sky: half a level") << histogram({{8, 100}}) << 8 << 0.5;
    QTest::newRow("wide spread") << histogram({{20, 30}, {40, 40}, {60, 30}}) << 40 << 20.0;
  }
  void statistics() {
    QFETCH(Histogram, histogram);
    QFETCH(int, median);
    QFETCH(double, mad);
    const ChannelStats s = statsOf(histogram);
    QCOMPARE(s.median, median / 255.0);
    QCOMPARE(s.mad, mad / 255.0);
  }

  // A night picture's background lands at the target, the shadows clip at median − 2.8 σ
  // (σ = 1.4826 MAD), black and white stay; a bright picture is left as it is.
  void parameters_data() {
    QTest::addColumn<QList<double>>("medians");
    QTest::addColumn<QList<double>>("mads");
    QTest::addColumn<bool>("identity");
    QTest::newRow("dark sky, one channel") << QList<double>{0.04} << QList<double>{0.004} << false;
    QTest::newRow("dark sky, linked colours")
        << QList<double>{0.03, 0.04, 0.05} << QList<double>{0.003, 0.004, 0.006} << false;
    QTest::newRow("very dark, hardly any noise")
        << QList<double>{0.01} << QList<double>{0.5 / 255} << false;
    // 0.02 - 2.8 * 1.4826 * 0.01 is about -0.0215, below black, so the expected clip point is 0.
    QTest::newRow("noise reaching black: no clip")
        << QList<double>{0.02} << QList<double>{0.01} << false;
    QTest::newRow("sky clipped to black") << QList<double>{0.5 / 255} << QList<double>{0.0} << true;
    QTest::newRow("day picture") << QList<double>{0.45} << QList<double>{0.1} << true;
    QTest::newRow("background at the target") << QList<double>{0.25} << QList<double>{0.01} << true;
  }
  void parameters() {
    QFETCH(QList<double>, medians);
    QFETCH(QList<double>, mads);
    QFETCH(bool, identity);
    std::vector<ChannelStats> channels;
    double median = 0;
    double shadows = 0;
    // The linked expectation: each channel's clip point is worked out first, then averaged with
    // equal weight. For the three colours that is (0.0175 + 0.0234 + 0.0251) / 3, about 0.0220.
    for (qsizetype i = 0; i < medians.size(); ++i) {
      channels.push_back({medians[i], mads[i]});
      median += medians[i] / double(medians.size());
      shadows += (medians[i] - 2.8 * 1.4826 * mads[i]) / double(medians.size());
    }
    const Params p = paramsFor(channels);
    QCOMPARE(p.isIdentity(), identity);
    // An identity leaves the background where it was, 0.45 for the day picture, so the checks
    // below, which expect it at the target, would not hold.
    if (identity) {
      QCOMPARE(apply(p, 0.6), 0.6);
      return;
    }
    QVERIFY(std::abs(p.shadows - std::max(shadows, 0.0)) < 1e-12);
    QVERIFY2(std::abs(apply(p, median) - kTargetBackground) < 1e-9,
             qPrintable(QString::number(apply(p, median))));
    QCOMPARE(apply(p, p.shadows), 0.0);
    QCOMPARE(apply(p, 1.0), 1.0);
    // Monotonic: what was brighter stays brighter.
    const std::array<std::uint8_t, 256> t = table(p);
    // Equal neighbours are allowed: a steep start in 8 bits leaves bright levels sharing outputs,
    // and with one channel at 0.04 the clip point of about 0.0234 is level 5.97, so levels 0 to 5
    // lie below it.
    for (size_t v = 1; v < t.size(); ++v) QVERIFY(t[v] >= t[v - 1]);
    QCOMPARE(t[255], std::uint8_t(255));
  }
};

TELVANE_GUILESS_TEST_MAIN(AutoStretchTest)
#include "auto_stretch_test.moc"
