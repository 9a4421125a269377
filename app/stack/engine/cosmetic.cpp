#include "cosmetic.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace stack {

namespace {

// The robust sigma of each 2 x 2 site class's samples, from the differences of same-colour
// sites two columns apart (the sky's structure cancels; a sparse sample is enough).
std::array<float, 4> classNoise(const image_utils::Mosaic& m) {
  std::array<float, 4> out{};
  for (int cls = 0; cls < 4; ++cls) {
    const int py = cls / 2, px = cls % 2;
    std::vector<float> d;
    const int rowStep = std::max(2, (m.height / 96) & ~1);
    const int colStep = std::max(4, (m.width / 96) & ~1);
    for (int y = py; y < m.height; y += rowStep) {
      const std::uint16_t* row = m.data + static_cast<std::ptrdiff_t>(y) * m.stride;
      for (int x = px; x + 2 < m.width; x += colStep)
        d.push_back(static_cast<float>(row[x]) - static_cast<float>(row[x + 2]));
    }
    if (d.size() < 8) continue;
    for (float& v : d) v = std::abs(v);
    auto mid = d.begin() + static_cast<std::ptrdiff_t>(d.size() / 2);
    std::nth_element(d.begin(), mid, d.end());
    // |a - b| of two samples of sigma s has its median at 0.6745 * sqrt(2) s.
    out[cls] = *mid / (0.6745f * std::sqrt(2.0f));
  }
  return out;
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
  const std::array<float, 4> noise = classNoise(m);
  const float lowest = std::max(1.0f, *std::min_element(noise.begin(), noise.end()));
  // The pre-test: a site that is hot (cold) by the full test is also that far above (below)
  // the lowest (highest) of its ring.
  const int t = static_cast<int>(k * lowest);
  const int w = m.width;
  std::vector<std::uint8_t> flag(static_cast<std::size_t>(w));
  for (int y = kEdge; y < m.height - kEdge; ++y) {
    const std::uint16_t* r0 = m.data + static_cast<std::ptrdiff_t>(y - 2) * m.stride;
    const std::uint16_t* r1 = m.data + static_cast<std::ptrdiff_t>(y) * m.stride;
    const std::uint16_t* r2 = m.data + static_cast<std::ptrdiff_t>(y + 2) * m.stride;
    std::uint8_t* f = flag.data();
    // Branch-free, so that it vectorises.
    for (int x = kEdge; x < w - kEdge; ++x) {
      const int lo =
          std::min(std::min(std::min<int>(r0[x - 2], r0[x]), std::min<int>(r0[x + 2], r1[x - 2])),
                   std::min(std::min<int>(r1[x + 2], r2[x - 2]), std::min<int>(r2[x], r2[x + 2])));
      const int hi =
          std::max(std::max(std::max<int>(r0[x - 2], r0[x]), std::max<int>(r0[x + 2], r1[x - 2])),
                   std::max(std::max<int>(r1[x + 2], r2[x - 2]), std::max<int>(r2[x], r2[x + 2])));
      const int v = r1[x];
      f[x] = static_cast<std::uint8_t>((v - lo > t) | (hi - v > t));
    }
    for (int x = kEdge; x < w - kEdge; ++x) {
      if (!f[x]) continue;
      int v[8];
      ring(m, y, x, v);
      const float med = 0.5f * static_cast<float>(v[3] + v[4]);
      const float e = static_cast<float>(r1[x]) - med;
      const float skyNoise = noise[static_cast<std::size_t>((y & 1) * 2 + (x & 1))];
      if (std::abs(e) <= k * skyNoise) continue;
      // The ring's own spread where it is wider than the sky's (shot noise, structure).
      float d[8];
      for (int i = 0; i < 8; ++i) d[i] = std::abs(static_cast<float>(v[i]) - med);
      std::nth_element(d, d + 4, d + 8);
      const float spread = 1.4826f * 0.5f * (*std::max_element(d, d + 4) + d[4]);
      if (std::abs(e) <= k * std::max(skyNoise, spread)) continue;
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
