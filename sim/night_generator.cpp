/*
 * Simulates a night of raw sub-frames of one sky, along with the exact answers a stacking program
 * can be measured against. The constructor fixes the scene from the plan's seed: frame transforms,
 * trails, stars, a coarse nebula grid and hot pixels. render() then paints that scene through a
 * frame's transform; mosaic() adds hot pixels, noise and the black level, and writeFrame() stores
 * the result as a DNG. truth() and noiselessFrame() return clean planes from the same renderer.
 * Rendering only reads the scene, which lets the threads of writeNight() share one object.
 */
#include "sim/night_generator.h"

#include "dng_writer.h"

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <numbers>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

namespace night {
namespace {

constexpr double kCoreShare = 0.88;  // of a star's light in the PSF's core; the rest in a halo
constexpr double kHaloWidth = 2.6;   // halo sigma over core sigma: a Moffat-like wing
// A Gaussian's full width at half maximum is 2.3548 sigma, so a width of 3 pixels means a sigma of
// about 1.27.
constexpr double kFwhmToSigma = 1.0 / 2.354820045;

// The share of a 1-D Gaussian (centre mu, width sigma) that falls in [i, i + 1).
void pixelShares(double mu, double sigma, int from, int count, double* out) {
  // Integrates over the pixel instead of sampling its centre, so a star narrower than a pixel
  // keeps its total light wherever it falls.
  const double k = 1.0 / (sigma * std::numbers::sqrt2);
  double previous = std::erf((from - mu) * k);
  for (int i = 0; i < count; ++i) {
    const double next = std::erf((from + i + 1 - mu) * k);
    out[i] = 0.5 * (next - previous);
    // Neighbouring pixels share an edge, so its erf value is carried over and each further pixel
    // costs one call.
    previous = next;
  }
}

// The result indexes the R, G, B arrays: 0 for red, 1 for both greens, 2 for blue. Site (1, 1)
// gives 2.
int siteChannel(int x, int y) {
  return (y & 1) + (x & 1);
}  // R G / G B

void writeBytes(const QString& path, const char* data, qint64 size) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(data, size) != size)
    throw std::runtime_error("cannot write " + path.toStdString());
}

const char* kindName(FrameKind kind) {
  // There is no default label, so compilers that check enum switches can point out a kind added
  // later.
  switch (kind) {
    case FrameKind::cloudy:
      return "cloudy";
    case FrameKind::blurred:
      return "blurred";
    case FrameKind::normal:
      break;
  }
  return "normal";
}

}  // namespace

// Turns the point about the picture's centre and then shifts it. With 90 degrees, no shift and a
// 100 × 100 picture, (60, 50) moves to (50, 40): from right of the centre to above it.
void NightGenerator::toFrame(const Transform& t, int width, int height, double x, double y,
                             double* fx, double* fy) {
  const double a = t.angleDeg * std::numbers::pi / 180;
  const double c = std::cos(a), s = std::sin(a);
  const double cx = width / 2.0, cy = height / 2.0;
  const double u = x - cx, v = y - cy;
  // y points down, so a turn that looks counter-clockwise on the screen has −sin on x's row.
  *fx = c * u + s * v + cx + t.dx;
  *fy = -s * u + c * v + cy + t.dy;
}

// The exact inverse of toFrame: it removes the shift first and then turns back. render() places
// stars with one and looks up the nebula with the other, so a change to either must be mirrored or
// the two drift apart.
void NightGenerator::toReference(const Transform& t, int width, int height, double fx, double fy,
                                 double* x, double* y) {
  const double a = t.angleDeg * std::numbers::pi / 180;
  const double c = std::cos(a), s = std::sin(a);
  const double cx = width / 2.0, cy = height / 2.0;
  const double u = fx - cx - t.dx, v = fy - cy - t.dy;
  *x = c * u - s * v + cx;
  *y = s * u + c * v + cy;
}

// One generator feeds frames, trails, stars, nebula and hot pixels in that order. An extra draw in
// an early step changes everything after it for the same seed, and so does switching an option
// that draws.
NightGenerator::NightGenerator(const NightPlan& plan) : _plan(plan) {
  // Even sides keep the Bayer pattern in whole 2 × 2 cells.
  if (plan.width < 16 || plan.height < 16 || plan.width % 2 || plan.height % 2 || plan.frames < 1)
    throw std::invalid_argument("a night needs at least one frame of an even size from 16 × 16");
  const int w = plan.width, h = plan.height, n = plan.frames;
  std::mt19937 random(plan.seed * 2654435761u + 12345u);
  std::uniform_real_distribution<double> unit(0.0, 1.0);

  // Frames: the first is the reference; the others drift, are dithered and turn with the field.
  _frames.resize(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    FrameTruth& f = _frames[static_cast<std::size_t>(k)];
    f.name = QStringLiteral("night_%1.dng").arg(k, 3, 10, QLatin1Char('0'));
    f.fwhm = plan.fwhm;
    if (k > 0) {
      // The turn grows evenly and reaches rotationSpan in the last frame: five frames over 2
      // degrees stand at 0, 0.5, 1, 1.5 and 2.
      f.toFrame.angleDeg = n > 1 ? plan.rotationSpan * k / (n - 1) : 0;
      // maxShift is a fraction of the side: 0.02 of a width of 1000 allows up to 20 pixels either
      // way.
      f.toFrame.dx = (2 * unit(random) - 1) * plan.maxShift * w;
      f.toFrame.dy = (2 * unit(random) - 1) * plan.maxShift * h;
    }
  }
  // -1 stands for no such frame and matches no index in the comparison below.
  int cloudy = -1, blurred = -1;
  // A shorter night gets neither special frame.
  if (n >= 4) {
    if (plan.cloudyFrame) {
      cloudy = n - 2;
      _frames[static_cast<std::size_t>(cloudy)].kind = FrameKind::cloudy;
      _frames[static_cast<std::size_t>(cloudy)].transparency = 0.45;
    }
    if (plan.blurredFrame) {
      // The middle frame is blurred unless it is already the cloudy one. With 4 frames both would
      // be number 2, so the blur moves to 1.
      blurred = n / 2 == cloudy ? n / 2 - 1 : n / 2;
      _frames[static_cast<std::size_t>(blurred)].kind = FrameKind::blurred;
      _frames[static_cast<std::size_t>(blurred)].fwhm = plan.fwhm * 2.5;
    }
  }
  if (plan.trails && n >= 3) {
    // Ten frames put trails in numbers 3 and 7; nights of three to five frames get one, starting
    // the search at 1.
    std::vector<int> wanted = n >= 6 ? std::vector<int>{static_cast<int>(std::lround(n * 0.3)),
                                                        static_cast<int>(std::lround(n * 0.7))}
                                     : std::vector<int>{1};
    for (int k : wanted) {
      // Moves on past the reference, special frames and frames that already have a trail. With 4
      // frames and both special kinds on, 1 is blurred and 2 cloudy, so the trail lands in 3.
      while (k < n && (k == 0 || _frames[static_cast<std::size_t>(k)].kind != FrameKind::normal ||
                       _frames[static_cast<std::size_t>(k)].trail))
        ++k;
      // No suitable frame was left, so this trail is dropped.
      if (k >= n) continue;
      // Through a point of the frame's middle, at any angle, from edge to edge and beyond.
      const double px = w * (0.25 + 0.5 * unit(random)), py = h * (0.25 + 0.5 * unit(random));
      // Half a turn covers every direction, because a line looks the same from both ends.
      const double a = unit(random) * std::numbers::pi;
      // The diagonal is at least as long as any distance inside the frame, so both ends lie on or
      // beyond its border and render() need not draw an end.
      const double reach = std::hypot(w, h);
      Trail t;
      t.x0 = px - std::cos(a) * reach;
      t.y0 = py - std::sin(a) * reach;
      t.x1 = px + std::cos(a) * reach;
      t.y1 = py + std::sin(a) * reach;
      _frames[static_cast<std::size_t>(k)].trail = t;
    }
  }

  // The sky every frame sees, in reference coordinates, with room for the widest PSF.
  double x0 = 0, y0 = 0, x1 = w, y1 = h;
  // Maps the four corners of every frame back to the reference and takes their bounding box.
  // Corners suffice because a turned rectangle lies within the box around its corners.
  for (const FrameTruth& f : _frames) {
    for (const auto& [cx, cy] : {std::pair{0, 0}, {w, 0}, {0, h}, {w, h}}) {
      double x = 0, y = 0;
      toReference(f.toFrame, w, h, cx, cy, &x, &y);
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  }
  // The margin also holds stars just outside a frame, whose light still reaches into it.
  x0 -= 24, y0 -= 24, x1 += 24, y1 += 24;

  // Stars: many faint, few bright (counts grow by 10^0.3 a magnitude), the brightest peaking
  // near half the sensor's range; a warm or cool colour each.
  const double sigma = plan.fwhm * kFwhmToSigma;
  // The peak density of a star of flux 1: the centre values of core and halo, weighted by their
  // shares. For a width of 3 pixels it is about 0.088, so a peak of 28000 needs a flux of about
  // 318,000.
  const double peakPerFlux =
      kCoreShare / (2 * std::numbers::pi * sigma * sigma) +
      (1 - kCoreShare) / (2 * std::numbers::pi * std::pow(sigma * kHaloWidth, 2));
  const double brightest = 28000 / peakPerFlux;
  constexpr double kRange = 6.5;  // magnitudes from the brightest to the faintest
  // The density applies to the whole box around all frames, not to one frame, so larger shifts
  // mean more stars.
  const auto stars = static_cast<std::size_t>(plan.starsPerMegapixel * (x1 - x0) * (y1 - y0) / 1e6);
  _stars.reserve(stars);
  for (std::size_t i = 0; i < stars; ++i) {
    Star s{};
    s.x = x0 + unit(random) * (x1 - x0);
    s.y = y0 + unit(random) * (y1 - y0);
    const double dm =
        kRange - std::log10(1 + unit(random) * (std::pow(10, 0.3 * kRange) - 1)) / 0.3;
    const double flux = brightest * std::pow(10, -0.4 * dm);
    const double warmth = unit(random);
    // Green carries the plain flux while warmth trades blue for red: at 0 the factors are 0.55 and
    // 1.05, at 1 they are 1.10 and 0.50.
    s.flux[0] = static_cast<float>(flux * (0.55 + 0.55 * warmth));
    s.flux[1] = static_cast<float>(flux);
    s.flux[2] = static_cast<float>(flux * (1.05 - 0.55 * warmth));
    _stars.push_back(s);
  }

  // The nebula: a few emission (red) and reflection (blue) clouds near the middle, broken up
  // by a smoothed random field on the grid.
  _gridX0 = x0 - 2 * _gridStep;
  _gridY0 = y0 - 2 * _gridStep;
  _gridW = static_cast<int>((x1 - _gridX0) / _gridStep) + 4;
  _gridH = static_cast<int>((y1 - _gridY0) / _gridStep) + 4;
  const auto cells = static_cast<std::size_t>(_gridW) * static_cast<std::size_t>(_gridH);
  std::vector<float> texture(cells);
  for (float& v : texture) v = static_cast<float>(unit(random));
  // Two passes of a 3 × 3 average. Each writes to a second buffer, since averaging in place would
  // mix smoothed and raw cells.
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<float> smooth(cells);
    for (int gy = 0; gy < _gridH; ++gy) {
      for (int gx = 0; gx < _gridW; ++gx) {
        float sum = 0;
        int count = 0;
        for (int j = std::max(0, gy - 1); j <= std::min(_gridH - 1, gy + 1); ++j)
          for (int i = std::max(0, gx - 1); i <= std::min(_gridW - 1, gx + 1); ++i, ++count)
            sum += texture[static_cast<std::size_t>(j) * _gridW + i];
        // Border cells average just the neighbours that exist, four in a corner, so the field does
        // not darken at its edge.
        smooth[static_cast<std::size_t>(gy) * _gridW + gx] = sum / count;
      }
    }
    texture.swap(smooth);
  }
  struct Cloud {
    double x, y, sigma, amplitude;
    double colour[3];
  };
  std::vector<Cloud> clouds;
  for (int i = 0; i < 5; ++i) {
    Cloud c{};
    c.x = w * (0.25 + 0.5 * unit(random));
    c.y = h * (0.25 + 0.5 * unit(random));
    c.sigma = std::min(w, h) * (0.1 + 0.2 * unit(random));
    c.amplitude = 140 + 160 * unit(random);
    // The first three clouds are emission without a draw, because the short circuit skips
    // unit(random). The order of this test is therefore part of the random sequence.
    const bool emission = i < 3 || unit(random) < 0.5;
    const double colour[3] = {emission ? 1.0 : 0.45, emission ? 0.35 : 0.6, emission ? 0.45 : 1.0};
    std::copy(colour, colour + 3, c.colour);
    clouds.push_back(c);
  }
  for (auto& g : _grid) g.assign(cells, 0.0f);
  for (int gy = 0; gy < _gridH; ++gy) {
    for (int gx = 0; gx < _gridW; ++gx) {
      const std::size_t at = static_cast<std::size_t>(gy) * _gridW + gx;
      const double x = _gridX0 + gx * _gridStep, y = _gridY0 + gy * _gridStep;
      // The smoothed field is near 0.5 with little spread: stretched into filaments and voids.
      const double structure = std::clamp(0.5 + (texture[at] - 0.5) * 6.0, 0.0, 1.0);
      for (const Cloud& c : clouds) {
        const double d2 = (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y);
        // Even an empty void keeps 30 % of the cloud's light, so the structure modulates the cloud
        // without punching holes in it.
        const double v =
            c.amplitude * std::exp(-d2 / (2 * c.sigma * c.sigma)) * (0.3 + 0.7 * structure);
        for (int ch = 0; ch < 3; ++ch) _grid[ch][at] += static_cast<float>(v * c.colour[ch]);
      }
    }
  }

  // Hot pixels: about one site in 4000, fixed on the sensor, from warm to near saturation.
  if (plan.hotPixels) {
    // 1000 × 1000 sites give 250 hot pixels; small sensors get at least 4. The minimum size of 16
    // × 16 leaves enough free sites for the loop to finish.
    const std::size_t count = std::max<std::size_t>(4, static_cast<std::size_t>(w) * h / 4000);
    std::set<std::pair<int, int>> taken;
    std::uniform_int_distribution<int> px(0, w - 1), py(0, h - 1);
    while (_hot.size() < count) {
      const int x = px(random), y = py(random);
      // A repeated site is drawn again, because mosaic() would otherwise add two levels to it.
      if (!taken.insert({x, y}).second) continue;
      _hot.emplace_back(x, y);
      // Spreads the levels evenly on a logarithmic scale from 2000 to 40000, with the middle near
      // 8900. Entry i belongs to entry i of _hot, so both lists must grow together.
      _hotLevel.push_back(static_cast<float>(2000 * std::pow(20.0, unit(random))));
    }
  }
}

// Evaluates the coarse grid as a cubic B-spline at a reference position. That is smooth across
// cell borders, so the grid leaves no creases in the sky, though it softens the stored values a
// little.
double NightGenerator::nebula(int channel, double x, double y) const {
  const double u = (x - _gridX0) / _gridStep, v = (y - _gridY0) / _gridStep;
  // floor, not truncation, keeps the fraction within 0 to 1 for coordinates below the grid's
  // origin as well.
  const int i = static_cast<int>(std::floor(u)), j = static_cast<int>(std::floor(v));
  const double tu = u - i, tv = v - j;
  const auto weights = [](double t, double* out) {
    // The four weights sum to 1 for any t, so a flat area keeps its value. At t = 0 they are 1/6,
    // 4/6, 1/6 and 0.
    const double t2 = t * t, t3 = t2 * t;
    out[0] = (1 - t) * (1 - t) * (1 - t) / 6;
    out[1] = (3 * t3 - 6 * t2 + 4) / 6;
    out[2] = (-3 * t3 + 3 * t2 + 3 * t + 1) / 6;
    out[3] = t3 / 6;
  };
  double wu[4], wv[4];
  weights(tu, wu);
  weights(tv, wv);
  const std::vector<float>& g = _grid[channel];
  double sum = 0;
  for (int b = 0; b < 4; ++b) {
    // Outside the grid the border row is repeated, so a position far off still reads valid memory.
    const int row = std::clamp(j - 1 + b, 0, _gridH - 1);
    double line = 0;
    for (int a = 0; a < 4; ++a)
      line +=
          wu[a] * g[static_cast<std::size_t>(row) * _gridW + std::clamp(i - 1 + a, 0, _gridW - 1)];
    sum += wv[b] * line;
  }
  return sum;
}

// A channel of 0 to 2 fills the plane with that colour at every pixel; a negative one picks the
// colour of each site's filter, which gives a mosaic. The result has neither noise nor black
// level.
std::vector<float> NightGenerator::render(const FrameTruth& frame, int channel, bool glow,
                                          bool withNebula) const {
  const int w = _plan.width, h = _plan.height;
  std::vector<float> plane(static_cast<std::size_t>(w) * h);
  const double t = frame.transparency;
  // Glow: flat on a clear night; a cloud lit from the ground raises it with a slope.
  double slopeX = 0, slopeY = 0, raise = 1;
  // The factor on the glow is 2.2 in the middle of a cloudy frame. If the slope points along x, it
  // goes from 1.48 at the left edge to 2.92 at the right. On other frames raise - 1 is 0 and the
  // glow stays flat.
  if (frame.kind == FrameKind::cloudy) {
    raise = 2.2;
    const double a = 0.7 + _plan.seed * 1.3;
    slopeX = 1.2 * std::cos(a) / w;
    slopeY = 1.2 * std::sin(a) / h;
  }
  for (int y = 0; y < h; ++y) {
    float* row = plane.data() + static_cast<std::size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      const int ch = channel < 0 ? siteChannel(x, y) : channel;
      double rx = 0, ry = 0;
      // Pixel x covers [x, x + 1), so its centre is at x + 0.5, in line with the intervals that
      // pixelShares integrates.
      toReference(frame.toFrame, w, h, x + 0.5, y + 0.5, &rx, &ry);
      // Transparency dims the nebula and the stars but not the glow, which arises below the cloud.
      double v = withNebula ? t * nebula(ch, rx, ry) : 0.0;
      if (glow)
        v += _sensor.background[ch] *
             (raise + (slopeX * (x - w / 2.0) + slopeY * (y - h / 2.0)) * (raise - 1));
      row[x] = static_cast<float>(v);
    }
  }

  // Uses the frame's own width, so a blurred frame spreads the same flux over more pixels and its
  // peaks drop.
  const double sc = frame.fwhm * kFwhmToSigma, sh = sc * kHaloWidth;
  // Declared outside the loop so that the buffers are reused from star to star.
  std::vector<double> cx, cy, hx, hy;
  for (const Star& s : _stars) {
    double fx = 0, fy = 0;
    toFrame(frame.toFrame, w, h, s.x, s.y, &fx, &fy);
    const double haloPeak = (1 - kCoreShare) * s.flux[1] / (2 * std::numbers::pi * sh * sh);
    // The radius at which the halo has fallen to 0.01, but at least 3 core sigmas and at most 60
    // pixels. A star with a halo peak of 553 and a halo sigma of 3.31 gets 16 pixels. The inner
    // max keeps the logarithm at 1 or more, so the root stays valid for faint stars.
    const int r = static_cast<int>(std::ceil(std::clamp(
        sh * std::sqrt(2 * std::log(std::max(std::numbers::e, haloPeak / 0.01))), 3 * sc, 60.0)));
    const int xa = std::max(0, static_cast<int>(std::floor(fx)) - r);
    const int xb = std::min(w - 1, static_cast<int>(std::floor(fx)) + r);
    const int ya = std::max(0, static_cast<int>(std::floor(fy)) - r);
    const int yb = std::min(h - 1, static_cast<int>(std::floor(fy)) + r);
    // The star's patch lies wholly outside the frame, and the sizes below would not be positive.
    if (xa > xb || ya > yb) continue;
    const int nx = xb - xa + 1, ny = yb - ya + 1;
    cx.resize(static_cast<std::size_t>(nx)), hx.resize(static_cast<std::size_t>(nx));
    cy.resize(static_cast<std::size_t>(ny)), hy.resize(static_cast<std::size_t>(ny));
    // A round Gaussian splits into a factor for x and one for y, so four short lists replace an
    // erf evaluation for each pixel of the patch.
    pixelShares(fx, sc, xa, nx, cx.data());
    pixelShares(fx, sh, xa, nx, hx.data());
    pixelShares(fy, sc, ya, ny, cy.data());
    pixelShares(fy, sh, ya, ny, hy.data());
    for (int j = 0; j < ny; ++j) {
      const int y = ya + j;
      float* row = plane.data() + static_cast<std::size_t>(y) * w;
      for (int i = 0; i < nx; ++i) {
        const int x = xa + i;
        const int ch = channel < 0 ? siteChannel(x, y) : channel;
        const double share =
            kCoreShare * cx[static_cast<std::size_t>(i)] * cy[static_cast<std::size_t>(j)] +
            (1 - kCoreShare) * hx[static_cast<std::size_t>(i)] * hy[static_cast<std::size_t>(j)];
        row[x] += static_cast<float>(t * s.flux[ch] * share);
      }
    }
  }

  if (frame.trail) {
    const Trail& tr = *frame.trail;
    const double dx = tr.x1 - tr.x0, dy = tr.y1 - tr.y0, length = std::hypot(dx, dy);
    // The unit normal of the trail; the dot product with it below is the distance from the line.
    const double nx = -dy / length, ny = dx / length;
    const double reach = 5 * tr.sigma;
    for (int y = 0; y < h; ++y) {
      float* row = plane.data() + static_cast<std::size_t>(y) * w;
      for (int x = 0; x < w; ++x) {
        const double d = (x + 0.5 - tr.x0) * nx + (y + 0.5 - tr.y0) * ny;
        // The trail lies in frame coordinates and is added equally to all channels. It neither
        // turns with the sky nor fades with the transparency.
        if (std::abs(d) < reach)
          row[x] += static_cast<float>(tr.level * std::exp(-d * d / (2 * tr.sigma * tr.sigma)));
      }
    }
  }
  return plane;
}

// Returns three planes one after the other: channel c at (x, y) is at index (c × height + y) ×
// width + x.
std::vector<float> NightGenerator::truth() const {
  FrameTruth reference;
  reference.fwhm = _plan.fwhm;
  std::vector<float> planes;
  planes.reserve(static_cast<std::size_t>(_plan.width) * _plan.height * 3);
  for (int ch = 0; ch < 3; ++ch) {
    const std::vector<float> plane = render(reference, ch, false);
    planes.insert(planes.end(), plane.begin(), plane.end());
  }
  return planes;
}

// Renders the green channel without glow and nebula, which leaves the stars alone.
std::vector<float> NightGenerator::truthStarlight() const {
  FrameTruth reference;
  reference.fwhm = _plan.fwhm;
  return render(reference, 1, false, false);
}

// Includes the frame's glow and trail but no hot pixels. at() throws std::out_of_range for a frame
// number that does not exist.
std::vector<float> NightGenerator::noiselessFrame(int k) const {
  const FrameTruth& frame = _frames.at(static_cast<std::size_t>(k));
  std::vector<float> planes;
  for (int ch = 0; ch < 3; ++ch) {
    const std::vector<float> plane = render(frame, ch, true);
    planes.insert(planes.end(), plane.begin(), plane.end());
  }
  return planes;
}

std::vector<std::uint16_t> NightGenerator::mosaic(int k) const {
  const FrameTruth& frame = _frames.at(static_cast<std::size_t>(k));
  std::vector<float> light = render(frame, -1, true);
  const int w = _plan.width;
  // Hot pixels belong to the sensor, so they are added after rendering at fixed sites, whatever
  // the frame's shift or turn.
  for (std::size_t i = 0; i < _hot.size(); ++i)
    light[static_cast<std::size_t>(_hot[i].y()) * w + _hot[i].x()] += _hotLevel[i];
  // Each frame has its own generator, seeded by its number. A frame thus comes out the same
  // whether it is made alone, repeatedly or on another thread.
  std::mt19937 random(_plan.seed * 1000003u + static_cast<std::uint32_t>(k) * 7919u + 17u);
  std::normal_distribution<float> gauss(0.0f, 1.0f);
  std::vector<std::uint16_t> out(light.size());
  const auto read2 = static_cast<float>(_sensor.readNoise * _sensor.readNoise);
  // Shot noise has a variance of N for N electrons, which in sample units is the signal divided by
  // electronsPerAdu. At 1 electron per unit, a signal of 100 and a read noise of 3 give a
  // deviation of about 10.4.
  const auto perAdu = static_cast<float>(1 / _sensor.electronsPerAdu);
  for (std::size_t i = 0; i < light.size(); ++i) {
    float v = light[i];
    // Shot noise of this many electrons, near enough Gaussian at a sky of hundreds of them.
    if (_plan.noise) v += gauss(random) * std::sqrt(std::max(0.0f, v) * perAdu + read2);
    // The black level is added before rounding and clamping, so noise that dips below zero signal
    // survives as values under black.
    out[i] = static_cast<std::uint16_t>(
        std::clamp(std::lround(v + _sensor.black), 0L, static_cast<long>(_sensor.white)));
  }
  return out;
}

void NightGenerator::writeFrame(int k, const QString& path) const {
  const std::vector<std::uint16_t> samples = mosaic(k);
  dng::Metadata meta;
  meta.model = "Simulated telescope";
  meta.asShotNeutral = {0.6f, 1.0f, 0.74f};
  if (!dng::writeBayer(path.toStdString(), _plan.width, _plan.height, samples.data(), "RGGB",
                       _sensor.black, _sensor.white, meta))
    throw std::runtime_error("cannot write " + path.toStdString());
}

void NightGenerator::writeNight(const QString& dir, int threads) const {
  if (!QDir().mkpath(dir)) throw std::runtime_error("cannot create " + dir.toStdString());
  // Hands out frame numbers: the atomic increment gives each number to one worker, and fast
  // workers simply take more.
  std::atomic<int> next{0};
  std::exception_ptr failure;
  std::mutex failureLock;
  const auto work = [&] {
    for (int k = next++; k < _plan.frames; k = next++) {
      try {
        writeFrame(k, dir + QLatin1Char('/') + _frames[static_cast<std::size_t>(k)].name);
      } catch (...) {
        // An exception that left a std::thread would end the program, so it is kept for the
        // caller. Workers carry on with other frames, and the last failure stored is the one
        // reported.
        const std::lock_guard lock(failureLock);
        failure = std::current_exception();
      }
    }
  };
  std::vector<std::thread> pool;
  // Starts at 1 because the calling thread works too: 4 threads mean three extra ones, and 0 or
  // less means the caller alone.
  for (int i = 1; i < std::max(1, threads); ++i) pool.emplace_back(work);
  work();
  // Joining comes before `failure` is read, and before the locals that the workers hold by
  // reference go away.
  for (std::thread& t : pool) t.join();
  // Rethrowing here means that a night with a failed frame gets no truth file or index from this
  // call.
  if (failure) std::rethrow_exception(failure);

  const std::vector<float> sky = truth();
  writeBytes(dir + QStringLiteral("/truth.f32"), reinterpret_cast<const char*>(sky.data()),
             static_cast<qint64>(sky.size() * sizeof(float)));

  nlohmann::ordered_json j;
  j["width"] = _plan.width;
  j["height"] = _plan.height;
  j["seed"] = _plan.seed;
  j["fwhm"] = _plan.fwhm;
  j["pattern"] = "RGGB";
  j["black"] = _sensor.black;
  j["white"] = _sensor.white;
  j["read_noise"] = _sensor.readNoise;
  j["electrons_per_adu"] = _sensor.electronsPerAdu;
  j["truth"] = {{"file", "truth.f32"},
                {"planes", "R, G, B"},
                {"type", "float32 little-endian"},
                {"units", "ADU above the glow, black level removed"}};
  nlohmann::ordered_json frames = nlohmann::ordered_json::array();
  for (const FrameTruth& f : _frames) {
    nlohmann::ordered_json e{{"file", f.name.toStdString()},
                             {"angle_deg", f.toFrame.angleDeg},
                             {"dx", f.toFrame.dx},
                             {"dy", f.toFrame.dy},
                             {"kind", kindName(f.kind)},
                             {"transparency", f.transparency},
                             {"fwhm", f.fwhm}};
    // The key is absent for frames without a trail, so readers have to test for it.
    if (f.trail)
      e["trail"] = {{"x0", f.trail->x0}, {"y0", f.trail->y0},       {"x1", f.trail->x1},
                    {"y1", f.trail->y1}, {"sigma", f.trail->sigma}, {"level", f.trail->level}};
    frames.push_back(e);
  }
  j["frames"] = frames;
  nlohmann::ordered_json hot = nlohmann::ordered_json::array();
  // Each entry is a triple of x, y and level, in the sensor's coordinates.
  for (std::size_t i = 0; i < _hot.size(); ++i)
    hot.push_back({_hot[i].x(), _hot[i].y(), _hotLevel[i]});
  j["hot_pixels"] = hot;
  const std::string text = j.dump(1);
  // Written last, after the frames and the truth file it describes.
  writeBytes(dir + QStringLiteral("/night.json"), text.data(), static_cast<qint64>(text.size()));
}

}  // namespace night
