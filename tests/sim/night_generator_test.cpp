// Synthetic nights: what the generator says of a night (the truth, the transforms, the hot
// pixels, the noise) is what its frames hold, since the stacking benchmark scores against it.
#include "sim/night_generator.h"
#include "sim/media_generator.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

night::NightPlan quietPlan() {
  night::NightPlan plan;
  plan.width = 240;
  plan.height = 180;
  plan.frames = 3;
  plan.rotationSpan = 180;  // frames at 0°, 90° and 180°
  plan.starsPerMegapixel = 3000;
  plan.noise = false;
  plan.hotPixels = false;
  plan.trails = false;
  return plan;
}

// Bilinear sample of a plane at (x, y) (pixel centres at +0.5).
double sample(const std::vector<float>& plane, int w, int h, double x, double y) {
  x -= 0.5, y -= 0.5;
  const int ix = std::clamp(static_cast<int>(std::floor(x)), 0, w - 2);
  const int iy = std::clamp(static_cast<int>(std::floor(y)), 0, h - 2);
  const double fx = x - ix, fy = y - iy;
  const auto at = [&](int i, int j) { return plane[static_cast<std::size_t>(j) * w + i]; };
  return (1 - fy) * ((1 - fx) * at(ix, iy) + fx * at(ix + 1, iy)) +
         fy * ((1 - fx) * at(ix, iy + 1) + fx * at(ix + 1, iy + 1));
}

// RMS of (frame k − glow − truth carried into the frame by `t`), over the truth's RMS, on the
// green plane where the frame sees the reference.
double misfit(const night::NightGenerator& gen, int k, const night::Transform& t) {
  const int w = gen.plan().width, h = gen.plan().height;
  const std::size_t n = static_cast<std::size_t>(w) * h;
  const std::vector<float> truth = gen.truth();
  const std::vector<float> frame = gen.noiselessFrame(k);
  const std::vector<float> green(truth.begin() + static_cast<std::ptrdiff_t>(n),
                                 truth.begin() + static_cast<std::ptrdiff_t>(2 * n));
  double error = 0, signal = 0, sum = 0, count = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double rx = 0, ry = 0;
      night::NightGenerator::toReference(t, w, h, x + 0.5, y + 0.5, &rx, &ry);
      if (rx < 4 || ry < 4 || rx > w - 4 || ry > h - 4) continue;
      const double expected = sample(green, w, h, rx, ry);
      const double got =
          frame[n + static_cast<std::size_t>(y) * w + x] - gen.sensor().background[1];
      error += (got - expected) * (got - expected);
      signal += expected * expected;
      sum += expected;
      count += 1;
    }
  }
  return std::sqrt(error / (signal - sum * sum / count));
}

}  // namespace

class NightGeneratorTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // A frame without noise is the truth moved and turned by the frame's transform (up to the
  // error of resampling star cores); the wrong transform (the turn the other way) is far off.
  void framesAreTheTruthTransformed_data() {
    QTest::addColumn<int>("frame");
    QTest::newRow("reference") << 0;
    QTest::newRow("shifted, turned 90°") << 1;
    QTest::newRow("shifted, turned 180°") << 2;
  }
  void framesAreTheTruthTransformed() {
    QFETCH(int, frame);
    const night::NightGenerator gen(quietPlan());
    const night::Transform t = gen.frames()[static_cast<std::size_t>(frame)].toFrame;
    QCOMPARE(t.angleDeg, 90.0 * frame);
    if (frame > 0) QVERIFY(std::abs(t.dx) + std::abs(t.dy) > 1);
    QVERIFY2(misfit(gen, frame, t) < 0.15, qPrintable(QString::number(misfit(gen, frame, t))));
    if (frame == 1) {
      night::Transform wrong = t;
      wrong.angleDeg = -t.angleDeg;
      QVERIFY(misfit(gen, frame, wrong) > 0.8);
    }
  }

  // The mosaic is RGGB: each site holds its colour's plane of the frame, plus the black level;
  // hot pixels read their level above that at the same sensor site in every frame, nowhere else.
  void mosaicSitesAndHotPixels() {
    night::NightPlan plan = quietPlan();
    plan.hotPixels = true;
    const night::NightGenerator gen(plan);
    const int w = plan.width, h = plan.height;
    const std::size_t n = static_cast<std::size_t>(w) * h;
    QVERIFY(!gen.hotPixels().empty());
    std::vector<int> hot(n, -1);
    for (std::size_t i = 0; i < gen.hotPixels().size(); ++i)
      hot[static_cast<std::size_t>(gen.hotPixels()[i].y()) * w + gen.hotPixels()[i].x()] =
          static_cast<int>(i);
    for (int k : {0, 2}) {
      const std::vector<std::uint16_t> mosaic = gen.mosaic(k);
      const std::vector<float> light = gen.noiselessFrame(k);
      int mismatches = 0;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const std::size_t at = static_cast<std::size_t>(y) * w + x;
          const int channel = (y % 2) + (x % 2);  // R G / G B
          double expected = light[channel * n + at] + gen.sensor().black;
          if (hot[at] >= 0) expected += gen.hotPixelLevels()[static_cast<std::size_t>(hot[at])];
          expected = std::min<double>(expected, gen.sensor().white);
          if (std::abs(mosaic[at] - expected) > 0.51) ++mismatches;
        }
      }
      QCOMPARE(mismatches, 0);
    }
  }

  // Shot and read noise as the sensor model says: on the glow of a green site, variance =
  // glow / (electrons per ADU) + read noise².
  void noiseIsWhatTheSensorSays() {
    night::NightPlan plan = quietPlan();
    plan.noise = true;
    plan.starsPerMegapixel = 0;
    const night::NightGenerator gen(plan);
    const std::vector<std::uint16_t> mosaic = gen.mosaic(1);
    const std::vector<float> light = gen.noiselessFrame(1);
    const std::size_t n = static_cast<std::size_t>(plan.width) * plan.height;
    double sum = 0, sum2 = 0, expected = 0, count = 0;
    for (int y = 0; y < plan.height; y += 2) {
      for (int x = 1; x < plan.width; x += 2) {
        const std::size_t at = static_cast<std::size_t>(y) * plan.width + x;
        const double e = mosaic[at] - gen.sensor().black - light[n + at];
        sum += e, sum2 += e * e, count += 1;
        expected += light[n + at] / gen.sensor().electronsPerAdu +
                    gen.sensor().readNoise * gen.sensor().readNoise;
      }
    }
    const double variance = sum2 / count - (sum / count) * (sum / count);
    QVERIFY(std::abs(sum / count) < 1.0);
    QVERIFY2(std::abs(variance / (expected / count) - 1) < 0.05,
             qPrintable(QStringLiteral("%1 vs %2").arg(variance).arg(expected / count)));
  }

  // A night as the benchmark and the simulator write it: the frames, the truth, and a
  // description that matches the generator; the special frames are there.
  void writesTheNight() {
    night::NightPlan plan = quietPlan();
    plan.frames = 8;
    plan.trails = plan.hotPixels = true;
    const night::NightGenerator gen(plan);
    QTemporaryDir dir;
    gen.writeNight(dir.path());
    QFile truth(dir.filePath(QStringLiteral("truth.f32")));
    QCOMPARE(truth.size(), qint64(plan.width) * plan.height * 3 * 4);
    QFile description(dir.filePath(QStringLiteral("night.json")));
    QVERIFY(description.open(QIODevice::ReadOnly));
    const QJsonObject j = QJsonDocument::fromJson(description.readAll()).object();
    const QJsonArray frames = j[QStringLiteral("frames")].toArray();
    QCOMPARE(frames.size(), plan.frames);
    QStringList kinds;
    int trails = 0;
    for (int k = 0; k < frames.size(); ++k) {
      const QJsonObject f = frames[k].toObject();
      QVERIFY(QFile::exists(dir.filePath(f[QStringLiteral("file")].toString())));
      QCOMPARE(f[QStringLiteral("angle_deg")].toDouble(),
               gen.frames()[static_cast<std::size_t>(k)].toFrame.angleDeg);
      kinds << f[QStringLiteral("kind")].toString();
      trails += f.contains(QStringLiteral("trail"));
    }
    QCOMPARE(kinds.count(QStringLiteral("cloudy")), 1);
    QCOMPARE(kinds.count(QStringLiteral("blurred")), 1);
    QCOMPARE(trails, 2);
    QCOMPARE(j[QStringLiteral("hot_pixels")].toArray().size(),
             static_cast<qsizetype>(gen.hotPixels().size()));
  }

  // The simulator's night album: one target's sub-frames, each a picture with its DNG.
  void simulatorNightAlbum() {
    QTemporaryDir root;
    MediaGenerator::generate(root.path(), MediaSetPlan{.albums = 1,
                                                       .picturesPerAlbum = 2,
                                                       .pictureWidth = 160,
                                                       .pictureHeight = 120,
                                                       .videoFolders = 0,
                                                       .nightFrames = 4});
    const QDir album(root.filePath(QStringLiteral("Pictures/Night 1")));
    QCOMPARE(album.entryList({QStringLiteral("*.jpeg")}, QDir::Files).size(), 4);
    const QStringList raws = album.entryList({QStringLiteral("*.raw")}, QDir::Files);
    QCOMPARE(raws, (QStringList{QStringLiteral("IMG_0003.raw"), QStringLiteral("IMG_0004.raw"),
                                QStringLiteral("IMG_0005.raw"), QStringLiteral("IMG_0006.raw")}));
    QFile dng(album.filePath(raws.constFirst()));
    QVERIFY(dng.open(QIODevice::ReadOnly));
    QVERIFY(dng.size() > 160 * 120 * 2);
    QCOMPARE(dng.read(4), QByteArray("II*\0", 4));
  }
};

TELVANE_GUILESS_TEST_MAIN(NightGeneratorTest)
#include "night_generator_test.moc"
