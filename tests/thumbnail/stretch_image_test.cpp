// The auto-stretch of pictures: a dark night picture's background and nebula, a few levels apart,
// come apart; a day picture is left as it is.
#include "thumbnail/stretch_image.h"
#include "support/test_main.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

namespace {
constexpr QPoint kNebula(80, 60);
constexpr int kNebulaRadius = 25;

bool inNebula(int x, int y) {
  return std::hypot(x - kNebula.x(), y - kNebula.y()) < kNebulaRadius;
}

// A telescope's picture as it comes out of the camera: sky at about 6 of 255 with a level or two
// of noise, a faint nebula about 6 levels above it, and a few saturated stars.
QImage darkNightPicture() {
  QImage image(160, 120, QImage::Format_RGB32);
  QRandomGenerator noise(7);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const int level = (inNebula(x, y) ? 12 : 6) + int(noise.bounded(5)) - 2;
      image.setPixel(x, y, qRgb(level, level + 1, level));
    }
  for (const QPoint star : {QPoint(10, 10), QPoint(140, 20), QPoint(30, 100), QPoint(150, 110)})
    image.setPixel(star, qRgb(255, 255, 255));
  return image;
}

// The mean green level of the pixels in (or outside) the nebula.
double meanLevel(const QImage& image, bool nebula) {
  double sum = 0;
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      // A margin between the two regions, so the edge counts for neither.
      const double d = std::hypot(x - kNebula.x(), y - kNebula.y());
      if (nebula ? d > kNebulaRadius - 4 : d < kNebulaRadius + 4) continue;
      sum += qGreen(image.pixel(x, y));
      ++n;
    }
  return sum / n;
}
}  // namespace

class StretchImageTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void nightPictureComesApart() {
    const QImage dark = darkNightPicture();
    QVERIFY(meanLevel(dark, true) - meanLevel(dark, false) < 8);
    const QImage stretched = thumbnail::autoStretched(dark);
    const double background = meanLevel(stretched, false);
    const double nebula = meanLevel(stretched, true);
    // The background near a quarter of the range, the nebula plainly above it, stars still white.
    QVERIFY2(background > 50 && background < 80, qPrintable(QString::number(background)));
    QVERIFY2(nebula - background > 40,
             qPrintable(QStringLiteral("%1 vs %2").arg(nebula).arg(background)));
    QCOMPARE(stretched.pixel(10, 10), qRgb(255, 255, 255));
    QCOMPARE(stretched.size(), dark.size());
  }

  void dayPictureUnchanged() {
    QImage day(64, 48, QImage::Format_RGB32);
    QPainter p(&day);
    p.fillRect(day.rect(), QColor(120, 160, 210));
    p.fillRect(QRect(0, 30, 64, 18), QColor(60, 110, 40));
    p.end();
    const auto params = thumbnail::stretchParamsOf(day);
    QVERIFY(params.isIdentity());
    QCOMPARE(thumbnail::autoStretched(day), day);
  }

  void largePictureSampled() {
    // A large picture is sampled, not read whole, for its statistics: the result is the same.
    QImage big(4000, 3000, QImage::Format_RGB32);
    big.fill(qRgb(5, 5, 5));
    for (int y = 0; y < big.height(); y += 2)
      for (int x = (y / 2) % 2; x < big.width(); x += 2) big.setPixel(x, y, qRgb(7, 7, 7));
    const auto params = thumbnail::stretchParamsOf(big);
    QVERIFY(!params.isIdentity());
    QVERIFY(std::abs(auto_stretch::apply(params, 5 / 255.0) - 0.25) < 0.05);
  }
};

TELVANE_TEST_MAIN(StretchImageTest)
#include "stretch_image_test.moc"
