#include "cosmetic.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace stack {

namespace {

// The sensor's noise as a function of the level (read noise and shot noise: the variance grows
// in a straight line with the light), from the differences of same-colour sites two columns
// apart over a sparse grid (the sky's structure nearly cancels), in bins of level.
struct NoiseModel {
  float black = 0;  // the lowest site black level
  float c0 = 1, c1 = 0;
  float sigma(float level) const { return std::sqrt(c0 + c1 * std::max(0.0f, level - black)); }
};

NoiseModel noiseModel(const image_utils::Mosaic& m) {
  NoiseModel model;
  model.black =
      std::min(std::min(m.black[0][0], m.black[0][1]), std::min(m.black[1][0], m.black[1][1]));
  struct Pair {
    float level, diff;
  };
  std::vector<Pair> pairs;
  const int rowStep = std::max(1, m.height / 90), colStep = std::max(4, (m.width / 90) & ~1);
  for (int y = 0; y < m.height; y += rowStep) {
    const std::uint16_t* row = m.data + static_cast<std::ptrdiff_t>(y) * m.stride;
    for (int x = (y / rowStep) & 1; x + 2 < m.width; x += colStep)
      pairs.push_back({0.5f * (row[x] + row[x + 2]),
                       std::abs(static_cast<float>(row[x]) - static_cast<float>(row[x + 2]))});
  }
  constexpr int kBins = 16;
  if (pairs.size() < 40 * kBins) return model;
  std::sort(pairs.begin(), pairs.end(),
            [](const Pair& a, const Pair& b) { return a.level < b.level; });
  // The brightest bins hold the stars' profiles, no noise: left out of the fit.
  constexpr int kFitted = kBins - 3;
  double level[kFitted], var[kFitted];
  std::vector<float> d;
  for (int b = 0; b < kFitted; ++b) {
    const std::size_t from = pairs.size() * b / kBins, to = pairs.size() * (b + 1) / kBins;
    d.clear();
    for (std::size_t i = from; i < to; ++i) d.push_back(pairs[i].diff);
    auto mid = d.begin() + static_cast<std::ptrdiff_t>(d.size() / 2);
    std::nth_element(d.begin(), mid, d.end());
    // |a - b| of two samples of sigma s has its median at 0.6745 * sqrt(2) s.
    const double sigma = *mid / (0.6745 * std::sqrt(2.0));
    level[b] = std::max(0.0f, pairs[(from + to) / 2].level - model.black);
    var[b] = sigma * sigma;
  }
  double sl = 0, sv = 0, sll = 0, slv = 0;
  for (int b = 0; b < kFitted; ++b) {
    sl += level[b];
    sv += var[b];
    sll += level[b] * level[b];
    slv += level[b] * var[b];
  }
  const double det = kFitted * sll - sl * sl;
  double c1 = det > 1e-9 ? (kFitted * slv - sl * sv) / det : 0;
  if (!(c1 > 0)) c1 = 0;
  double c0 = (sv - c1 * sl) / kFitted;
  // Never below the darkest bin's noise (a fit that crosses zero), nor below one step.
  c0 = std::max({c0, var[0] - c1 * level[0], 1.0});
  model.c0 = static_cast<float>(c0);
  model.c1 = static_cast<float>(c1);
  return model;
}

// Sorts 8 values (Batcher's network: 19 compare-exchanges, no branches).
inline void sort8(int* v) {
  auto cx = [v](int a, int b) {
    const int lo = std::min(v[a], v[b]), hi = std::max(v[a], v[b]);
    v[a] = lo;
    v[b] = hi;
  };
  cx(0, 1), cx(2, 3), cx(4, 5), cx(6, 7);
  cx(0, 2), cx(1, 3), cx(4, 6), cx(5, 7);
  cx(1, 2), cx(5, 6), cx(0, 4), cx(3, 7);
  cx(1, 5), cx(2, 6);
  cx(1, 4), cx(3, 6);
  cx(2, 4), cx(3, 5);
  cx(3, 4);
}

// The 8 same-colour sites two steps from (y, x), sorted; their median is (v[3] + v[4]) / 2.
inline void ring(const image_utils::Mosaic& m, int y, int x, int* v) {
  const std::uint16_t* c = m.data + static_cast<std::ptrdiff_t>(y) * m.stride + x;
  const std::ptrdiff_t s = 2 * m.stride;
  v[0] = c[-s - 2], v[1] = c[-s], v[2] = c[-s + 2], v[3] = c[-2];
  v[4] = c[2], v[5] = c[s - 2], v[6] = c[s], v[7] = c[s + 2];
  sort8(v);
}

inline float ringMedian(const image_utils::Mosaic& m, int y, int x) {
  int v[8];
  ring(m, y, x, v);
  return 0.5f * static_cast<float>(v[3] + v[4]);
}

}  // namespace

std::vector<SiteFix> findLoneSites(const image_utils::Mosaic& m, float k, float alone) {
  std::vector<SiteFix> fixes;
  // The full test looks at the rings of the 8 sites around a site: 3 sites of margin.
  constexpr int kEdge = 3;
  if (m.width < 2 * kEdge + 1 || m.height < 2 * kEdge + 1) return fixes;
  const NoiseModel noise = noiseModel(m);
  const int w = m.width;
  std::vector<std::uint8_t> flag(static_cast<std::size_t>(w));
  for (int y = kEdge; y < m.height - kEdge; ++y) {
    const std::uint16_t* r0 = m.data + static_cast<std::ptrdiff_t>(y - 2) * m.stride;
    const std::uint16_t* r1 = m.data + static_cast<std::ptrdiff_t>(y) * m.stride;
    const std::uint16_t* r2 = m.data + static_cast<std::ptrdiff_t>(y + 2) * m.stride;
    std::uint8_t* f = flag.data();
    // The pre-test, branch-free so that it vectorises: a site that is hot (cold) by the full
    // test is also that far above (below) the lowest (highest) of its ring, against the noise at
    // the lowest's level (the noise grows with the level).
    const float k2 = k * k, c0 = noise.c0, c1 = noise.c1, black = noise.black;
    for (int x = kEdge; x < w - kEdge; ++x) {
      const int lo =
          std::min(std::min(std::min<int>(r0[x - 2], r0[x]), std::min<int>(r0[x + 2], r1[x - 2])),
                   std::min(std::min<int>(r1[x + 2], r2[x - 2]), std::min<int>(r2[x], r2[x + 2])));
      const int hi =
          std::max(std::max(std::max<int>(r0[x - 2], r0[x]), std::max<int>(r0[x + 2], r1[x - 2])),
                   std::max(std::max<int>(r1[x + 2], r2[x - 2]), std::max<int>(r2[x], r2[x + 2])));
      const int v = r1[x];
      const float off = static_cast<float>(std::max(v - lo, hi - v));
      const float var = c0 + c1 * std::max(0.0f, static_cast<float>(lo) - black);
      f[x] = static_cast<std::uint8_t>(off * off > k2 * var);
    }
    for (int x = kEdge; x < w - kEdge; ++x) {
      if (!f[x]) continue;
      int v[8];
      ring(m, y, x, v);
      const float med = 0.5f * static_cast<float>(v[3] + v[4]);
      const float e = static_cast<float>(r1[x]) - med;
      const float expected = noise.sigma(med);
      if (std::abs(e) <= k * expected) continue;
      // The ring's own spread where it is wider than the noise (structure).
      float d[8];
      for (int i = 0; i < 8; ++i) d[i] = std::abs(static_cast<float>(v[i]) - med);
      std::nth_element(d, d + 4, d + 8);
      const float spread = 1.4826f * 0.5f * (*std::max_element(d, d + 4) + d[4]);
      if (std::abs(e) <= k * std::max(expected, spread)) continue;
      // Alone: none of the 8 sites around it follows it.
      const float sign = e > 0 ? 1.0f : -1.0f, limit = alone * std::abs(e);
      bool lone = true;
      for (int dy = -1; dy <= 1 && lone; ++dy)
        for (int dx = -1; dx <= 1 && lone; ++dx) {
          if (dx == 0 && dy == 0) continue;
          const float n = static_cast<float>(m.at(y + dy, x + dx));
          lone = sign * (n - ringMedian(m, y + dy, x + dx)) < limit;
        }
      if (!lone) continue;
      fixes.push_back({static_cast<std::size_t>(y), static_cast<std::size_t>(x),
                       static_cast<std::uint16_t>(std::lround(med))});
    }
  }
  return fixes;
}

}  // namespace stack
