#include "enter/model/marker_position.h"
#include "support/test_main.h"

#include <QRandomGenerator>
#include <QTest>

class MarkerPositionTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void validity_data() {
    QTest::addColumn<double>("v");
    QTest::addColumn<double>("axis");
    QTest::addColumn<bool>("valid");
    // Minimum window width 1036: axis 986, middle 493, band (353, 633).
    QTest::newRow("below the edge") << 149.9 << 986.0 << false;
    QTest::newRow("at the edge") << 150.0 << 986.0 << true;
    QTest::newRow("band start is valid") << 353.0 << 986.0 << true;
    QTest::newRow("inside the band") << 353.1 << 986.0 << false;
    QTest::newRow("middle") << 493.0 << 986.0 << false;
    QTest::newRow("band end is valid") << 633.0 << 986.0 << true;
    QTest::newRow("far edge") << 836.0 << 986.0 << true;
    QTest::newRow("past the far edge") << 836.1 << 986.0 << false;
  }
  void validity() {
    QFETCH(double, v);
    QFETCH(double, axis);
    QFETCH(bool, valid);
    QCOMPARE(marker_position::isValid(v, axis), valid);
  }

  // On a minimum-size window every drawn place keeps out of the centre band and the margins.
  void placesOnTheMinimumWindow() {
    QRandomGenerator rng(12345);
    const QSizeF window(1036, 687);
    for (int i = 0; i < 2000; ++i) {
      const QPointF at = marker_position::place(window, [&] { return rng.generateDouble(); });
      QVERIFY(marker_position::isValid(at.x(), window.width() - 50));
      QVERIFY(marker_position::isValid(at.y(), window.height() - 50));
    }
  }

  // A marker is shown wholly inside the radar: a place drawn for a larger window, or a window
  // smaller than the rule allows (2x on a small screen), moves it in just enough.
  void fitsInside_data() {
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<QSizeF>("view");
    QTest::addColumn<QPointF>("shown");
    // A marker of 120 x 130 in each row.
    QTest::newRow("inside stays") << QPointF(150, 160) << QSizeF(1036, 687) << QPointF(150, 160);
    QTest::newRow("lowest valid top on the minimum window")
        << QPointF(200, 487) << QSizeF(1036, 687) << QPointF(200, 487);
    QTest::newRow("drawn for a taller window")
        << QPointF(200, 700) << QSizeF(1036, 687) << QPointF(200, 557);
    QTest::newRow("right edge") << QPointF(990, 200) << QSizeF(1000, 570) << QPointF(880, 200);
    QTest::newRow("radar smaller than the marker")
        << QPointF(50, 50) << QSizeF(100, 100) << QPointF(0, 0);
  }
  void fitsInside() {
    QFETCH(QPointF, at);
    QFETCH(QSizeF, view);
    QFETCH(QPointF, shown);
    QCOMPARE(marker_position::fitInside(at, QSizeF(120, 130), view), shown);
  }

  // Draws are uniform in [0, axis): the first valid draw is taken, scaled by the axis length.
  void takesTheFirstValidDraw() {
    QList<double> draws{0.0, 0.5, 0.2, /* top: */ 0.1, 0.25};
    const QPointF at = marker_position::place(QSizeF(1050, 700), [&] { return draws.takeFirst(); });
    QCOMPARE(at.x(), 0.2 * 1000);  // 0 is past the edge, 500 the middle
    QCOMPARE(at.y(), 0.25 * 650);  // 65 is past the edge
  }
};

TELVANE_GUILESS_TEST_MAIN(MarkerPositionTest)
#include "marker_position_test.moc"
