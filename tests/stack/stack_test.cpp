// The whole stack on rendered frames written as FITS files: trails and hot pixels rejected,
// frames of clouds weighted down or left out, blurred, trailed and unmatched frames left out with
// their reasons, the sharpest frame with the most stars taken as reference, and cancelling.
#include "star_field.h"
#include "support/test_main.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr int kStackW = 320, kStackH = 240;

}  // namespace

// Lets the enum travel through QVariant, which the test data columns need; it has to stand outside
// any namespace and before the first use.
Q_DECLARE_METATYPE(stack::Rejection)

class StackTest : public QObject {
  Q_OBJECT
  QTemporaryDir _dir;

  // Renders frame k to file k, so the indices of the result's reports match those of `frames`. The
  // prefix keeps the slots' files apart in the shared folder, and each file carries 30 seconds of
  // exposure. The first failed write returns an empty list.
  std::vector<std::filesystem::path> write(const std::vector<starfield::SkyStar>& sky,
                                           const std::vector<starfield::Frame>& frames,
                                           const QString& prefix) {
    std::vector<std::filesystem::path> files;
    for (std::size_t k = 0; k < frames.size(); ++k) {
      const std::string path =
          _dir.filePath(QStringLiteral("%1_%2.fits").arg(prefix).arg(k)).toStdString();
      if (!starfield::writeFits(path, starfield::render(sky, kStackW, kStackH, frames[k]), 30))
        return {};
      files.emplace_back(path);
    }
    return files;
  }

 private Q_SLOTS:
  void rejectsTrailsAndHotPixels_data() {
    QTest::addColumn<stack::Rejection>("rejection");
    QTest::addColumn<bool>("clean");
    QTest::newRow("winsorized") << stack::Rejection::winsorized << true;
    QTest::newRow("esd") << stack::Rejection::esd << true;
    // Without rejection both stay: the check sees them.
    QTest::newRow("none") << stack::Rejection::none << false;
  }
  void rejectsTrailsAndHotPixels() {
    QFETCH(stack::Rejection, rejection);
    QFETCH(bool, clean);
    // Stars reach 30 px beyond the edges. Shifts of up to 12 px and turns of up to 3 degrees
    // (about 8 px at the far edge) therefore never bring in an empty strip of sky.
    const auto sky = starfield::randomStars(150, kStackW, kStackH, 5, -30);
    const auto hot = starfield::randomSites(40, kStackW, kStackH, 9);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> shift(-12, 12), turn(-3, 3);
    std::vector<starfield::Frame> frames(8);
    for (std::size_t k = 0; k < frames.size(); ++k) {
      starfield::Frame& f = frames[k];
      // Frame 0 keeps the identity transform. As the reference it puts the stack on the sky's own
      // grid, where it can be compared with the truth pixel by pixel.
      if (k > 0) {
        f.dx = shift(rng);
        f.dy = shift(rng);
        f.angleDeg = turn(rng);
      }
      f.noise = 0.004;
      f.seed = static_cast<std::uint32_t>(100 + k);
      f.hotPixels = hot;  // the sensor's, so they move over the sky
    }
    // The trail is 50 times the noise but in one frame only. A plain mean of eight would still
    // keep 0.2 / 8 = 0.025 of it, several times the noise of a single frame.
    frames[3].trails.push_back({0, 40, kStackW, 200, 0.2});
    const auto files = write(sky, frames, QStringLiteral("trail"));
    QVERIFY(!files.empty());
    stack::StackOptions o;
    // Fixed, because an automatic choice could put the result on another frame's grid.
    o.reference = 0;
    o.rejection = rejection;
    const stack::StackResult r = stack::stackFrames(files, o);
    QCOMPARE(r.outcome, stack::Outcome::stacked);
    QCOMPARE(r.framesUsed, 8);

    // What a perfect stack would show: frame 0 without its noise and hot pixels.
    starfield::Frame truthFrame = frames[0];
    truthFrame.noise = 0;
    truthFrame.hotPixels.clear();
    const stack::Image truth = starfield::render(sky, kStackW, kStackH, truthFrame);
    // Residuals away from stars (registration leaves a little there) over what every frame
    // sees.
    std::vector<char> nearStar(static_cast<std::size_t>(kStackW) * kStackH, 0);
    // Masks a square of 13 x 13 px around each star, clipped to the picture; stars outside it may
    // still mask pixels near the edge.
    for (const auto& s : sky)
      for (int y = std::max(0, int(s.y) - 6); y <= std::min(kStackH - 1, int(s.y) + 6); ++y)
        for (int x = std::max(0, int(s.x) - 6); x <= std::min(kStackW - 1, int(s.x) + 6); ++x)
          nearStar[static_cast<std::size_t>(y) * kStackW + x] = 1;
    auto residual = [&](int x, int y) {
      const std::size_t i = static_cast<std::size_t>(y) * kStackW + x;
      return static_cast<double>(r.pixels[i]) - truth.pixels[i];
    };
    // The largest shift and turn together move a point by less than this along either axis, so
    // each frame covers the whole tested area.
    constexpr int kMargin = 30;
    std::vector<double> background;
    double trailSum = 0;
    int trailCount = 0;
    for (int y = kMargin; y < kStackH - kMargin; ++y)
      for (int x = kMargin; x < kStackW - kMargin; ++x) {
        if (nearStar[static_cast<std::size_t>(y) * kStackW + x]) continue;
        background.push_back(residual(x, y));
        double fx, fy;
        // The trail is defined in frame 3's coordinates, so the result's pixel is first mapped
        // there.
        starfield::skyToFrame(frames[3], kStackW, kStackH, x, y, fx, fy);
        const auto& t = frames[3].trails[0];
        // Distance from the trail's line: the cross product over the length. The line runs from
        // (0, 40) to (320, 200), so the point (0, 44) gives 4 * 320 / 357.8, about 3.6 px.
        const double d = std::abs((fx - t.x0) * (t.y1 - t.y0) - (fy - t.y0) * (t.x1 - t.x0)) /
                         std::hypot(t.x1 - t.x0, t.y1 - t.y0);
        // Within 1 px of the centre line the rendered trail still has over 60 % of its level.
        if (d < 1) {
          trailSum += residual(x, y);
          ++trailCount;
        }
      }
    // The background includes the trail and hot pixels, but the median-based sigma is hardly moved
    // by so few pixels.
    const double sigma = starfield::robustSigma(background);
    // Deeper than one frame: eight frames average the noise down.
    QVERIFY2(sigma < 0.5 * frames[0].noise, qPrintable(QString::number(sigma)));
    // The mean along the trail in units of one pixel's noise, so even a faint remnant stands out.
    const double trail = trailSum / trailCount / sigma;
    double worstHot = 0;
    // The sensor sites are the same in all frames, but each frame's transform puts them elsewhere
    // on the sky. Each one is looked up at the nearest pixel of the result.
    for (const auto& f : frames)
      for (const auto& [hx, hy] : f.hotPixels) {
        double sx, sy;
        starfield::frameToSky(f, kStackW, kStackH, hx, hy, sx, sy);
        const int x = static_cast<int>(std::lround(sx)), y = static_cast<int>(std::lround(sy));
        if (x < kMargin || y < kMargin || x >= kStackW - kMargin || y >= kStackH - kMargin)
          continue;
        if (nearStar[static_cast<std::size_t>(y) * kStackW + x]) continue;
        // Where three of the eight frames have a hot pixel, they are no outliers.
        int sharing = 0;
        // The count includes the site itself, so 1 means it stands alone and 2 means one other is
        // near.
        for (const auto& g : frames)
          for (const auto& [gx, gy] : g.hotPixels) {
            double ax, ay;
            starfield::frameToSky(g, kStackW, kStackH, gx, gy, ax, ay);
            if (std::hypot(ax - x, ay - y) < 2) ++sharing;
          }
        if (sharing > 2) continue;
        worstHot = std::max(worstHot, residual(x, y) / sigma);
      }
    if (clean) {
      QVERIFY2(std::abs(trail) < 1, qPrintable(QStringLiteral("trail %1 sigma").arg(trail)));
      QVERIFY2(worstHot < 5, qPrintable(QStringLiteral("hot pixel %1 sigma").arg(worstHot)));
      // A clean result alone could have other causes; this shows that samples were in fact
      // rejected.
      QVERIFY(r.rejectedFraction > 0);
    } else {
      QVERIFY(trail > 3);
      QVERIFY(worstHot > 5);
    }
  }

  // One stack with frames of every kind: each frame's fate and reason.
  void weighsAndLeavesOutFrames() {
    const auto sky = starfield::randomStars(150, kStackW, kStackH, 15, -30);
    std::vector<starfield::Frame> frames(10);
    // Small shifts and turns of up to 4.5 degrees, which registration must cope with, so that the
    // settings below decide each frame's fate.
    for (std::size_t k = 0; k < frames.size(); ++k) {
      frames[k].seed = static_cast<std::uint32_t>(200 + k);
      frames[k].dx = static_cast<double>(k % 3) * 4 - 4;
      frames[k].dy = static_cast<double>(k % 4) * 3 - 4;
      frames[k].angleDeg = static_cast<double>(k) * 0.5;
    }
    frames[2].fwhm = 2.6;  // the sharpest: the reference
    frames[4].transparency = 0.55;
    frames[4].background = 0.08;
    frames[5].transparency = 0.2;
    frames[6].fwhm = 7.5;
    frames[7].elongation = 4;
    auto files = write(sky, frames, QStringLiteral("kinds"));
    // An unrelated field, and a frame of noise only.
    const auto other = starfield::randomStars(150, kStackW, kStackH, 99, -30);
    std::string path = _dir.filePath(QStringLiteral("other.fits")).toStdString();
    // Rendered with the settings of frame 0, so only the star pattern is different. This file
    // becomes index 10 and the empty one index 11.
    QVERIFY(starfield::writeFits(path, starfield::render(other, kStackW, kStackH, frames[0])));
    files.emplace_back(path);
    path = _dir.filePath(QStringLiteral("empty.fits")).toStdString();
    QVERIFY(starfield::writeFits(path, starfield::render({}, kStackW, kStackH, frames[0])));
    files.emplace_back(path);

    const stack::StackResult r = stack::stackFrames(files, {});
    QCOMPARE(r.outcome, stack::Outcome::stacked);
    // The fallback 99 turns a missing reference into a failed comparison.
    QCOMPARE(r.referenceIndex.value_or(99), std::size_t{2});
    QVERIFY(r.frames[2].reference);
    QCOMPARE(r.frames[2].weight, 1.0);
    using I = stack::FrameIssue;
    // The words are a part of the expected reason. An empty string is found in any reason, so for
    // the frames that are used only the issue is checked.
    const struct {
      int frame;
      I issue;
      const char* words;
    } expected[] = {
        {0, I::none, ""},
        {4, I::none, ""},
        {5, I::clouds, "of the reference frame's brightness (clouds or haze)"},
        {6, I::blurred, "times as wide as in the other frames"},
        {7, I::trailed, "drawn out into trails"},
        {8, I::none, ""},
        {10, I::noMatch, "its stars match no part of the reference frame's star pattern"},
        {11, I::tooFewStars, "stars were found in it (registration needs 8)"},
    };
    for (const auto& e : expected) {
      const stack::FrameReport& f = r.frames[static_cast<std::size_t>(e.frame)];
      QVERIFY2(
          f.issue == e.issue,
          qPrintable(
              QStringLiteral("frame %1: %2").arg(e.frame).arg(QString::fromStdString(f.reason))));
      QVERIFY2(f.reason.find(e.words) != std::string::npos, f.reason.c_str());
      if (e.issue != I::none) QCOMPARE(f.weight, 0.0);
    }
    // Twelve files less the five left out: frames 0 to 4, 8 and 9 remain.
    QCOMPARE(r.framesUsed, 7);
    // The thin clouds: used, at a fraction of a clear frame's weight, scaled back up.
    QVERIFY(r.frames[4].transparency > 0.45 && r.frames[4].transparency < 0.65);
    // Compared with frame 0 and not with the reference, which is sharper: frames 0 and 4 have the
    // same star width and noise and differ in transparency and background.
    QVERIFY2(r.frames[4].weight > 0.1 && r.frames[4].weight < 0.5 * r.frames[0].weight,
             qPrintable(QString::number(r.frames[4].weight)));
    // The frames written with an exposure (not the two extra ones).
    QCOMPARE(r.totalExposureSeconds, 7 * 30.0);
  }

  // A file cut after it was read (a copy still being written) is left out; the rest stack.
  void leavesOutAFrameThatChanges() {
    const auto sky = starfield::randomStars(100, kStackW, kStackH, 27, -30);
    std::vector<starfield::Frame> frames(4);
    for (std::size_t k = 0; k < frames.size(); ++k) frames[k].dx = static_cast<double>(k);
    const auto files = write(sky, frames, QStringLiteral("changing"));
    bool cut = false;
    // The first registering report comes after the files were read once, so the cut falls between
    // that and the later use of the pixels. The flag keeps further reports from halving the file
    // again.
    const stack::StackResult r = stack::stackFrames(files, {}, [&](const stack::Progress& p) {
      if (p.stage != stack::Stage::registering || cut) return;
      cut = true;
      std::filesystem::resize_file(files[3], std::filesystem::file_size(files[3]) / 2);
    });
    QCOMPARE(r.outcome, stack::Outcome::stacked);
    QCOMPARE(r.framesUsed, 3);
    QCOMPARE(r.frames[3].issue, stack::FrameIssue::unreadable);
    QCOMPARE(QString::fromStdString(r.frames[3].reason),
             u"it changed while the stack was made (the file is cut short or damaged)"_qs);
    QCOMPARE(r.frames[3].weight, 0.0);
  }

  void cancels() {
    const auto sky = starfield::randomStars(100, kStackW, kStackH, 25, -30);
    std::vector<starfield::Frame> frames(4);
    for (std::size_t k = 0; k < frames.size(); ++k) frames[k].dx = static_cast<double>(k);
    const auto files = write(sky, frames, QStringLiteral("cancel"));
    std::atomic<bool> cancel{false};
    stack::StackOptions o;
    // The engine gets only a pointer, so the flag must outlive the call.
    o.cancel = &cancel;
    std::vector<stack::Stage> stages;
    // Cancelling from inside the callback fixes the moment: the stack is stopped during
    // registration on every run.
    const stack::StackResult r = stack::stackFrames(files, o, [&](const stack::Progress& p) {
      stages.push_back(p.stage);
      // In a lambda QVERIFY returns from the lambda only; a failure is recorded while the stack
      // goes on.
      QVERIFY(p.done >= 1 && p.done <= p.total);
      if (p.stage == stack::Stage::registering) cancel = true;
    });
    QCOMPARE(r.outcome, stack::Outcome::cancelled);
    QVERIFY(r.pixels.empty());
    // One reading report for each file shows the stage was completed, and the absence of
    // resampling shows that the cancel took effect before the next one.
    QCOMPARE(std::count(stages.begin(), stages.end(), stack::Stage::reading), 4);
    QVERIFY(std::find(stages.begin(), stages.end(), stack::Stage::resampling) == stages.end());
  }
};

// The class has Q_OBJECT in a .cpp file, so the moc output must be included here, after its
// definition.
TELVANE_GUILESS_TEST_MAIN(StackTest)
#include "stack_test.moc"
