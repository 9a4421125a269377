#include "develop.h"

#include "large_buffer.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#if defined(__GNUC__) && defined(__x86_64__)
#define TELVANE_X86_DISPATCH 1
#include <immintrin.h>
#else
#define TELVANE_X86_DISPATCH 0
#endif
// The AVX-512 build of the tile's work. Not on Windows: GCC's MinGW-w64 target cannot promise
// the 64-byte stack alignment that spilled 512-bit registers need (GCC bug 54412).
#if TELVANE_X86_DISPATCH && !defined(_WIN32)
#define TELVANE_AVX512 1
#else
#define TELVANE_AVX512 0
#endif

namespace image_utils {
namespace {

// Output pixels per tile side at most, and the border each tile reads around them: each step
// reads a few sites around the last one's results (green is complete from 5 sites in, red/blue
// at red/blue sites from 7, red/blue at green sites from 10, the refined green from 11, the
// residual bases from 17, red/blue at red/blue sites again from 18 and at green sites from 21:
// that step reads red/blue three sites out, which must all come from the second pass, or a
// site's result would depend on where the tile's edge falls). Tile sides are even, so a tile's
// sites have the same Bayer phase as the picture's. The border is work done twice (by both
// tiles beside it): a 384-site tile computes 1.24 times its area, a 192-site one 1.51 times.
constexpr int kTileMax = 384;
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
// The planes' row stride, and the most rows and columns a tile's planes hold.
constexpr int kSpan = kTileMax + 2 * kBorder;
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

// The tile side along a picture side of n sites: the side cut into equal parts of at most
// kTileMax (rounded up to even), so that no tile is mostly outside the picture.
int tileSide(int n) {
  const int parts = (n + kTileMax - 1) / kTileMax;
  const int side = (n + parts - 1) / parts;
  return std::min(kTileMax, side + (side & 1));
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

// One sample to 16 bits: along the curve (`k` scales to 0..kCurveSteps), or linear (`k` scales
// to 0..65535). The vector code below does the same operations in the same order.
inline std::uint16_t curveSample(const float* curve, float x, float k) {
  const float v = std::min(static_cast<float>(kCurveSteps), std::max(0.0f, x * k));
  const int at = static_cast<int>(v);
  const float e = curve[at] + (v - static_cast<float>(at)) * (curve[at + 1] - curve[at]);
  return static_cast<std::uint16_t>(e + 0.5f);
}
inline std::uint16_t linearSample(float x, float k) {
  return static_cast<std::uint16_t>(std::min(65535.0f, std::max(0.0f, x * k)) + 0.5f);
}

// A row of n pixels from the three planes' rows `in` to interleaved 16-bit RGB; `curve` null
// for linear output.
inline void storeRow(const float* const in[3], const float k[3], const float* curve, int n,
                     std::uint16_t* __restrict dst) {
  for (int c = 0; c < n; ++c)
    for (int ch = 0; ch < 3; ++ch)
      dst[c * 3 + ch] =
          curve ? curveSample(curve, in[ch][c], k[ch]) : linearSample(in[ch][c], k[ch]);
}

#if TELVANE_X86_DISPATCH
// pshufb masks that interleave eight R, G and B samples (16-bit) into three 16-byte blocks:
// [block][channel][byte], the channel's byte for each byte of the block, or -128 (zero).
struct InterleaveMasks {
  alignas(16) std::int8_t m[3][3][16];
};
constexpr InterleaveMasks interleaveMasks() {
  InterleaveMasks t{};
  for (int block = 0; block < 3; ++block)
    for (int ch = 0; ch < 3; ++ch)
      for (int b = 0; b < 16; ++b) {
        const int sample = 8 * block + b / 2;
        t.m[block][ch][b] = sample % 3 == ch ? static_cast<std::int8_t>(2 * (sample / 3) + (b & 1))
                                             : static_cast<std::int8_t>(-128);
      }
  return t;
}
constexpr InterleaveMasks kInterleave = interleaveMasks();

// storeRow with AVX2: eight pixels at a time, the curve's points fetched with gathers. Each
// lane does curveSample's or linearSample's operations: max and min select as std::max(0, x)
// and std::min(top, x) do (NaN and -0 included), the conversions truncate, no FMA.
__attribute__((target("avx2"))) inline void storeRowAvx2(const float* const in[3], const float k[3],
                                                         const float* curve, int n,
                                                         std::uint16_t* __restrict dst) {
  const __m256 zero = _mm256_setzero_ps(), half = _mm256_set1_ps(0.5f);
  const __m256 top = _mm256_set1_ps(curve ? static_cast<float>(kCurveSteps) : 65535.0f);
  const __m256 scale[3] = {_mm256_set1_ps(k[0]), _mm256_set1_ps(k[1]), _mm256_set1_ps(k[2])};
  int c = 0;
  for (; c + 8 <= n; c += 8) {
    __m128i samples[3];
    for (int ch = 0; ch < 3; ++ch) {
      const __m256 x = _mm256_loadu_ps(in[ch] + c);
      const __m256 v = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(x, scale[ch]), zero), top);
      __m256 e;
      if (curve) {
        const __m256i at = _mm256_cvttps_epi32(v);
        const __m256 c0 = _mm256_i32gather_ps(curve, at, 4);
        const __m256 c1 = _mm256_i32gather_ps(curve + 1, at, 4);
        e = _mm256_add_ps(
            c0, _mm256_mul_ps(_mm256_sub_ps(v, _mm256_cvtepi32_ps(at)), _mm256_sub_ps(c1, c0)));
      } else {
        e = v;
      }
      const __m256i q = _mm256_cvttps_epi32(_mm256_add_ps(e, half));
      samples[ch] = _mm_packus_epi32(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
    }
    for (int block = 0; block < 3; ++block) {
      const auto* mask = reinterpret_cast<const __m128i*>(kInterleave.m[block]);
      const __m128i out = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(samples[0], mask[0]),
                                                    _mm_shuffle_epi8(samples[1], mask[1])),
                                       _mm_shuffle_epi8(samples[2], mask[2]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + c * 3 + block * 8), out);
    }
  }
  const float* const rest[3] = {in[0] + c, in[1] + c, in[2] + c};
  storeRow(rest, k, curve, n - c, dst + c * 3);
}
#endif

// The vector instructions of the tile's work.
enum class Isa { baseline, avx2, avx512 };

struct Setup {
  const Mosaic* mosaic = nullptr;
  float scale[2][2] = {};  // per site: (sample - black) * scale, white-balanced, 0..1
  float post[3] = {1, 1, 1};
  bool gamma = false;
  bool green[2][2] = {};
  // Output pixels per tile: columns and rows (a band's height).
  int tileW = kTileMax, tileH = kTileMax;
  Isa isa = Isa::baseline;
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
        _spanR(s.tileH + 2 * kBorder),
        _spanC(s.tileW + 2 * kBorder),
        _plane(static_cast<std::size_t>(_spanR) * S + 32),
        _planes(allocateLarge<float>(kPlanes * _plane)),
        _row(kSpan),
        _row2(kSpan) {
    // One block for every plane, each of the tile's rows (kSpan apart) and 128 bytes more: the
    // planes' sites at the same index then do not all fall in the same cache sets, which they
    // would 4 KiB apart.
    std::fill_n(_planes.get(), kPlanes * _plane, 0.0f);
    float* next = _planes.get();
    for (float** plane : {&_cfa, &_hp0, &_hp1, &_vh, &_pq, &_lpf, &_rgb[0], &_rgb[1], &_rgb[2],
                          &_base[0], &_base[1], &_sum[0], &_sum[1], &_sum[2], &_sum[3]}) {
      *plane = next;
      next += _plane;
    }
    _zeros.assign(kSpan, 0.0f);
    // 1 at the sites of each row phase that are not green.
    for (int p = 0; p < 2; ++p) {
      _red[p].resize(kSpan);
      for (int c = 0; c < kSpan; ++c) _red[p][c] = _s.green[p][c & 1] ? 0.0f : 1.0f;
    }
  }

  // Develops the tile at (tileX, tileY) into `band`, the rows from tileY on (width * 3 samples
  // each), with the setup's vector instructions.
  void run(int tileX, int tileY, std::uint16_t* band) {
#if TELVANE_AVX512
    if (_s.isa == Isa::avx512) return runAvx512(tileX, tileY, band);
#endif
#if TELVANE_X86_DISPATCH
    if (_s.isa == Isa::avx2) return runAvx2(tileX, tileY, band);
#endif
    runWith<false>(tileX, tileY, band);
  }

 private:
  static constexpr int S = kSpan;
  static constexpr std::size_t kPlanes = 15;

#if TELVANE_X86_DISPATCH
  // The same code built for AVX2 (no FMA: results are bit for bit those of the default build).
  __attribute__((target("avx2"), noinline)) void runAvx2(int tileX, int tileY,
                                                         std::uint16_t* band) {
    runWith<true>(tileX, tileY, band);
  }
#endif
#if TELVANE_AVX512
  // And for AVX-512, 16 lanes (FMA would be at hand here: the library is compiled with
  // -ffp-contract=off, so products and sums stay apart as in the other builds).
#if defined(__clang__)
#define TELVANE_AVX512_TARGET "avx512f,avx512vl,avx512bw,avx512dq"
#else
#define TELVANE_AVX512_TARGET "avx512f,avx512vl,avx512bw,avx512dq,prefer-vector-width=512"
#endif
  __attribute__((target(TELVANE_AVX512_TARGET), noinline)) void runAvx512(int tileX, int tileY,
                                                                          std::uint16_t* band) {
    runWith<true>(tileX, tileY, band);
  }
#endif

  // kGather: the store step's AVX2 code (only in the AVX2 and AVX-512 builds).
  template <bool kGather>
  TELVANE_INLINE void runWith(int tileX, int tileY, std::uint16_t* band) {
    load(tileX, tileY);
    directionVH();
    lowPass();
    greenAtRedBlue();
    directionPQ();
    redBlueAtBlueRed(7, _rgb[kGreen], _rgb[kGreen]);
    redBlueAtGreen(kFull, _rgb[kGreen], _rgb[kGreen]);
    // A second pass of green (colour differences of the neighbours, along the chosen
    // direction), then red and blue again from it, as residuals over a base fitted to green.
    refineGreen();
    residualBase(kRed, _base[0]);
    residualBase(kBlue, _base[1]);
    redBlueAtBlueRed(kGuided + 1, _base[0], _base[1]);
    redBlueAtGreen(kGuided + 4, _base[0], _base[1]);
    store<kGather>(tileX, tileY, band);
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
    const int R = _spanR, C = _spanC;
    const bool inside = x0 >= 0 && x0 + C <= m.width;
    int cols[kSpan];
    for (int c = 0; c < C; ++c) cols[c] = reflect(x0 + c, m.width);
    float* __restrict line = _row.data();
    for (int r = 0; r < R; ++r) {
      const int sr = reflect(y0 + r, m.height);
      const std::uint16_t* src = m.data + static_cast<std::ptrdiff_t>(sr) * m.stride;
      if (inside) {
        const std::uint16_t* __restrict from = src + x0;
        for (int c = 0; c < C; ++c) line[c] = static_cast<float>(from[c]);
      } else {
        for (int c = 0; c < C; ++c) line[c] = static_cast<float>(src[cols[c]]);
      }
      const float b0 = m.black[r & 1][0], b1 = m.black[r & 1][1];
      const float k0 = _s.scale[r & 1][0], k1 = _s.scale[r & 1][1];
      float* __restrict dst = &_cfa[static_cast<std::size_t>(r) * S];
      for (int c = 0; c < C; c += 2) {
        dst[c] = clamp01((line[c] - b0) * k0);
        dst[c + 1] = clamp01((line[c + 1] - b1) * k1);
      }
    }
  }

  // How much the picture varies vertically against horizontally at every site (0.5: alike;
  // towards 1: vertical variation dominates, so interpolate horizontally).
  TELVANE_INLINE void directionVH() {
    const int R = _spanR, C = _spanC;
    const float* __restrict f = _cfa;
    float* __restrict hp0 = _hp0;
    float* __restrict hp1 = _hp1;
    float* __restrict vh = _vh;
    for (int r = 3; r < R - 3; ++r) {
      for (int c = 3; c < C - 3; ++c) {
        const int i = r * S + c;
        hp0[i] = sq((f[i - 3 * S] - f[i - S] - f[i + S] + f[i + 3 * S]) -
                    3.0f * (f[i - 2 * S] + f[i + 2 * S]) + 6.0f * f[i]);
        hp1[i] = sq((f[i - 3] - f[i - 1] - f[i + 1] + f[i + 3]) - 3.0f * (f[i - 2] + f[i + 2]) +
                    6.0f * f[i]);
      }
    }
    for (int r = 4; r < R - 4; ++r) {
      for (int c = 4; c < C - 4; ++c) {
        const int i = r * S + c;
        const float v = std::max(kEpsSq, hp0[i - S] + hp0[i] + hp0[i + S]);
        const float h = std::max(kEpsSq, hp1[i - 1] + hp1[i] + hp1[i + 1]);
        vh[i] = v / (v + h);
      }
    }
  }

  TELVANE_INLINE void lowPass() {
    const int R = _spanR, C = _spanC;
    const float* __restrict f = _cfa;
    float* __restrict lpf = _lpf;
    for (int r = 1; r < R - 1; ++r) {
      for (int c = 1; c < C - 1; ++c) {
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
    const int R = _spanR, C = _spanC;
    const float* __restrict f = _cfa;
    const float* __restrict lp = _lpf;
    const float* __restrict vh = _vh;
    float* __restrict g = _rgb[kGreen];
    std::copy_n(f, static_cast<std::size_t>(R) * S, g);
    for (int r = 5; r < R - 5; ++r) {
      const float* __restrict pick = notGreen(r);
      for (int c = 5; c < C - 5; ++c) {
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
    const int R = _spanR, C = _spanC;
    const float* __restrict f = _cfa;
    float* __restrict hp0 = _hp0;
    float* __restrict hp1 = _hp1;
    float* __restrict pq = _pq;
    constexpr int P = S + 1;
    constexpr int Q = S - 1;
    for (int r = 3; r < R - 3; ++r) {
      for (int c = 3; c < C - 3; ++c) {
        const int i = r * S + c;
        hp0[i] = sq((f[i - 3 * P] - f[i - P] - f[i + P] + f[i + 3 * P]) -
                    3.0f * (f[i - 2 * P] + f[i + 2 * P]) + 6.0f * f[i]);
        hp1[i] = sq((f[i - 3 * Q] - f[i - Q] - f[i + Q] + f[i + 3 * Q]) -
                    3.0f * (f[i - 2 * Q] + f[i + 2 * Q]) + 6.0f * f[i]);
      }
    }
    for (int r = 4; r < R - 4; ++r) {
      for (int c = 4; c < C - 4; ++c) {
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
    const int R = _spanR, C = _spanC;
    const float* __restrict f = _cfa;
    const float* __restrict g = _rgb[kGreen];
    const float* __restrict pq = _pq;
    float* __restrict toMine = _row.data();
    float* __restrict toOther = _row2.data();
    for (int r = m; r < R - m; ++r) {
      const int own = ownColour(r);
      const float* __restrict pick = notGreen(r);
      float* __restrict mine = _rgb[own];
      float* __restrict other = _rgb[2 - own];
      const float* __restrict base = own == kRed ? baseBlue : baseRed;
      TELVANE_NO_DEPENDENCE
      for (int c = m; c < C - m; ++c) {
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
      for (int c = m; c < C - m; ++c) {
        mine[r * S + c] = toMine[c];
        other[r * S + c] = toOther[c];
      }
    }
  }

  // Red and blue at green sites: the base plus the residuals of the four neighbours along the
  // chosen direction.
  TELVANE_INLINE void redBlueAtGreen(int m, const float* baseRed, const float* baseBlue) {
    const int R = _spanR, C = _spanC;
    const float* __restrict g = _rgb[kGreen];
    const float* __restrict vh = _vh;
    float* __restrict gN = _row.data();
    float* __restrict gS = _row2.data();
    for (int r = m; r < R - m; ++r) {
      const float* __restrict pick = notGreen(r);
      for (int ch : {kRed, kBlue}) {
        const float* __restrict x = _rgb[ch];
        const float* __restrict base = ch == kRed ? baseRed : baseBlue;
        // Results of the row apart first: the loop reads the plane it changes.
        float* __restrict out = ch == kRed ? gN : gS;
        for (int c = m; c < C - m; ++c) {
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
      float* __restrict red = _rgb[kRed] + r * S;
      float* __restrict blue = _rgb[kBlue] + r * S;
      for (int c = m; c < C - m; ++c) {
        red[c] = gN[c];
        blue[c] = gS[c];
      }
    }
  }

  // Green at red and blue sites again, now that the colour differences at the green neighbours
  // are known: the own colour plus their mean along the chosen direction.
  TELVANE_INLINE void refineGreen(int m = kFull + 1) {
    const int R = _spanR, C = _spanC;
    const float* __restrict f = _cfa;
    const float* __restrict vh = _vh;
    float* __restrict g = _rgb[kGreen];
    float* __restrict out = _row.data();
    for (int r = m; r < R - m; ++r) {
      const float* __restrict x = _rgb[ownColour(r)];
      const float* __restrict pick = notGreen(r);
      for (int c = m; c < C - m; ++c) {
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
      for (int c = m; c < C - m; ++c) to[c] = out[c];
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
    fitMoments(ch, _sum[0], _sum[1], _sum[2], _hp0, _hp1);
    fitLine(_sum[0], _sum[1], _sum[2], _hp0, _hp1, _lpf, _sum[3]);
    fitMean(_lpf, _sum[3], _sum[0], _sum[1], out);
    residualEnergies(ch, out, _sum[0], _sum[1], _sum[2], _sum[3]);
    baseBlend(_sum[0], _sum[1], _sum[2], _sum[3], out);
  }

  static constexpr int kFit0 = kFull + 1, kFit1 = kFit0 + kFit, kFit2 = kFit1 + kFit,
                       kFit3 = kFit2 + kFit;

  // Column sums of the fit's moments over the channel's sites.
  TELVANE_INLINE void fitMoments(int ch, float* __restrict sN, float* __restrict sG,
                                 float* __restrict sX, float* __restrict sGG,
                                 float* __restrict sGX) const {
    const int R = _spanR, C = _spanC;
    const float* __restrict f = _cfa;
    const float* __restrict g = _rgb[kGreen];
    for (int r = kFit1; r < R - kFit1; ++r) {
      // Rows two apart have the same sites.
      const float* __restrict even = sitesOf(ch, r);
      const float* __restrict odd = sitesOf(ch, r + 1);
      for (int c = kFit0; c < C - kFit0; ++c) {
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
  TELVANE_INLINE void fitLine(const float* __restrict sN, const float* __restrict sG,
                              const float* __restrict sX, const float* __restrict sGG,
                              const float* __restrict sGX, float* __restrict slope,
                              float* __restrict offset) const {
    const int R = _spanR, C = _spanC;
    for (int r = kFit1; r < R - kFit1; ++r) {
      for (int c = kFit1; c < C - kFit1; ++c) {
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
    const int R = _spanR, C = _spanC;
    const float* __restrict g = _rgb[kGreen];
    for (int r = kFit2; r < R - kFit2; ++r) {
      for (int c = kFit1; c < C - kFit1; ++c) {
        const int i = r * S + c;
        colA[i] = slope[i - S] + slope[i] + slope[i + S];
        colB[i] = offset[i - S] + offset[i] + offset[i + S];
      }
    }
    constexpr float norm = 1.0f / 9.0f;
    for (int r = kFit2; r < R - kFit2; ++r) {
      for (int c = kFit2; c < C - kFit2; ++c) {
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
    const int R = _spanR, C = _spanC;
    const float* __restrict f = _cfa;
    const float* __restrict g = _rgb[kGreen];
    for (int r = kFit3; r < R - kFit3; ++r) {
      // Rows two apart have the same sites.
      const float* __restrict even = sitesOf(ch, r);
      const float* __restrict odd = sitesOf(ch, r + 1);
      for (int c = kFit2; c < C - kFit2; ++c) {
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
    const int R = _spanR, C = _spanC;
    const float* __restrict g = _rgb[kGreen];
    for (int r = kFit3; r < R - kFit3; ++r) {
      for (int c = kFit3; c < C - kFit3; ++c) {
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

  template <bool kGather>
  TELVANE_INLINE void store(int tileX, int tileY, std::uint16_t* band) const {
    const int width = _s.mosaic->width;
    const int rows = std::min(_s.tileH, _s.mosaic->height - tileY);
    const int cols = std::min(_s.tileW, width - tileX);
    const float* curve = _s.gamma ? srgbCurve().data() : nullptr;
    const float k[3] = {
        curve ? _s.post[0] * kCurveSteps : _s.post[0] * 65535.0f,
        curve ? _s.post[1] * kCurveSteps : _s.post[1] * 65535.0f,
        curve ? _s.post[2] * kCurveSteps : _s.post[2] * 65535.0f,
    };
    // The three channels of a pixel side by side: the output row is written once, in order.
    for (int r = 0; r < rows; ++r) {
      std::uint16_t* dst =
          band + (static_cast<std::size_t>(r) * width + static_cast<std::size_t>(tileX)) * 3;
      const int base = (r + kBorder) * S + kBorder;
      const float* const in[3] = {_rgb[kRed] + base, _rgb[kGreen] + base, _rgb[kBlue] + base};
#if TELVANE_X86_DISPATCH
      if constexpr (kGather) {
        storeRowAvx2(in, k, curve, cols, dst);
        continue;
      }
#endif
      storeRow(in, k, curve, cols, dst);
    }
  }

  const Setup& _s;
  // The rows and columns of the tile's planes in use (the tile and its border).
  const int _spanR, _spanC;
  // Floats per plane, and the planes.
  const std::size_t _plane;
  LargeArray<float> _planes;
  float *_cfa, *_hp0, *_hp1, *_vh, *_pq, *_lpf;
  float* _rgb[3];
  // The red and blue residual bases, and scratch planes of the fit.
  float *_base[2], *_sum[4];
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

// The bands (one tile high) in production and the reader's place. Workers take tiles in reading
// order; a tile's band must fit in the buffers (fewer than kSlots bands ahead of the one being
// read), so the workers run at most that far ahead of the writer and memory stays small.
struct DevelopedRows::State {
  static constexpr int kSlots = 3;

  Setup setup;
  int width = 0, height = 0, tilesX = 0, bands = 0;
  // Not value-initialised: every sample is written before it is read.
  LargeArray<std::uint16_t> slots[kSlots];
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
      worker.run((tile % tilesX) * setup.tileW, band * setup.tileH, slots[band % kSlots].get());
      std::lock_guard<std::mutex> guard(lock);
      if (++doneTiles[band % kSlots] == tilesX) {
        doneTiles[band % kSlots] = 0;
        readyBand[band % kSlots] = band;
        changed.notify_all();
      }
    }
  }

  const std::uint16_t* row(int y) {
    const int band = y / setup.tileH;
    std::unique_lock<std::mutex> guard(lock);
    if (band > readerBand) {
      readerBand = band;
      changed.notify_all();
    }
    changed.wait(guard, [&] { return readyBand[band % kSlots] == band; });
    return slots[band % kSlots].get() +
           static_cast<std::size_t>(y - band * setup.tileH) * width * 3;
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
  s.tileW = tileSide(m.width);
  s.tileH = tileSide(m.height);
#if TELVANE_X86_DISPATCH
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && options.vectors != DevelopOptions::Vectors::baseline) s.isa = Isa::avx2;
#endif
#if TELVANE_AVX512
  static const bool avx512 =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq");
  if (avx512 && options.vectors == DevelopOptions::Vectors::widest) s.isa = Isa::avx512;
#endif

  State& st = *_s;
  st.width = m.width;
  st.height = m.height;
  st.tilesX = (m.width + s.tileW - 1) / s.tileW;
  st.bands = (m.height + s.tileH - 1) / s.tileH;
  // Everything is allocated here, before any thread starts: a failure is a plain bad_alloc.
  for (auto& slot : st.slots)
    slot = allocateLarge<std::uint16_t>(static_cast<std::size_t>(s.tileH) * m.width * 3);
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
