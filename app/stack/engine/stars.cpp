#include "stars.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace stack {
namespace {

constexpr int kTile = 64;             // background grid
constexpr float kDetectSigma = 5.0f;  // detection threshold on the smoothed picture
constexpr int kRadius = 7;            // measuring window
constexpr std::size_t kMaxCandidates = 3000;

float median(std::vector<float>& v) {
  if (v.empty()) return 0;
  auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

// Median and robust sigma (1.4826 MAD) of `v`, then again over the values within 3 sigma, so
// that stars and their halos do not lift the background.
void robustStats(std::vector<float>& v, float& centre, float& sigma) {
  centre = median(v);
  std::vector<float> dev(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) dev[i] = std::abs(v[i] - centre);
  sigma = 1.4826f * median(dev);
  if (sigma <= 0) return;
  std::vector<float> kept;
  kept.reserve(v.size());
  for (float x : v)
    if (std::abs(x - centre) < 3 * sigma) kept.push_back(x);
  if (kept.size() < 8) return;
  centre = median(kept);
  dev.resize(kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) dev[i] = std::abs(kept[i] - centre);
  sigma = 1.4826f * median(dev);
}

}  // namespace

StarField detectStars(const float* lum, int w, int h) {
  StarField field;
  if (w < 32 || h < 32) return field;
  const std::size_t n = static_cast<std::size_t>(w) * h;

  // Background and noise of each tile (every second sample), then a 3 x 3 median over the grid
  // against tiles that a bright star or the nebula fills.
  const int gw = (w + kTile - 1) / kTile, gh = (h + kTile - 1) / kTile;
  std::vector<float> grid(static_cast<std::size_t>(gw) * gh), noise(grid.size());
  std::vector<float> samples;
  for (int ty = 0; ty < gh; ++ty)
    for (int tx = 0; tx < gw; ++tx) {
      samples.clear();
      const int y1 = std::min(h, (ty + 1) * kTile), x1 = std::min(w, (tx + 1) * kTile);
      for (int y = ty * kTile; y < y1; y += 2)
        for (int x = tx * kTile; x < x1; x += 2)
          samples.push_back(lum[static_cast<std::size_t>(y) * w + x]);
      float c = 0, s = 0;
      robustStats(samples, c, s);
      grid[static_cast<std::size_t>(ty) * gw + tx] = c;
      noise[static_cast<std::size_t>(ty) * gw + tx] = s;
    }
  std::vector<float> smooth(grid.size());
  for (int ty = 0; ty < gh; ++ty)
    for (int tx = 0; tx < gw; ++tx) {
      samples.clear();
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int yy = ty + dy, xx = tx + dx;
          if (yy >= 0 && yy < gh && xx >= 0 && xx < gw)
            samples.push_back(grid[static_cast<std::size_t>(yy) * gw + xx]);
        }
      smooth[static_cast<std::size_t>(ty) * gw + tx] = median(samples);
    }
  {
    std::vector<float> all = grid;
    field.background = median(all);
    std::vector<float> ns = noise;
    field.noise = median(ns);
  }

  // The picture less its background (bilinear between tile centres).
  std::vector<float> res(n);
  std::vector<float> bgRow(static_cast<std::size_t>(w));
  for (int y = 0; y < h; ++y) {
    const float gy = std::clamp((y + 0.5f) / kTile - 0.5f, 0.0f, static_cast<float>(gh - 1));
    const int y0 = std::min(static_cast<int>(gy), gh - 1), y1 = std::min(y0 + 1, gh - 1);
    const float fy = gy - y0;
    for (int x = 0; x < w; ++x) {
      const float gx = std::clamp((x + 0.5f) / kTile - 0.5f, 0.0f, static_cast<float>(gw - 1));
      const int x0 = std::min(static_cast<int>(gx), gw - 1), x1 = std::min(x0 + 1, gw - 1);
      const float fx = gx - x0;
      const float* g0 = smooth.data() + static_cast<std::size_t>(y0) * gw;
      const float* g1 = smooth.data() + static_cast<std::size_t>(y1) * gw;
      bgRow[x] =
          (g0[x0] * (1 - fx) + g0[x1] * fx) * (1 - fy) + (g1[x0] * (1 - fx) + g1[x1] * fx) * fy;
    }
    const float* src = lum + static_cast<std::size_t>(y) * w;
    float* dst = res.data() + static_cast<std::size_t>(y) * w;
    for (int x = 0; x < w; ++x) dst[x] = src[x] - bgRow[x];
  }

  // Hot pixels and cosmic rays: a sample far above all eight neighbours (a star's centre is at
  // most about twice its nearest neighbours for any FWHM over 1.5 px) takes their mean, so that
  // it neither hides a star beside it nor pulls a centroid.
  {
    const float floor = 5.0f * field.noise;
    for (int y = 1; y < h - 1; ++y) {
      float* row = res.data() + static_cast<std::size_t>(y) * w;
      for (int x = 1; x < w - 1; ++x) {
        const float v = row[x];
        if (v <= floor) continue;
        float top = -1e30f, sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0) continue;
            const float o = row[static_cast<std::ptrdiff_t>(dy) * w + x + dx];
            top = std::max(top, o);
            sum += o;
          }
        if (v - top > floor && v - top > 0.6f * v) row[x] = sum / 8;
      }
    }
  }

  // Detection on a Gaussian-smoothed copy (sigma 1; taps 1 4 6 4 1 / 16), its own noise
  // measured (the demosaic correlates neighbouring samples).
  std::vector<float> tmp(n), sm(n);
  for (int y = 0; y < h; ++y) {
    const float* s = res.data() + static_cast<std::size_t>(y) * w;
    float* d = tmp.data() + static_cast<std::size_t>(y) * w;
    for (int x = 2; x < w - 2; ++x)
      d[x] = (s[x - 2] + s[x + 2] + 4 * (s[x - 1] + s[x + 1]) + 6 * s[x]) * (1.0f / 16);
    d[0] = d[1] = d[w - 2] = d[w - 1] = 0;
  }
  std::fill(sm.begin(), sm.begin() + 2 * w, 0.0f);
  std::fill(sm.end() - 2 * w, sm.end(), 0.0f);
  for (int y = 2; y < h - 2; ++y) {
    const float* r[5];
    for (int k = 0; k < 5; ++k) r[k] = tmp.data() + static_cast<std::size_t>(y + k - 2) * w;
    float* d = sm.data() + static_cast<std::size_t>(y) * w;
    for (int x = 0; x < w; ++x)
      d[x] = (r[0][x] + r[4][x] + 4 * (r[1][x] + r[3][x]) + 6 * r[2][x]) * (1.0f / 16);
  }
  samples.clear();
  for (std::size_t i = 0; i < n; i += 7) samples.push_back(sm[i]);
  float smCentre = 0, smSigma = 0;
  robustStats(samples, smCentre, smSigma);
  if (smSigma <= 0) smSigma = std::max(field.noise * 0.3f, 1e-6f);
  const float threshold = smCentre + kDetectSigma * smSigma;

  struct Candidate {
    int x, y;
    float v;
  };
  std::vector<Candidate> cand;
  const int edge = kRadius + 1;
  for (int y = edge; y < h - edge; ++y) {
    const float* row = sm.data() + static_cast<std::size_t>(y) * w;
    for (int x = edge; x < w - edge; ++x) {
      const float v = row[x];
      if (v <= threshold) continue;
      bool peak = true;
      for (int dy = -2; dy <= 2 && peak; ++dy) {
        const float* rr = row + static_cast<std::ptrdiff_t>(dy) * w;
        for (int dx = -2; dx <= 2; ++dx) {
          if (dx == 0 && dy == 0) continue;
          const float o = rr[x + dx];
          // Ties go to the first in reading order.
          if (o > v || (o == v && (dy < 0 || (dy == 0 && dx < 0)))) {
            peak = false;
            break;
          }
        }
      }
      if (peak) cand.push_back({x, y, v});
    }
  }
  std::sort(cand.begin(), cand.end(),
            [](const Candidate& a, const Candidate& b) { return a.v > b.v; });
  if (cand.size() > kMaxCandidates) cand.resize(kMaxCandidates);

  float top = 0;
  for (std::size_t i = 0; i < n; i += 3) top = std::max(top, lum[i]);
  const float saturation = 0.95f * top;

  for (const Candidate& c : cand) {
    // A Gaussian-windowed centroid, iterated: unbiased for a round star, and the window keeps
    // neighbours and noise far from the centre out.
    float cx = static_cast<float>(c.x), cy = static_cast<float>(c.y);
    float sw = 1.5f;  // window sigma, refined from the star's own moments
    float mxx = 0, myy = 0, mxy = 0, sum = 0;
    bool ok = true;
    for (int it = 0; it < 12; ++it) {
      const int ix = static_cast<int>(std::lround(cx)), iy = static_cast<int>(std::lround(cy));
      if (ix < kRadius || iy < kRadius || ix >= w - kRadius || iy >= h - kRadius) {
        ok = false;
        break;
      }
      float sx = 0, sy = 0;
      sum = mxx = myy = mxy = 0;
      const float inv = 1.0f / (2 * sw * sw);
      for (int dy = -kRadius; dy <= kRadius; ++dy) {
        const float* rr = res.data() + static_cast<std::size_t>(iy + dy) * w;
        const float py = iy + dy - cy;
        for (int dx = -kRadius; dx <= kRadius; ++dx) {
          const float px = ix + dx - cx;
          const float wgt = std::exp(-(px * px + py * py) * inv) * rr[ix + dx];
          sum += wgt;
          sx += wgt * px;
          sy += wgt * py;
          mxx += wgt * px * px;
          myy += wgt * py * py;
          mxy += wgt * px * py;
        }
      }
      if (sum <= 0) {
        ok = false;
        break;
      }
      // The windowed moments of a Gaussian star of sigma s give s^2 sw^2 / (s^2 + sw^2).
      const float step = 2.0f;  // windowed centroids converge faster with a doubled step
      const float ddx = step * sx / sum, ddy = step * sy / sum;
      cx += std::clamp(ddx, -1.0f, 1.0f);
      cy += std::clamp(ddy, -1.0f, 1.0f);
      const float m2 = (mxx + myy) / (2 * sum);
      const float sw2 = sw * sw;
      const float s2 = m2 < 0.95f * sw2 ? m2 * sw2 / (sw2 - m2) : 16.0f;
      const float target = std::clamp(std::sqrt(std::max(s2, 0.04f)), 0.6f, 4.0f);
      const bool settled =
          std::abs(ddx) < 1e-3f && std::abs(ddy) < 1e-3f && std::abs(target - sw) < 0.02f;
      sw = target;
      if (settled && it > 2) break;
    }
    if (!ok) continue;
    if (std::abs(cx - c.x) > 2.5f || std::abs(cy - c.y) > 2.5f) continue;
    // Shape from the windowed second moments, deconvolved from the window axis by axis.
    const float sw2 = sw * sw;
    const float a = mxx / sum, b = myy / sum, cxy = mxy / sum;
    const float tr = (a + b) / 2,
                det = std::sqrt(std::max(0.0f, (a - b) * (a - b) / 4 + cxy * cxy));
    const float l1 = tr + det, l2 = std::max(1e-4f, tr - det);
    auto deconv = [sw2](float m) { return m < 0.97f * sw2 ? m * sw2 / (sw2 - m) : 30.0f * sw2; };
    const float s1 = deconv(l1), s2 = deconv(l2);
    const float sigma = std::sqrt((s1 + s2) / 2);
    if (!(sigma >= 0.55f) || !std::isfinite(sigma)) continue;  // a hot pixel or a cosmic ray
    // Already measured (a second peak of the same star).
    bool dup = false;
    for (const Star& s : field.stars)
      if (std::abs(s.x - cx) < 3 && std::abs(s.y - cy) < 3) {
        dup = true;
        break;
      }
    if (dup) continue;
    // Aperture flux within 3 sigma (at least 3 px).
    const float r = std::clamp(3.0f * sigma, 3.0f, static_cast<float>(kRadius));
    const int ix = static_cast<int>(std::lround(cx)), iy = static_cast<int>(std::lround(cy));
    if (ix < kRadius || iy < kRadius || ix >= w - kRadius || iy >= h - kRadius) continue;
    float flux = 0, peak = 0;
    int area = 0;
    for (int dy = -kRadius; dy <= kRadius; ++dy)
      for (int dx = -kRadius; dx <= kRadius; ++dx) {
        const float px = ix + dx - cx, py = iy + dy - cy;
        if (px * px + py * py > r * r) continue;
        const std::size_t at = static_cast<std::size_t>(iy + dy) * w + ix + dx;
        flux += res[at];
        peak = std::max(peak, lum[at]);
        ++area;
      }
    if (flux <= 5.0f * field.noise * std::sqrt(static_cast<float>(area))) continue;
    Star s;
    s.x = cx;
    s.y = cy;
    s.flux = flux;
    s.peak = peak;
    s.fwhm = 2.3548f * sigma;
    s.roundness = std::sqrt(s2 / s1);
    s.saturated = peak >= saturation;
    field.stars.push_back(s);
  }
  std::sort(field.stars.begin(), field.stars.end(),
            [](const Star& a, const Star& b) { return a.flux > b.flux; });
  // Where most stars are round, the drawn-out detections are no stars: points along a
  // satellite's trail, blended pairs. (In a frame whose stars are all drawn out, by a bump, all
  // stay, and the frame is judged by them.)
  const auto round = std::count_if(field.stars.begin(), field.stars.end(),
                                   [](const Star& s) { return s.roundness >= 0.5f; });
  if (round >= 12 && round >= 0.3 * static_cast<double>(field.stars.size()))
    std::erase_if(field.stars, [](const Star& s) { return s.roundness < 0.5f; });
  std::vector<float> fw, rn;
  for (const Star& s : field.stars)
    if (!s.saturated) {
      fw.push_back(s.fwhm);
      rn.push_back(s.roundness);
    }
  field.fwhm = median(fw);
  field.roundness = median(rn);
  return field;
}

}  // namespace stack
