// The radar's sweep, drawn from its per-pixel angle table, looks like the conical gradient it
// stands for, and the part a frame repaints holds everything that changed much.
#include "enter/view/radar_sweep.h"
#include "support/test_main.h"

#include <QConicalGradient>
#include <QPainter>
#include <QTest>

class RadarSweepTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void matchesTheGradient_data() {
    QTest::addColumn<qreal>("turn");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("start") << 0.0 << 1.0;
    QTest::newRow("quarter turn") << 0.25 << 1.0;
    QTest::newRow("most of a turn") << 0.7 << 1.0;
    QTest::newRow("high-density screen") << 0.4 << 2.0;
  }
  void matchesTheGradient() {
    QFETCH(qreal, turn);
    QFETCH(qreal, ratio);
    const QSize size(240, 160);
    RadarSweep sweep;
    const QImage ours = sweep.frame(size, ratio, turn);
    QCOMPARE(ours.size(), size * ratio);
    QCOMPARE(ours.devicePixelRatio(), ratio);

    QImage expected(size * ratio, QImage::Format_ARGB32_Premultiplied);
    expected.setDevicePixelRatio(ratio);
    expected.fill(Qt::transparent);
    QPainter p(&expected);
    QConicalGradient g(QPointF(size.width() / 2.0, size.height() / 2.0), -360.0 * turn);
    g.setColorAt(0.0, QColor::fromRgba(0x1DF8FBF4u));
    g.setColorAt(0.5, QColor::fromRgba(0x05FCFEFBu));
    g.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), g);
    p.end();

    // Alike within two levels of alpha everywhere but along the leading edge (where the
    // gradient jumps from transparent to its brightest), which a step of the table may shift.
    int off = 0;
    for (int y = 0; y < ours.height(); ++y)
      for (int x = 0; x < ours.width(); ++x)
        if (std::abs(qAlpha(ours.pixel(x, y)) - qAlpha(expected.pixel(x, y))) > 2) ++off;
    QVERIFY2(off < ours.width() * ours.height() / 100, qPrintable(QString::number(off)));
  }

  void edgeArea_data() {
    QTest::addColumn<qreal>("from");
    QTest::addColumn<qreal>("to");
    QTest::addColumn<bool>("whole");
    QTest::newRow("one frame") << 0.10 << 0.112 << false;
    QTest::newRow("edge pointing down") << 0.24 << 0.255 << false;
    QTest::newRow("over three o'clock") << 0.995 << 0.008 << false;
    QTest::newRow("more than a quarter turn") << 0.1 << 0.5 << true;
  }
  // Moving the sweep changes the picture a lot only where its edge passed: a frame brought up to
  // date inside the edge area alone is the new picture there, and elsewhere within two levels of
  // alpha of it.
  void edgeArea() {
    QFETCH(qreal, from);
    QFETCH(qreal, to);
    QFETCH(bool, whole);
    const QSize size(200, 140);
    const QRect area = RadarSweep::edgeArea(size, from, to);
    QCOMPARE(area == QRect(QPoint(0, 0), size), whole);
    if (whole) return;
    QVERIFY(area.width() * area.height() < size.width() * size.height() / 2);

    RadarSweep fresh;
    const QImage after = fresh.frame(size, 1.0, to).copy();
    RadarSweep moving;
    const QImage before = moving.frame(size, 1.0, from).copy();
    const QImage mixed = moving.frame(size, 1.0, to, area).copy();
    for (int y = 0; y < size.height(); ++y) {
      for (int x = 0; x < size.width(); ++x) {
        const QRgb m = mixed.pixel(x, y);
        if (area.contains(x, y)) {
          QCOMPARE(m, after.pixel(x, y));
        } else {
          QCOMPARE(m, before.pixel(x, y));
          QVERIFY2(std::abs(qAlpha(m) - qAlpha(after.pixel(x, y))) <= 2,
                   qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
      }
    }
  }
};

TELVANE_TEST_MAIN(RadarSweepTest)
#include "radar_sweep_test.moc"
