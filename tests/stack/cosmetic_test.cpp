// The cosmetic correction of Bayer frames: lone hot and cold sites of every colour mended before
// the demosaic, star cores of any width the star detection measures left as they are, and a
// stack of DNG frames with hot sites on every colour free of their remains.
#include "cosmetic.h"
#include "star_field.h"
#include "support/test_main.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

namespace {

constexpr int kCosmeticW = 320, kCosmeticH = 240;

// A site the stars' light reaches (within 3 FWHM and 3 px of a star's centre).
bool nearAStar(const std::vector<starfield::SkyStar>& sky, double fwhm, double x, double y) {
  for (const auto& s : sky)
    if (std::hypot(s.x - x, s.y - y) < 3 * fwhm + 3) return true;
  return false;
}

}  // namespace

class CosmeticTest : public QObject {
  Q_OBJECT
  QTemporaryDir _dir;

 private Q_SLOTS:
  // Stars of every brightness (the brightest saturated) at a FWHM down to the narrowest the star
  // detection measures (1.3 px), hot and cold sites on each of the four sites of the pattern:
  // exactly the planted sites are mended, to the sky beneath them; no star site changes.
  void mendsLoneSitesAndSparesStars_data() {
    QTest::addColumn<double>("fwhm");
    // Shot noise: the noise grows with the light (a star's core is far noisier than the sky).
    QTest::addColumn<bool>("shotNoise");
    QTest::newRow("1.3 px") << 1.3 << false;
    QTest::newRow("1.6 px") << 1.6 << false;
    QTest::newRow("2.0 px") << 2.0 << false;
    QTest::newRow("2.8 px") << 2.8 << false;
    QTest::newRow("4.5 px") << 4.5 << false;
    QTest::newRow("1.3 px, shot noise") << 1.3 << true;
    QTest::newRow("2.8 px, shot noise") << 2.8 << true;
  }
  void mendsLoneSitesAndSparesStars() {
    QFETCH(double, fwhm);
    QFETCH(bool, shotNoise);
    const auto sky = starfield::randomStars(220, kCosmeticW, kCosmeticH, 21);
    starfield::Frame f;
    f.channels = 3;
    f.fwhm = fwhm;
    f.background = 0.1;
    f.noise = shotNoise ? 0 : 0.002;
    f.seed = 5;
    const stack::Image img = starfield::render(sky, kCosmeticW, kCosmeticH, f);
    std::vector<std::uint16_t> samples = starfield::mosaicOf(img);
    if (shotNoise) {
      // 20 ADU of read noise, one electron an ADU.
      std::mt19937 noise(6);
      std::normal_distribution<double> g(0, 1);
      for (std::uint16_t& v : samples) {
        const double level = v - starfield::kDngBlack;
        v = static_cast<std::uint16_t>(
            std::clamp(v + std::sqrt(400 + std::max(0.0, level)) * g(noise), 0.0, 65535.0));
      }
    }
    const std::vector<std::uint16_t> truth = samples;
    // Planted: away from stars and from each other, each site of the 2 x 2 pattern in turn,
    // one in four cold (reads black), the others 0.05 to 0.6 above the light.
    std::map<std::size_t, std::uint16_t> planted;
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> ux(4, kCosmeticW - 5), uy(4, kCosmeticH - 5);
    std::uniform_real_distribution<double> level(0.05, 0.6);
    int perSite[4] = {0, 0, 0, 0};
    for (int tries = 0; tries < 20000 && planted.size() < 64; ++tries) {
      const int k = static_cast<int>(planted.size());
      const int x = (ux(rng) & ~1) | (k & 1), y = (uy(rng) & ~1) | ((k >> 1) & 1);
      if (x < 4 || y < 4 || x > kCosmeticW - 5 || y > kCosmeticH - 5) continue;
      if (nearAStar(sky, fwhm, x, y)) continue;
      bool crowded = false;
      for (const auto& [at, v] : planted)
        crowded |= std::abs(static_cast<int>(at % kCosmeticW) - x) < 4 &&
                   std::abs(static_cast<int>(at / kCosmeticW) - y) < 4;
      if (crowded) continue;
      const std::size_t at = static_cast<std::size_t>(y) * kCosmeticW + x;
      samples[at] = k % 4 == 3 ? starfield::kDngBlack
                               : static_cast<std::uint16_t>(
                                     std::min(65535.0, truth[at] + level(rng) * (65535.0 - 256.0)));
      planted[at] = truth[at];
      ++perSite[(y & 1) * 2 + (x & 1)];
    }
    for (int s = 0; s < 4; ++s) QVERIFY(perSite[s] >= 12);
    image_utils::Mosaic m;
    m.width = kCosmeticW;
    m.height = kCosmeticH;
    m.data = samples.data();
    m.stride = kCosmeticW;
    const std::vector<stack::SiteFix> fixes = stack::findLoneSites(m);
    const double sigma = shotNoise ? std::sqrt(400 + f.background * (65535.0 - 256.0))
                                   : f.noise * (65535.0 - starfield::kDngBlack);
    std::map<std::size_t, std::uint16_t> mended;
    for (const auto& fix : fixes) mended[fix.row * kCosmeticW + fix.col] = fix.value;
    for (const auto& [at, value] : mended)
      QVERIFY2(planted.count(at), qPrintable(QStringLiteral("site %1, %2 changed (a star's?)")
                                                 .arg(at % kCosmeticW)
                                                 .arg(at / kCosmeticW)));
    for (const auto& [at, sky] : planted) {
      const auto it = mended.find(at);
      QVERIFY2(
          it != mended.end(),
          qPrintable(
              QStringLiteral("site %1, %2 not mended").arg(at % kCosmeticW).arg(at / kCosmeticW)));
      // The ring's median: the sky there, within its noise.
      QVERIFY(std::abs(it->second - static_cast<double>(sky)) < 5 * sigma);
    }
  }

  // A short stack of Bayer frames with hot sites on every colour in every frame (the sensor's,
  // so they move over the sky): nothing of them left in any channel. Four frames are too few
  // for the rejection to catch what the demosaic spreads of them (25 to 50 sigma without the
  // correction).
  void stacksBayerFramesWithoutHotSites() {
    const auto sky = starfield::randomStars(150, kCosmeticW, kCosmeticH, 25, -30);
    // A quarter of the sites on each site of the pattern.
    auto hot = starfield::randomSites(80, kCosmeticW, kCosmeticH, 11);
    for (std::size_t k = 0; k < hot.size(); ++k) {
      hot[k].first = (hot[k].first & ~1) | static_cast<int>(k & 1);
      hot[k].second = (hot[k].second & ~1) | static_cast<int>((k >> 1) & 1);
    }
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> shift(-12, 12), turn(-3, 3);
    std::vector<starfield::Frame> frames(4);
    std::vector<std::filesystem::path> files;
    for (std::size_t k = 0; k < frames.size(); ++k) {
      starfield::Frame& f = frames[k];
      if (k > 0) {
        f.dx = shift(rng);
        f.dy = shift(rng);
        f.angleDeg = turn(rng);
      }
      f.channels = 3;
      f.noise = 0.003;
      f.seed = static_cast<std::uint32_t>(300 + k);
      f.hotPixels = hot;
      f.hotLevel = 0.4;
      const std::string path = _dir.filePath(QStringLiteral("hot_%1.dng").arg(k)).toStdString();
      QVERIFY(starfield::writeDng(path, starfield::render(sky, kCosmeticW, kCosmeticH, f)));
      files.emplace_back(path);
    }
    stack::StackOptions o;
    o.reference = 0;
    const stack::StackResult r = stack::stackFrames(files, o);
    QCOMPARE(r.outcome, stack::Outcome::stacked);
    QCOMPARE(r.framesUsed, int(frames.size()));
    for (const auto& fr : r.frames)
      QVERIFY2(fr.correctedSites >= 60 && fr.correctedSites <= 80,
               qPrintable(QString::number(fr.correctedSites)));

    starfield::Frame truthFrame = frames[0];
    truthFrame.noise = 0;
    truthFrame.hotPixels.clear();
    const stack::Image truth = starfield::render(sky, kCosmeticW, kCosmeticH, truthFrame);
    constexpr int kMargin = 30;
    auto inside = [&](int x, int y) {
      return x >= kMargin && y >= kMargin && x < kCosmeticW - kMargin && y < kCosmeticH - kMargin;
    };
    for (int c = 0; c < 3; ++c) {
      auto residual = [&](int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * kCosmeticW + x) * 3 + c;
        return static_cast<double>(r.pixels[i]) - truth.pixels[i];
      };
      std::vector<double> background;
      for (int y = kMargin; y < kCosmeticH - kMargin; ++y)
        for (int x = kMargin; x < kCosmeticW - kMargin; ++x)
          if (!nearAStar(sky, truthFrame.fwhm, x, y)) background.push_back(residual(x, y));
      const double sigma = starfield::robustSigma(background);
      std::vector<double> sorted = background;
      std::sort(sorted.begin(), sorted.end());
      const double centre = sorted[sorted.size() / 2];
      double worst = 0;
      for (const auto& f : frames)
        for (const auto& [hx, hy] : f.hotPixels) {
          double sx, sy;
          starfield::frameToSky(f, kCosmeticW, kCosmeticH, hx, hy, sx, sy);
          const int cx = static_cast<int>(std::lround(sx)), cy = static_cast<int>(std::lround(sy));
          for (int y = cy - 1; y <= cy + 1; ++y)
            for (int x = cx - 1; x <= cx + 1; ++x)
              if (inside(x, y) && !nearAStar(sky, truthFrame.fwhm, x, y))
                worst = std::max(worst, (residual(x, y) - centre) / sigma);
        }
      QVERIFY2(worst < 5, qPrintable(QStringLiteral("channel %1: %2 sigma").arg(c).arg(worst)));
    }
  }
};

TELVANE_GUILESS_TEST_MAIN(CosmeticTest)
#include "cosmetic_test.moc"
