#include "develop.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace image_utils {
namespace {

// Output pixels per tile side, and the border each tile reads around them: each step reads a few
// sites around the last one's results (green is complete from 5 sites in, red/blue at red/blue
// sites from 7, red/blue at green sites from 10, the refined green from 11, the residual bases
// from 17, red/blue at red/blue sites again from 18 and at green sites from 21: that step reads
// red/blue three sites out, which must all come from the second pass, or a site's result would
// depend on where the tile's edge falls). Both even, so a tile's sites have the same Bayer phase
// as the picture's.
constexpr int kTile = 192;
// Where the red and blue planes are complete before the refinement.
constexpr int kFull = 10;
// The guided fit's window radius (5 x 5), and where its bases are complete: the fit, its mean
// and the residual energies each read at most kFit sites further out than the step before.
constexpr int kFit = 2;
constexpr int kGuided = kFull + 1 + 3 * kFit;
constexpr int kBorder = kGuided + 5;
// The fit's regularisation (a variance, in the 0..1 scale) and the slopes it may take: a
// negative or steep slope only comes from windows that straddle several colours.
constexpr float kFitEps = 1e-4f;
constexpr float kMaxSlope = 1.5f;
constexpr int kSpan = kTile + 2 * kBorder;
constexpr float kEps = 1e-5f;
constexpr float kEpsSq = 1e-10f;
// Green along a direction: mostly the ratio-corrected estimate (smooth across strong colour
// edges), partly Hamilton and Adams' (keeps the fine texture the red and blue sites carry).
constexpr float kHaPart = 0.3f;
constexpr float kRatioPart = 1.0f - kHaPart;

inline float sq(float v) {
  return v * v;
}
inline float clamp01(float v) {
  return std::min(1.0f, std::max(0.0f, v));
}

// Mirrors a coordinate into [0, n) about the first and last site; keeps its parity, so the
// mirrored site has the colour the position expects.
inline int reflect(int x, int n) {
  while (x < 0 || x >= n) {
    if (x < 0) x = -x;
    if (x >= n) x = 2 * (n - 1) - x;
  }
  return x;
}

// Segments of the sRGB transfer curve table: linear interpolation between its points is
// within 0.1 of a 16-bit step of the curve, and the table (64 KB) stays in the cache.
constexpr int kCurveSteps = 16384;

// The sRGB transfer curve at kCurveSteps + 1 points of 0..1 (plus one past the end for the
// interpolation), in 0..65535.
const std::vector<float>& srgbCurve() {
  static const std::vector<float> curve = [] {
    std::vector<float> c(kCurveSteps + 2);
    for (int i = 0; i <= kCurveSteps + 1; ++i) {
      const double v = std::min(1.0, static_cast<double>(i) / kCurveSteps);
      const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
      c[static_cast<std::size_t>(i)] = static_cast<float>(e * 65535.0);
    }
    return c;
  }();
  return curve;
}

struct Setup {
  const Mosaic* mosaic = nullptr;
  float scale[2][2] = {};  // per site: (sample - black) * scale, white-balanced, 0..1
  float post[3] = {1, 1, 1};
  bool gamma = false;
  bool green[2][2] = {};
};

// Every step below computes a whole row span, also at the sites whose result it then drops (a
// select keeps the old value there): twice the arithmetic of a loop over every other site, but
// the compiler turns these loops into vector code, which a stride of 2 prevents.
#define TELVANE_INLINE inline __attribute__((always_inline))
// The loop's stores never meet its loads (results go to another plane or a scratch row), which
// the compiler cannot prove through the many neighbour reads.
#if defined(__GNUC__) && !defined(__clang__)
#define TELVANE_NO_DEPENDENCE _Pragma("GCC ivdep")
#else
#define TELVANE_NO_DEPENDENCE
#endif

class TileWorker {
 public:
  explicit TileWorker(const Setup& s)
      : _s(s),
        _cfa(kSpan * kSpan),
        _hp0(kSpan * kSpan),
        _hp1(kSpan * kSpan),
        _vh(kSpan * kSpan),
        _pq(kSpan * kSpan),
        _lpf(kSpan * kSpan),
        _row(kSpan),
        _row2(kSpan) {
    for (auto& c : _rgb) c.assign(kSpan * kSpan, 0.0f);
    for (auto& c : _base) c.assign(kSpan * kSpan, 0.0f);
    for (auto& c : _sum) c.assign(kSpan * kSpan, 0.0f);
    _zeros.assign(kSpan, 0.0f);
    // 1 at the sites of each row phase that are not green.
    for (int p = 0; p < 2; ++p) {
      _red[p].resize(kSpan);
      for (int c = 0; c < kSpan; ++c) _red[p][c] = _s.green[p][c & 1] ? 0.0f : 1.0f;
    }
  }

  // Develops the tile at (tileX, tileY) into `band`, the rows from tileY on (width * 3 samples
  // each). Picks the widest vector instructions this processor has.
  void run(int tileX, int tileY, std::uint16_t* band) {
#if defined(__GNUC__) && defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return runAvx2(tileX, tileY, band);
#endif
    runWith(tileX, tileY, band);
  }

 private:
  static constexpr int S = kSpan;

#if defined(__GNUC__) && defined(__x86_64__)
  // The same code built for AVX2 (no FMA: results are bit for bit those of the default build).
  __attribute__((target("avx2"), noinline)) void runAvx2(int tileX, int tileY,
                                                         std::uint16_t* band) {
    runWith(tileX, tileY, band);
  }
#endif

  TELVANE_INLINE void runWith(int tileX, int tileY, std::uint16_t* band) {
    load(tileX, tileY);
    directionVH();
    lowPass();
    greenAtRedBlue();
    directionPQ();
    redBlueAtBlueRed(7, _rgb[kGreen].data(), _rgb[kGreen].data());
    redBlueAtGreen(kFull, _rgb[kGreen].data(), _rgb[kGreen].data());
    // A second pass of green (colour differences of the neighbours, along the chosen
    // direction), then red and blue again from it, as residuals over a base fitted to green.
    refineGreen();
    residualBase(kRed, _base[0].data());
    residualBase(kBlue, _base[1].data());
    redBlueAtBlueRed(kGuided + 1, _base[0].data(), _base[1].data());
    redBlueAtGreen(kGuided + 4, _base[0].data(), _base[1].data());
    store(tileX, tileY, band);
  }

  // 1 at the sites of row r that are not green, 0 at green ones.
  const float* notGreen(int r) const {
    return _red[r & 1].data();
  }
  // The colour of the sites of row r that are not green.
  int ownColour(int r) const {
    return _s.mosaic->cfa[r & 1][_s.green[r & 1][0] ? 1 : 0];
  }

  TELVANE_INLINE void load(int tileX, int tileY) {
    const Mosaic& m = *_s.mosaic;
    const int x0 = tileX - kBorder;
    const int y0 = tileY - kBorder;
    const bool inside = x0 >= 0 && x0 + S <= m.width;
    int cols[kSpan];
    for (int c = 0; c < S; ++c) cols[c] = reflect(x0 + c, m.width);
    float* __restrict line = _row.data();
    for (int r = 0; r < S; ++r) {
      const int sr = reflect(y0 + r, m.height);
      const std::uint16_t* src = m.data + static_cast<std::ptrdiff_t>(sr) * m.stride;
      if (inside) {
        const std::uint16_t* __restrict from = src + x0;
        for (int c = 0; c < S; ++c) line[c] = static_cast<float>(from[c]);
      } else {
        for (int c = 0; c < S; ++c) line[c] = static_cast<float>(src[cols[c]]);
      }
      const float b0 = m.black[r & 1][0], b1 = m.black[r & 1][1];
      const float k0 = _s.scale[r & 1][0], k1 = _s.scale[r & 1][1];
      float* __restrict dst = &_cfa[static_cast<std::size_t>(r) * S];
      for (int c = 0; c < S; c += 2) {
        dst[c] = clamp01((line[c] - b0) * k0);
        dst[c + 1] = clamp01((line[c + 1] - b1) * k1);
      }
    }
  }

  // How much the picture varies vertically against horizontally at every site (0.5: alike;
  // towards 1: vertical variation dominates, so interpolate horizontally).
  TELVANE_INLINE void directionVH() {
    const float* __restrict f = _cfa.data();
    float* __restrict hp0 = _hp0.data();
    float* __restrict hp1 = _hp1.data();
    float* __restrict vh = _vh.data();
    for (int r = 3; r < S - 3; ++r) {
      for (int c = 3; c < S - 3; ++c) {
        const int i = r * S + c;
        hp0[i] = sq((f[i - 3 * S] - f[i - S] - f[i + S] + f[i + 3 * S]) -
                    3.0f * (f[i - 2 * S] + f[i + 2 * S]) + 6.0f * f[i]);
        hp1[i] = sq((f[i - 3] - f[i - 1] - f[i + 1] + f[i + 3]) - 3.0f * (f[i - 2] + f[i + 2]) +
                    6.0f * f[i]);
      }
    }
    for (int r = 4; r < S - 4; ++r) {
      for (int c = 4; c < S - 4; ++c) {
        const int i = r * S + c;
        const float v = std::max(kEpsSq, hp0[i - S] + hp0[i] + hp0[i + S]);
        const float h = std::max(kEpsSq, hp1[i - 1] + hp1[i] + hp1[i + 1]);
        vh[i] = v / (v + h);
      }
    }
  }

  TELVANE_INLINE void lowPass() {
    const float* __restrict f = _cfa.data();
    float* __restrict lpf = _lpf.data();
    for (int r = 1; r < S - 1; ++r) {
      for (int c = 1; c < S - 1; ++c) {
        const int i = r * S + c;
        lpf[i] = f[i] + 0.5f * (f[i - S] + f[i + S] + f[i - 1] + f[i + 1]) +
                 0.25f * (f[i - S - 1] + f[i - S + 1] + f[i + S - 1] + f[i + S + 1]);
      }
    }
  }

  static TELVANE_INLINE float discriminate(const float* __restrict dir, int i) {
    const float central = dir[i];
    const float around =
        0.25f * (dir[i - S - 1] + dir[i - S + 1] + dir[i + S - 1] + dir[i + S + 1]);
    return std::fabs(0.5f - central) < std::fabs(0.5f - around) ? around : central;
  }

  TELVANE_INLINE void greenAtRedBlue() {
    const float* __restrict f = _cfa.data();
    const float* __restrict lp = _lpf.data();
    const float* __restrict vh = _vh.data();
    float* __restrict g = _rgb[kGreen].data();
    std::copy(_cfa.begin(), _cfa.end(), _rgb[kGreen].begin());
    for (int r = 5; r < S - 5; ++r) {
      const float* __restrict pick = notGreen(r);
      for (int c = 5; c < S - 5; ++c) {
        const int i = r * S + c;
        const float nG = kEps + std::fabs(f[i - S] - f[i + S]) + std::fabs(f[i] - f[i - 2 * S]) +
                         std::fabs(f[i - S] - f[i - 3 * S]) +
                         std::fabs(f[i - 2 * S] - f[i - 4 * S]);
        const float sG = kEps + std::fabs(f[i - S] - f[i + S]) + std::fabs(f[i] - f[i + 2 * S]) +
                         std::fabs(f[i + S] - f[i + 3 * S]) +
                         std::fabs(f[i + 2 * S] - f[i + 4 * S]);
        const float wG = kEps + std::fabs(f[i - 1] - f[i + 1]) + std::fabs(f[i] - f[i - 2]) +
                         std::fabs(f[i - 1] - f[i - 3]) + std::fabs(f[i - 2] - f[i - 4]);
        const float eG = kEps + std::fabs(f[i - 1] - f[i + 1]) + std::fabs(f[i] - f[i + 2]) +
                         std::fabs(f[i + 1] - f[i + 3]) + std::fabs(f[i + 2] - f[i + 4]);
        const float twice = 2.0f * lp[i];
        const float nE = f[i - S] * twice / (kEps + lp[i] + lp[i - 2 * S]);
        const float sE = f[i + S] * twice / (kEps + lp[i] + lp[i + 2 * S]);
        const float wE = f[i - 1] * twice / (kEps + lp[i] + lp[i - 2]);
        const float eE = f[i + 1] * twice / (kEps + lp[i] + lp[i + 2]);
        const float vHa =
            0.5f * (f[i - S] + f[i + S]) + 0.25f * (2 * f[i] - f[i - 2 * S] - f[i + 2 * S]);
        const float hHa = 0.5f * (f[i - 1] + f[i + 1]) + 0.25f * (2 * f[i] - f[i - 2] - f[i + 2]);
        const float vEst = kRatioPart * (sG * nE + nG * sE) / (nG + sG) + kHaPart * vHa;
        const float hEst = kRatioPart * (eG * wE + wG * eE) / (eG + wG) + kHaPart * hHa;
        const float d = discriminate(vh, i);
        const float est = clamp01(d * hEst + (1.0f - d) * vEst);
        g[i] = pick[c] != 0.0f ? est : f[i];
      }
    }
  }

  // The same discrimination along the two diagonals, at red and blue sites.
  TELVANE_INLINE void directionPQ() {
    const float* __restrict f = _cfa.data();
    float* __restrict hp0 = _hp0.data();
    float* __restrict hp1 = _hp1.data();
    float* __restrict pq = _pq.data();
    constexpr int P = S + 1;
    constexpr int Q = S - 1;
    for (int r = 3; r < S - 3; ++r) {
      for (int c = 3; c < S - 3; ++c) {
        const int i = r * S + c;
        hp0[i] = sq((f[i - 3 * P] - f[i - P] - f[i + P] + f[i + 3 * P]) -
                    3.0f * (f[i - 2 * P] + f[i + 2 * P]) + 6.0f * f[i]);
        hp1[i] = sq((f[i - 3 * Q] - f[i - Q] - f[i + Q] + f[i + 3 * Q]) -
                    3.0f * (f[i - 2 * Q] + f[i + 2 * Q]) + 6.0f * f[i]);
      }
    }
    for (int r = 4; r < S - 4; ++r) {
      for (int c = 4; c < S - 4; ++c) {
        const int i = r * S + c;
        const float p = std::max(kEpsSq, hp0[i - P] + hp0[i] + hp0[i + P]);
        const float q = std::max(kEpsSq, hp1[i - Q] + hp1[i] + hp1[i + Q]);
        pq[i] = p / (p + q);
      }
    }
  }

  // Red at blue sites and blue at red ones: the base there plus the residuals (sample minus base)
  // of the diagonal neighbours along the chosen diagonal. The first pass's base is green.
  TELVANE_INLINE void redBlueAtBlueRed(int m, const float* baseRed, const float* baseBlue) {
    const float* __restrict f = _cfa.data();
    const float* __restrict g = _rgb[kGreen].data();
    const float* __restrict pq = _pq.data();
    float* __restrict toMine = _row.data();
    float* __restrict toOther = _row2.data();
    for (int r = m; r < S - m; ++r) {
      const int own = ownColour(r);
      const float* __restrict pick = notGreen(r);
      float* __restrict mine = _rgb[own].data();
      float* __restrict other = _rgb[2 - own].data();
      const float* __restrict base = own == kRed ? baseBlue : baseRed;
      TELVANE_NO_DEPENDENCE
      for (int c = m; c < S - m; ++c) {
        const int i = r * S + c;
        const float d = discriminate(pq, i);
        const float nwG = kEps + std::fabs(f[i - S - 1] - f[i + S + 1]) +
                          std::fabs(f[i - S - 1] - f[i - 3 * S - 3]) +
                          std::fabs(g[i] - g[i - 2 * S - 2]);
        const float neG = kEps + std::fabs(f[i - S + 1] - f[i + S - 1]) +
                          std::fabs(f[i - S + 1] - f[i - 3 * S + 3]) +
                          std::fabs(g[i] - g[i - 2 * S + 2]);
        const float swG = kEps + std::fabs(f[i + S - 1] - f[i - S + 1]) +
                          std::fabs(f[i + S - 1] - f[i + 3 * S - 3]) +
                          std::fabs(g[i] - g[i + 2 * S - 2]);
        const float seG = kEps + std::fabs(f[i + S + 1] - f[i - S - 1]) +
                          std::fabs(f[i + S + 1] - f[i + 3 * S + 3]) +
                          std::fabs(g[i] - g[i + 2 * S + 2]);
        const float nwE = f[i - S - 1] - base[i - S - 1];
        const float neE = f[i - S + 1] - base[i - S + 1];
        const float swE = f[i + S - 1] - base[i + S - 1];
        const float seE = f[i + S + 1] - base[i + S + 1];
        const float pEst = (nwG * seE + seG * nwE) / (nwG + seG);
        const float qEst = (neG * swE + swG * neE) / (neG + swG);
        // Into scratch rows first: a store the compiler sees as conditional is not vectorised.
        const bool here = pick[c] != 0.0f;
        const float ownBefore = mine[i], otherBefore = other[i], sample = f[i];
        toMine[c] = here ? sample : ownBefore;
        const float est = clamp01(base[i] + (1.0f - d) * pEst + d * qEst);
        toOther[c] = here ? est : otherBefore;
      }
      for (int c = m; c < S - m; ++c) {
        mine[r * S + c] = toMine[c];
        other[r * S + c] = toOther[c];
      }
    }
  }

  // Red and blue at green sites: the base plus the residuals of the four neighbours along the
  // chosen direction.
  TELVANE_INLINE void redBlueAtGreen(int m, const float* baseRed, const float* baseBlue) {
    const float* __restrict g = _rgb[kGreen].data();
    const float* __restrict vh = _vh.data();
    float* __restrict gN = _row.data();
    float* __restrict gS = _row2.data();
    for (int r = m; r < S - m; ++r) {
      const float* __restrict pick = notGreen(r);
      for (int ch : {kRed, kBlue}) {
        const float* __restrict x = _rgb[ch].data();
        const float* __restrict base = ch == kRed ? baseRed : baseBlue;
        // Results of the row apart first: the loop reads the plane it changes.
        float* __restrict out = ch == kRed ? gN : gS;
        for (int c = m; c < S - m; ++c) {
          const int i = r * S + c;
          const float d = discriminate(vh, i);
          const float nG = kEps + std::fabs(g[i] - g[i - 2 * S]) + std::fabs(x[i - S] - x[i + S]) +
                           std::fabs(x[i - S] - x[i - 3 * S]);
          const float sG = kEps + std::fabs(g[i] - g[i + 2 * S]) + std::fabs(x[i + S] - x[i - S]) +
                           std::fabs(x[i + S] - x[i + 3 * S]);
          const float wG = kEps + std::fabs(g[i] - g[i - 2]) + std::fabs(x[i - 1] - x[i + 1]) +
                           std::fabs(x[i - 1] - x[i - 3]);
          const float eG = kEps + std::fabs(g[i] - g[i + 2]) + std::fabs(x[i + 1] - x[i - 1]) +
                           std::fabs(x[i + 1] - x[i + 3]);
          const float nE = x[i - S] - base[i - S];
          const float sE = x[i + S] - base[i + S];
          const float wE = x[i - 1] - base[i - 1];
          const float eE = x[i + 1] - base[i + 1];
          const float vEst = (nG * sE + sG * nE) / (nG + sG);
          const float hEst = (eG * wE + wG * eE) / (eG + wG);
          const float before = x[i];
          const float est = clamp01(base[i] + (1.0f - d) * vEst + d * hEst);
          out[c] = pick[c] != 0.0f ? before : est;
        }
      }
      float* __restrict red = _rgb[kRed].data() + r * S;
      float* __restrict blue = _rgb[kBlue].data() + r * S;
      for (int c = m; c < S - m; ++c) {
        red[c] = gN[c];
        blue[c] = gS[c];
      }
    }
  }

  // Green at red and blue sites again, now that the colour differences at the green neighbours
  // are known: the own colour plus their mean along the chosen direction.
  TELVANE_INLINE void refineGreen(int m = kFull + 1) {
    const float* __restrict f = _cfa.data();
    const float* __restrict vh = _vh.data();
    float* __restrict g = _rgb[kGreen].data();
    float* __restrict out = _row.data();
    for (int r = m; r < S - m; ++r) {
      const float* __restrict x = _rgb[ownColour(r)].data();
      const float* __restrict pick = notGreen(r);
      for (int c = m; c < S - m; ++c) {
        const int i = r * S + c;
        // Each side's colour difference weighted by the inverse of the gradient towards it.
        const float acrossH = std::fabs(f[i - 1] - f[i + 1]);
        const float acrossV = std::fabs(f[i - S] - f[i + S]);
        const float wW = 1.0f / (kEps + acrossH + std::fabs(f[i] - f[i - 2]));
        const float wE = 1.0f / (kEps + acrossH + std::fabs(f[i] - f[i + 2]));
        const float wN = 1.0f / (kEps + acrossV + std::fabs(f[i] - f[i - 2 * S]));
        const float wS = 1.0f / (kEps + acrossV + std::fabs(f[i] - f[i + 2 * S]));
        const float own = 0.5f * (g[i] - x[i]);
        const float h =
            0.5f * (wW * (g[i - 1] - x[i - 1]) + wE * (g[i + 1] - x[i + 1])) / (wW + wE) + own;
        const float v =
            0.5f * (wN * (g[i - S] - x[i - S]) + wS * (g[i + S] - x[i + S])) / (wN + wS) + own;
        const float d = discriminate(vh, i);
        out[c] = pick[c] != 0.0f ? clamp01(x[i] + d * h + (1.0f - d) * v) : g[i];
      }
      // Written after the row: the loop reads the green of the row's own sites.
      float* __restrict to = g + r * S;
      for (int c = m; c < S - m; ++c) to[c] = out[c];
    }
  }

  // 1 at the sites of row r that carry channel ch, 0 elsewhere.
  const float* sitesOf(int ch, int r) const {
    return ownColour(r) == ch ? notGreen(r) : _zeros.data();
  }

  // The sum of five values of p, `step` apart, centred on i.
  static TELVANE_INLINE float sum5(const float* __restrict p, int i, int step) {
    return p[i - 2 * step] + p[i - step] + p[i] + p[i + step] + p[i + 2 * step];
  }

  // The base that red or blue is interpolated over, valid from kGuided in (residual
  // interpolation, Kiku et al. 2013, with an adaptive choice after Monno et al. 2015): a local
  // linear function of the refined green fitted to the channel's samples in each 5 x 5 window,
  // the lines of the 3 x 3 windows around a site averaged and taken at its green (a guided
  // filter on the channel's sites, with a smaller mean than the fit's window). Where
  // the fit leaves larger residuals at the samples around a site than green plus the local mean
  // colour difference does (windows across several colours), the base leans to the latter, in
  // proportion to the two residual energies. Each step is a function of its own: the scratch
  // planes are reused, and a restrict pointer must be the only one to its plane in its scope.
  TELVANE_INLINE void residualBase(int ch, float* __restrict out) {
    static_assert(kFit == 2, "the sums below are written out for 5 x 5 windows");
    fitMoments(ch, _sum[0].data(), _sum[1].data(), _sum[2].data(), _hp0.data(), _hp1.data());
    fitLine(_sum[0].data(), _sum[1].data(), _sum[2].data(), _hp0.data(), _hp1.data(), _lpf.data(),
            _sum[3].data());
    fitMean(_lpf.data(), _sum[3].data(), _sum[0].data(), _sum[1].data(), out);
    residualEnergies(ch, out, _sum[0].data(), _sum[1].data(), _sum[2].data(), _sum[3].data());
    baseBlend(_sum[0].data(), _sum[1].data(), _sum[2].data(), _sum[3].data(), out);
  }

  static constexpr int kFit0 = kFull + 1, kFit1 = kFit0 + kFit, kFit2 = kFit1 + kFit,
                       kFit3 = kFit2 + kFit;

  // Column sums of the fit's moments over the channel's sites.
  TELVANE_INLINE void fitMoments(int ch, float* __restrict sN, float* __restrict sG,
                                 float* __restrict sX, float* __restrict sGG,
                                 float* __restrict sGX) const {
    const float* __restrict f = _cfa.data();
    const float* __restrict g = _rgb[kGreen].data();
    for (int r = kFit1; r < S - kFit1; ++r) {
      // Rows two apart have the same sites.
      const float* __restrict even = sitesOf(ch, r);
      const float* __restrict odd = sitesOf(ch, r + 1);
      for (int c = kFit0; c < S - kFit0; ++c) {
        const int i = r * S + c;
        const float n0 = even[c], n1 = odd[c], n2 = even[c], n3 = odd[c], n4 = even[c];
        const float g0 = n0 * g[i - 2 * S], g1 = n1 * g[i - S], g2 = n2 * g[i], g3 = n3 * g[i + S],
                    g4 = n4 * g[i + 2 * S];
        const float x0 = n0 * f[i - 2 * S], x1 = n1 * f[i - S], x2 = n2 * f[i], x3 = n3 * f[i + S],
                    x4 = n4 * f[i + 2 * S];
        sN[i] = n0 + n1 + n2 + n3 + n4;
        sG[i] = g0 + g1 + g2 + g3 + g4;
        sX[i] = x0 + x1 + x2 + x3 + x4;
        sGG[i] = g0 * g[i - 2 * S] + g1 * g[i - S] + g2 * g[i] + g3 * g[i + S] + g4 * g[i + 2 * S];
        sGX[i] = g0 * f[i - 2 * S] + g1 * f[i - S] + g2 * f[i] + g3 * f[i + S] + g4 * f[i + 2 * S];
      }
    }
  }

  // The line through each window's samples (row sums of the moments, then least squares).
  static TELVANE_INLINE void fitLine(const float* __restrict sN, const float* __restrict sG,
                                     const float* __restrict sX, const float* __restrict sGG,
                                     const float* __restrict sGX, float* __restrict slope,
                                     float* __restrict offset) {
    for (int r = kFit1; r < S - kFit1; ++r) {
      for (int c = kFit1; c < S - kFit1; ++c) {
        const int i = r * S + c;
        // Every 5 x 5 window holds at least four sites of each of red and blue.
        const float inv = 1.0f / sum5(sN, i, 1);
        const float mg = sum5(sG, i, 1) * inv, mx = sum5(sX, i, 1) * inv;
        const float var = sum5(sGG, i, 1) * inv - mg * mg;
        const float cov = sum5(sGX, i, 1) * inv - mg * mx;
        const float k = std::min(kMaxSlope, std::max(0.0f, cov / (var + kFitEps)));
        slope[i] = k;
        offset[i] = mx - k * mg;
      }
    }
  }

  // The mean of the lines of the windows around each site, at its green.
  TELVANE_INLINE void fitMean(const float* __restrict slope, const float* __restrict offset,
                              float* __restrict colA, float* __restrict colB,
                              float* __restrict out) const {
    const float* __restrict g = _rgb[kGreen].data();
    for (int r = kFit2; r < S - kFit2; ++r) {
      for (int c = kFit1; c < S - kFit1; ++c) {
        const int i = r * S + c;
        colA[i] = slope[i - S] + slope[i] + slope[i + S];
        colB[i] = offset[i - S] + offset[i] + offset[i + S];
      }
    }
    constexpr float norm = 1.0f / 9.0f;
    for (int r = kFit2; r < S - kFit2; ++r) {
      for (int c = kFit2; c < S - kFit2; ++c) {
        const int i = r * S + c;
        out[i] =
            ((colA[i - 1] + colA[i] + colA[i + 1]) * g[i] + colB[i - 1] + colB[i] + colB[i + 1]) *
            norm;
      }
    }
  }

  // Column sums, at the channel's sites, of the squared residuals of the fitted base and of
  // green, and of the colour difference and the number of sites.
  TELVANE_INLINE void residualEnergies(int ch, const float* __restrict fit, float* __restrict eFit,
                                       float* __restrict eDiff, float* __restrict sDiff,
                                       float* __restrict count) const {
    const float* __restrict f = _cfa.data();
    const float* __restrict g = _rgb[kGreen].data();
    for (int r = kFit3; r < S - kFit3; ++r) {
      // Rows two apart have the same sites.
      const float* __restrict even = sitesOf(ch, r);
      const float* __restrict odd = sitesOf(ch, r + 1);
      for (int c = kFit2; c < S - kFit2; ++c) {
        const int i = r * S + c;
        const float n0 = even[c], n1 = odd[c], n2 = even[c], n3 = odd[c], n4 = even[c];
        const float t0 = n0 * (f[i - 2 * S] - fit[i - 2 * S]), t1 = n1 * (f[i - S] - fit[i - S]),
                    t2 = n2 * (f[i] - fit[i]), t3 = n3 * (f[i + S] - fit[i + S]),
                    t4 = n4 * (f[i + 2 * S] - fit[i + 2 * S]);
        const float d0 = n0 * (f[i - 2 * S] - g[i - 2 * S]), d1 = n1 * (f[i - S] - g[i - S]),
                    d2 = n2 * (f[i] - g[i]), d3 = n3 * (f[i + S] - g[i + S]),
                    d4 = n4 * (f[i + 2 * S] - g[i + 2 * S]);
        eFit[i] = t0 * t0 + t1 * t1 + t2 * t2 + t3 * t3 + t4 * t4;
        eDiff[i] = d0 * d0 + d1 * d1 + d2 * d2 + d3 * d3 + d4 * d4;
        sDiff[i] = d0 + d1 + d2 + d3 + d4;
        count[i] = n0 + n1 + n2 + n3 + n4;
      }
    }
  }

  // Where the fitted base leaves larger residuals around a site than green plus the local mean
  // colour difference does, the base leans to the latter, in proportion to the two energies.
  TELVANE_INLINE void baseBlend(const float* __restrict eFit, const float* __restrict eDiff,
                                const float* __restrict sDiff, const float* __restrict count,
                                float* __restrict out) const {
    const float* __restrict g = _rgb[kGreen].data();
    for (int r = kFit3; r < S - kFit3; ++r) {
      for (int c = kFit3; c < S - kFit3; ++c) {
        const int i = r * S + c;
        const float et = sum5(eFit, i, 1), dg = sum5(sDiff, i, 1);
        const float meanDiff = dg / sum5(count, i, 1);
        // The colour difference's energy about its local mean (at least 0: written as a sum,
        // which the compiler vectorises here and a max it did not).
        const float spread = sum5(eDiff, i, 1) - dg * meanDiff;
        const float eg = 0.5f * (spread + std::fabs(spread));
        const float w = (eg + 1e-12f) / (et + eg + 2e-12f);
        out[i] = w * out[i] + (1.0f - w) * (g[i] + meanDiff);
      }
    }
  }

  TELVANE_INLINE void store(int tileX, int tileY, std::uint16_t* band) const {
    const int width = _s.mosaic->width;
    const int rows = std::min(kTile, _s.mosaic->height - tileY);
    const int cols = std::min(kTile, width - tileX);
    const float* __restrict curve = _s.gamma ? srgbCurve().data() : nullptr;
    // The three channels of a pixel side by side: the output row is written once, in order.
    for (int r = 0; r < rows; ++r) {
      std::uint16_t* __restrict dst =
          band + (static_cast<std::size_t>(r) * width + static_cast<std::size_t>(tileX)) * 3;
      const int base = (r + kBorder) * S + kBorder;
      const float* __restrict red = _rgb[kRed].data() + base;
      const float* __restrict green = _rgb[kGreen].data() + base;
      const float* __restrict blue = _rgb[kBlue].data() + base;
      if (curve) {
        const float k[3] = {_s.post[0] * kCurveSteps, _s.post[1] * kCurveSteps,
                            _s.post[2] * kCurveSteps};
        for (int c = 0; c < cols; ++c) {
          const float in[3] = {red[c], green[c], blue[c]};
          for (int ch = 0; ch < 3; ++ch) {
            const float v =
                std::min(static_cast<float>(kCurveSteps), std::max(0.0f, in[ch] * k[ch]));
            const int at = static_cast<int>(v);
            const float e = curve[at] + (v - static_cast<float>(at)) * (curve[at + 1] - curve[at]);
            dst[c * 3 + ch] = static_cast<std::uint16_t>(e + 0.5f);
          }
        }
      } else {
        const float k[3] = {_s.post[0] * 65535.0f, _s.post[1] * 65535.0f, _s.post[2] * 65535.0f};
        for (int c = 0; c < cols; ++c) {
          const float in[3] = {red[c], green[c], blue[c]};
          for (int ch = 0; ch < 3; ++ch)
            dst[c * 3 + ch] = static_cast<std::uint16_t>(
                std::min(65535.0f, std::max(0.0f, in[ch] * k[ch])) + 0.5f);
        }
      }
    }
  }

  const Setup& _s;
  std::vector<float> _cfa, _hp0, _hp1, _vh, _pq, _lpf;
  std::vector<float> _rgb[3];
  // The red and blue residual bases, and scratch planes of the fit.
  std::vector<float> _base[2], _sum[4];
  std::vector<float> _zeros;
  // One row of scratch each, and the not-green pattern of each row phase.
  std::vector<float> _row, _row2, _red[2];
};

}  // namespace

std::array<float, 3> whiteBalance(const Mosaic& m) {
  std::array<float, 3> mul{1, 1, 1};
  const bool asShotUsable =
      m.hasAsShot && std::all_of(m.asShot.begin(), m.asShot.end(),
                                 [](float v) { return std::isfinite(v) && v > 0; });
  if (asShotUsable) {
    mul = m.asShot;
  } else {
    // Gray world over the unclipped sites (every other row pair is enough for a mean).
    double sum[3] = {0, 0, 0};
    double count[3] = {0, 0, 0};
    const float clip = m.white * 0.98f;
    for (int r = 0; r < m.height; r += (r & 1) ? 3 : 1) {
      for (int c = 0; c < m.width; ++c) {
        const float v = m.at(r, c);
        if (v >= clip) continue;
        const int ch = m.cfa[r & 1][c & 1];
        sum[ch] += std::max(0.0f, v - m.black[r & 1][c & 1]);
        count[ch] += 1;
      }
    }
    double mean[3];
    for (int ch = 0; ch < 3; ++ch) mean[ch] = count[ch] > 0 ? sum[ch] / count[ch] : 0;
    for (int ch = 0; ch < 3; ++ch)
      mul[ch] = mean[ch] > 0 && mean[kGreen] > 0 ? static_cast<float>(mean[kGreen] / mean[ch]) : 1;
  }
  const float least = *std::min_element(mul.begin(), mul.end());
  for (float& v : mul) v /= least;
  return mul;
}

// The bands of kTile rows in production and the reader's place. Workers take tiles in reading
// order; a tile's band must fit in the buffers (fewer than kSlots bands ahead of the one being
// read), so the workers run at most that far ahead of the writer and memory stays small.
struct DevelopedRows::State {
  static constexpr int kSlots = 3;

  Setup setup;
  int width = 0, height = 0, tilesX = 0, bands = 0;
  // Not value-initialised: every sample is written before it is read.
  std::unique_ptr<std::uint16_t[]> slots[kSlots];
  std::vector<std::unique_ptr<TileWorker>> workers;
  std::vector<std::thread> threads;

  std::mutex lock;
  std::condition_variable changed;
  int nextTile = 0;
  int readerBand = 0;
  int doneTiles[kSlots] = {};
  int readyBand[kSlots] = {-1, -1, -1};
  bool stop = false;

  void work(TileWorker& worker) {
    for (;;) {
      int tile = 0;
      {
        std::unique_lock<std::mutex> guard(lock);
        if (stop || nextTile >= tilesX * bands) return;
        tile = nextTile++;
        const int band = tile / tilesX;
        changed.wait(guard, [&] { return stop || band < readerBand + kSlots; });
        if (stop) return;
      }
      const int band = tile / tilesX;
      worker.run((tile % tilesX) * kTile, band * kTile, slots[band % kSlots].get());
      std::lock_guard<std::mutex> guard(lock);
      if (++doneTiles[band % kSlots] == tilesX) {
        doneTiles[band % kSlots] = 0;
        readyBand[band % kSlots] = band;
        changed.notify_all();
      }
    }
  }

  const std::uint16_t* row(int y) {
    const int band = y / kTile;
    std::unique_lock<std::mutex> guard(lock);
    if (band > readerBand) {
      readerBand = band;
      changed.notify_all();
    }
    changed.wait(guard, [&] { return readyBand[band % kSlots] == band; });
    return slots[band % kSlots].get() + static_cast<std::size_t>(y - band * kTile) * width * 3;
  }
};

DevelopedRows::DevelopedRows(const Mosaic& m, const DevelopOptions& options)
    : _s(std::make_unique<State>()) {
  Setup& s = _s->setup;
  s.mosaic = &m;
  s.gamma = options.applyIsp;
  const std::array<float, 3> mul = whiteBalance(m);
  const float most = *std::max_element(mul.begin(), mul.end());
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) {
      const int ch = m.cfa[r][c];
      s.green[r][c] = ch == kGreen;
      const float range = std::max(1.0f, m.white - m.black[r][c]);
      // With the ISP the smallest multiplier is 1 and brighter channels clip, as cameras do;
      // without it the largest is 1, so nothing clips and the balance is divided out again.
      s.scale[r][c] = (options.applyIsp ? mul[ch] : mul[ch] / most) / range;
    }
  }
  for (int ch = 0; ch < 3; ++ch) s.post[ch] = options.applyIsp ? 1.0f : most / mul[ch];
  if (s.gamma) srgbCurve();

  State& st = *_s;
  st.width = m.width;
  st.height = m.height;
  st.tilesX = (m.width + kTile - 1) / kTile;
  st.bands = (m.height + kTile - 1) / kTile;
  // Everything is allocated here, before any thread starts: a failure is a plain bad_alloc.
  for (auto& slot : st.slots)
    slot.reset(new std::uint16_t[static_cast<std::size_t>(kTile) * m.width * 3]);
  unsigned threads = options.threads ? options.threads : std::thread::hardware_concurrency();
  threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(st.tilesX * st.bands)));
  for (unsigned i = 0; i < threads; ++i) st.workers.push_back(std::make_unique<TileWorker>(s));
  try {
    for (auto& worker : st.workers)
      st.threads.emplace_back([&st, w = worker.get()] { st.work(*w); });
  } catch (...) {
    stopWorkers();
    throw;
  }
}

DevelopedRows::~DevelopedRows() {
  stopWorkers();
}

void DevelopedRows::stopWorkers() {
  {
    std::lock_guard<std::mutex> guard(_s->lock);
    _s->stop = true;
  }
  _s->changed.notify_all();
  for (auto& t : _s->threads) t.join();
  _s->threads.clear();
}

RgbImage DevelopedRows::image() {
  RgbImage img;
  img.width = _s->width;
  img.height = _s->height;
  img.rows = [state = _s.get()](int y) { return state->row(y); };
  return img;
}

void develop(const Mosaic& m, const DevelopOptions& options, RgbImage& out) {
  DevelopedRows rows(m, options);
  const RgbImage streamed = rows.image();
  out.width = m.width;
  out.height = m.height;
  out.rows = nullptr;
  const std::size_t samples = static_cast<std::size_t>(m.width) * 3;
  out.pixels.resize(samples * static_cast<std::size_t>(m.height));
  for (int y = 0; y < m.height; ++y) std::copy_n(streamed.row(y), samples, out.row(y));
}

}  // namespace image_utils
