/*
 * Fills each output pixel by going backwards: the inverted transform gives its position in the
 * frame, and the 6 x 6 samples around it are weighted from a table. The table is built on first
 * use and then just read, so blocks of rows can be computed on several threads if their output
 * buffers are separate. Positions near the border take a slower path that repeats the edge
 * samples. The lower bound is applied before the normalisation, because it is in the frame's own
 * units.
 */
#include "resample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace stack {
namespace {

constexpr int kPhases = 512;

// Lanczos-3 weights of the six taps around a sample position, for kPhases fractions, each set
// normalised to a sum of 1.
struct Kernel {
  // One set more than kPhases, since a fraction such as 0.9995 rounds up to phase 512, whose
  // weight falls on the next pixel.
  std::array<std::array<float, 6>, kPhases + 1> w;
  Kernel() {
    for (int p = 0; p <= kPhases; ++p) {
      const double frac = static_cast<double>(p) / kPhases;
      double sum = 0;
      std::array<double, 6> v{};
      for (int k = 0; k < 6; ++k) {
        // At phase 0 the distances are 2, 1, 0, -1, -2 and -3, so tap 2 takes practically the
        // whole weight and the sample passes unchanged.
        const double d = frac + 2 - k;  // distance from tap ix + k - 2
        double l = 1;
        if (std::abs(d) >= 3) {
          l = 0;
        } else if (d != 0) {
          const double x = std::numbers::pi * d;
          l = 3 * std::sin(x) * std::sin(x / 3) / (x * x);
        }
        v[k] = l;
        sum += l;
      }
      for (int k = 0; k < 6; ++k) w[p][k] = static_cast<float>(v[k] / sum);
    }
  }
};

const Kernel& kernel() {
  // The language guarantees a single construction even when several threads make the first call
  // together.
  static const Kernel k;
  return k;
}

template <int C>
void rows(const Image& src, const Transform& t, const Normalisation& norm, int y0, int y1, int outW,
          float* out) {
  const Kernel& K = kernel();
  const double det = t.a * t.e - t.b * t.d;
  // Reference -> frame.
  const double ia = t.e / det, ib = -t.b / det, id = -t.d / det, ie = t.a / det;
  const int w = src.width, h = src.height;
  const float* px = src.pixels.data();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  float off[C], tgt[C];
  for (int c = 0; c < C; ++c) {
    off[c] = norm.offset[c];
    tgt[c] = norm.target[c];
  }
  // With offset 100, scale 1.25 and target 120, a sample of 150 becomes 182.5.
  const float scale = norm.scale;
  for (int y = y0; y < y1; ++y) {
    // `out` starts at row y0, not at the top of the picture.
    float* dst = out + static_cast<std::size_t>(y - y0) * outW * C;
    const double ry = y - t.f;
    for (int x = 0; x < outW; ++x) {
      const double rx = x - t.c;
      const double sx = ia * rx + ib * ry, sy = id * rx + ie * ry;
      // Pixel centres are whole numbers, so a frame 100 wide covers -0.5 to 99.5. Written as a
      // negation, the test also turns NaN coordinates into no data before they are cast to int.
      if (!(sx >= -0.5 && sy >= -0.5 && sx <= w - 0.5 && sy <= h - 0.5)) {
        for (int c = 0; c < C; ++c) dst[x * C + c] = nan;
        continue;
      }
      const double fx = std::floor(sx), fy = std::floor(sy);
      const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
      // A fraction of 0.25 picks phase 128; rounding shifts the position by at most 1/1024 pixel.
      const auto& wx = K.w[static_cast<int>((sx - fx) * kPhases + 0.5)];
      const auto& wy = K.w[static_cast<int>((sy - fy) * kPhases + 0.5)];
      float acc[C] = {};
      float lo[C];
      // The taps run from ix - 2 to ix + 3, so a width of 100 allows ix from 2 to 96.
      const bool inside = ix >= 2 && iy >= 2 && ix + 3 < w && iy + 3 < h;
      if (inside) {
        // Inside the frame the six taps of a row are 6 * C adjacent floats: the rows are
        // weighted first over that run (vector code), then the columns.
        float col[6 * C] = {};
        const float* s = px + (static_cast<std::size_t>(iy - 2) * w + (ix - 2)) * C;
        for (int r = 0; r < 6; ++r) {
          const float* row = s + static_cast<std::size_t>(r) * w * C;
          for (int k = 0; k < 6 * C; ++k) col[k] += wy[r] * row[k];
        }
        for (int k = 0; k < 6; ++k)
          for (int c = 0; c < C; ++c) acc[c] += wx[k] * col[k * C + c];
        // Row 2 and column 2 of the block are the sample at (ix, iy); n1 is the one below it.
        const float* n0 = s + (2 * static_cast<std::size_t>(w) + 2) * C;
        const float* n1 = n0 + static_cast<std::size_t>(w) * C;
        for (int c = 0; c < C; ++c)
          lo[c] = std::min(std::min(n0[c], n0[C + c]), std::min(n1[c], n1[C + c]));
      } else {
        // Starts at the largest float because the minimum is gathered later, from rows 2 and 3,
        // which are the lines iy and iy + 1.
        for (int c = 0; c < C; ++c) lo[c] = std::numeric_limits<float>::max();
        for (int r = 0; r < 6; ++r) {
          const int yy = std::clamp(iy + r - 2, 0, h - 1);
          const float* row = px + static_cast<std::size_t>(yy) * w * C;
          float line[C] = {};
          for (int k = 0; k < 6; ++k) {
            const int xx = std::clamp(ix + k - 2, 0, w - 1);
            for (int c = 0; c < C; ++c)
              line[c] += wx[k] * row[static_cast<std::size_t>(xx) * C + c];
          }
          for (int c = 0; c < C; ++c) acc[c] += wy[r] * line[c];
          if (r == 2 || r == 3) {
            const int xa = std::clamp(ix, 0, w - 1), xb = std::clamp(ix + 1, 0, w - 1);
            for (int c = 0; c < C; ++c)
              lo[c] = std::min(lo[c], std::min(row[static_cast<std::size_t>(xa) * C + c],
                                               row[static_cast<std::size_t>(xb) * C + c]));
          }
        }
      }
      // The four nearest samples bound the result from below: the kernel's negative lobes draw
      // no dark ring around a star (peaks between samples are kept).
      for (int c = 0; c < C; ++c)
        dst[x * C + c] = (std::max(acc[c], lo[c]) - off[c]) * scale + tgt[c];
    }
  }
}

}  // namespace

// `out` needs room for (y1 - y0) * outW pixels of all channels, and `t` must be invertible for any
// pixel to receive data.
void resampleRows(const Image& src, const Transform& t, const Normalisation& norm, int y0, int y1,
                  int outW, float* out) {
  if (src.channels == 3)
    rows<3>(src, t, norm, y0, y1, outW, out);
  else
    rows<1>(src, t, norm, y0, y1, outW, out);
}

}  // namespace stack
