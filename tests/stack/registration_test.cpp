// Stars and registration on rendered star fields: centroids and FWHM against the stars' known
// places and PSF, and the transform recovered for shifts, turns of any angle and a mirrored frame.
#include "registration.h"
#include "star_field.h"
#include "stars.h"
#include "support/test_main.h"

#include <QTest>

#include <cmath>

namespace {

constexpr int kW = 400, kH = 300;

std::vector<float> luminance(const stack::Image& img) {
  std::vector<float> lum(static_cast<std::size_t>(img.width) * img.height);
  for (std::size_t i = 0; i < lum.size(); ++i) {
    float s = 0;
    for (int c = 0; c < img.channels; ++c) s += img.pixels[i * img.channels + c];
    lum[i] = s / img.channels;
  }
  return lum;
}

stack::StarField starsOf(const std::vector<starfield::SkyStar>& sky, const starfield::Frame& f) {
  const stack::Image img = starfield::render(sky, kW, kH, f);
  const std::vector<float> lum = luminance(img);
  return stack::detectStars(lum.data(), kW, kH);
}

}  // namespace

class RegistrationTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void measuresStars_data() {
    QTest::addColumn<double>("fwhm");
    QTest::newRow("sharp") << 2.2;
    QTest::newRow("average") << 3.5;
    QTest::newRow("soft") << 6.0;
  }
  // Every star found where it is to well under a tenth of a pixel, its FWHM and roundness
  // measured; hot pixels are not taken for stars.
  void measuresStars() {
    QFETCH(double, fwhm);
    auto sky = starfield::randomStars(60, kW, kH, 7, 15);
    // The same peaks whatever the FWHM.
    for (auto& t : sky) t.flux *= (fwhm / 2.2) * (fwhm / 2.2);
    starfield::Frame f;
    f.fwhm = fwhm;
    f.hotPixels = starfield::randomSites(40, kW, kH, 3);
    const stack::StarField field = starsOf(sky, f);
    // Stars with no other within three FWHM (a close pair blends into one).
    auto isolated = [&](const starfield::SkyStar& t) {
      for (const auto& o : sky)
        if (&o != &t && std::hypot(o.x - t.x, o.y - t.y) < 3 * fwhm) return false;
      return true;
    };
    // Every isolated star that stands 10 sigma above the noise at its peak is found.
    const double sigma = fwhm / 2.3548;
    for (const auto& t : sky) {
      if (!isolated(t) || t.flux / (2 * M_PI * sigma * sigma) < 10 * f.noise) continue;
      bool found = false;
      for (const stack::Star& s : field.stars)
        found = found || std::hypot(s.x - t.x, s.y - t.y) < 0.5;
      QVERIFY2(found, qPrintable(QStringLiteral("missed the star at %1, %2").arg(t.x).arg(t.y)));
    }
    double sum2 = 0;
    int measured = 0;
    for (const stack::Star& s : field.stars) {
      for (const auto& [hx, hy] : f.hotPixels)
        QVERIFY2(std::hypot(s.x - hx, s.y - hy) > 1.5, "a hot pixel taken for a star");
      const starfield::SkyStar* nearest = nullptr;
      double best = 1e9;
      for (const auto& t : sky)
        if (std::hypot(s.x - t.x, s.y - t.y) < best) {
          best = std::hypot(s.x - t.x, s.y - t.y);
          nearest = &t;
        }
      QVERIFY2(best < 2 * fwhm, "a star where there is none");
      // Centroids of stars well above the noise (30 sigma at the peak) to a tenth of a pixel.
      if (!isolated(*nearest) || nearest->flux / (2 * M_PI * sigma * sigma) < 30 * f.noise)
        continue;
      QVERIFY2(best < 0.1, qPrintable(QStringLiteral("a centroid %1 px off").arg(best)));
      sum2 += best * best;
      ++measured;
    }
    QVERIFY(measured >= 10);
    QVERIFY2(std::sqrt(sum2 / measured) < 0.05,
             qPrintable(QString::number(std::sqrt(sum2 / measured))));
    QVERIFY2(std::abs(field.fwhm - fwhm) < 0.1 * fwhm, qPrintable(QString::number(field.fwhm)));
    QVERIFY(field.roundness > 0.85);
    QVERIFY(std::abs(field.background - f.background) < 0.001);
    QVERIFY(std::abs(field.noise - f.noise) < 0.2 * f.noise);
  }

  void recoversTransform_data() {
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dy");
    QTest::addColumn<bool>("mirrored");
    QTest::newRow("shift") << 0.0 << 17.3 << -9.6 << false;
    QTest::newRow("a tenth of the frame") << 0.0 << 40.0 << 30.0 << false;
    QTest::newRow("turn 2") << 2.0 << -3.4 << 1.7 << false;
    QTest::newRow("turn 30") << 30.0 << 5.0 << 3.0 << false;
    QTest::newRow("turn 90") << 90.0 << 0.0 << 0.0 << false;
    QTest::newRow("turn -135, shifted") << -135.0 << 25.0 << -20.0 << false;
    QTest::newRow("turn 180") << 180.0 << -12.5 << 8.25 << false;
    QTest::newRow("mirrored") << 20.0 << 6.0 << -4.0 << true;
  }
  // The frame -> reference map found from the stars alone lands every frame point within a
  // tenth of a pixel of where the rendering put it; a mirrored frame is registered as such.
  void recoversTransform() {
    QFETCH(double, angle);
    QFETCH(double, dx);
    QFETCH(double, dy);
    QFETCH(bool, mirrored);
    // A sky larger than the frames, so that turned frames still see stars in their corners.
    const auto sky = starfield::randomStars(500, kW, kH, 11, -150);
    starfield::Frame ref;
    ref.seed = 1;
    starfield::Frame frame;
    frame.angleDeg = angle;
    frame.dx = dx;
    frame.dy = dy;
    frame.mirrored = mirrored;
    frame.seed = 2;
    const stack::StarField a = starsOf(sky, ref), b = starsOf(sky, frame);
    const stack::Registration r = stack::registerStars(b.stars, a.stars);
    QVERIFY(r.ok);
    QCOMPARE(r.transform.mirrored, mirrored);
    QVERIFY(r.matched >= 20);
    double worst = 0;
    for (int y = 20; y < kH - 20; y += 20)
      for (int x = 20; x < kW - 20; x += 20) {
        double sx, sy;
        starfield::frameToSky(frame, kW, kH, x, y, sx, sy);
        if (sx < 0 || sy < 0 || sx > kW - 1 || sy > kH - 1) continue;  // outside the reference
        const stack::Transform& t = r.transform;
        const double mx = t.a * x + t.b * y + t.c, my = t.d * x + t.e * y + t.f;
        worst = std::max(worst, std::hypot(mx - sx, my - sy));
      }
    QVERIFY2(worst < 0.1, qPrintable(QStringLiteral("worst error %1 px").arg(worst)));
    QVERIFY(std::abs(r.transform.scale - 1) < 1e-3);
  }

  // Stars of another part of the sky match nothing.
  void refusesAnotherField() {
    starfield::Frame f;
    const stack::StarField a = starsOf(starfield::randomStars(150, kW, kH, 21), f);
    const stack::StarField b = starsOf(starfield::randomStars(150, kW, kH, 22), f);
    QVERIFY(!stack::registerStars(b.stars, a.stars).ok);
  }
};

TELVANE_GUILESS_TEST_MAIN(RegistrationTest)
#include "registration_test.moc"
