#include "develop.h"

#include "large_buffer.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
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

// The tile's planes hold each row's sites split by column parity: the even columns, then the odd
// ones, kHalf floats apart. A step that keeps its result at every other site of a row (the red
// and blue sites, or the green ones) then reads and writes runs of adjacent floats, which the
// compiler turns into vector code, and computes only the sites it keeps; a step over every site
// runs over each half in turn. Tile sides and borders are even, so a plane's column parity is
// the picture's.
constexpr int kHalf = (kSpan / 2 + 7) / 8 * 8;
constexpr int kRow = 2 * kHalf;

// A row of pixels [first, n) (first even) from the three planes' rows `in`, column c at
// in[channel][c & 1][c >> 1], to interleaved 16-bit RGB; `curve` null for linear output.
inline void storeRow(const float* const in[3][2], const float k[3], const float* curve, int first,
                     int n, std::uint16_t* __restrict dst) {
  for (int c = first; c < n; ++c)
    for (int ch = 0; ch < 3; ++ch) {
      const float x = in[ch][c & 1][c >> 1];
      dst[c * 3 + ch] = curve ? curveSample(curve, x, k[ch]) : linearSample(x, k[ch]);
    }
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

// storeRow with AVX2: eight pixels at a time (four of each half, put back in column order), the
// curve's points fetched with gathers. Each lane does curveSample's or linearSample's
// operations: max and min select as std::max(0, x) and std::min(top, x) do (NaN and -0
// included), the conversions truncate, no FMA.
__attribute__((target("avx2"))) inline void storeRowAvx2(const float* const in[3][2],
                                                         const float k[3], const float* curve,
                                                         int n, std::uint16_t* __restrict dst) {
  const __m256 zero = _mm256_setzero_ps(), half = _mm256_set1_ps(0.5f);
  const __m256 top = _mm256_set1_ps(curve ? static_cast<float>(kCurveSteps) : 65535.0f);
  const __m256 scale[3] = {_mm256_set1_ps(k[0]), _mm256_set1_ps(k[1]), _mm256_set1_ps(k[2])};
  int c = 0;
  for (; c + 8 <= n; c += 8) {
    __m128i samples[3];
    for (int ch = 0; ch < 3; ++ch) {
      const __m128 even = _mm_loadu_ps(in[ch][0] + c / 2), odd = _mm_loadu_ps(in[ch][1] + c / 2);
      const __m256 x = _mm256_set_m128(_mm_unpackhi_ps(even, odd), _mm_unpacklo_ps(even, odd));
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
  storeRow(in, k, curve, c, n, dst);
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

#define TELVANE_INLINE inline __attribute__((always_inline))
// The loop's stores never meet its loads (results go to another plane, a scratch row or sites
// the loop does not read), which the compiler cannot prove through the many neighbour reads.
#if defined(__GNUC__) && !defined(__clang__)
#define TELVANE_NO_DEPENDENCE _Pragma("GCC ivdep")
#else
#define TELVANE_NO_DEPENDENCE
#endif
// Inside a step's loop over half P of a row: the index of the site dr rows and dc columns from
// site i.
#define TELVANE_AT(dr, dc) (i + at<P>(dr, dc))

class TileWorker {
 public:
  explicit TileWorker(const Setup& s)
      : _s(s),
        _spanR(s.tileH + 2 * kBorder),
        _spanC(s.tileW + 2 * kBorder),
        _plane(static_cast<std::size_t>(_spanR) * S + 32),
        _planes(allocateLarge<float>(kPlanes * _plane)),
        _row(S),
        _row2(S),
        _sums(5 * S),
        _rings(6 * S) {
    // One block for every plane, each of the tile's rows (S apart) and 128 bytes more: the
    // planes' sites at the same index then do not all fall in the same cache sets, which they
    // would 4 KiB apart. Filled by prepare().
    float* next = _planes.get();
    for (float** plane : {&_cfa, &_vh, &_pq, &_lpf, &_rgb[0], &_rgb[1], &_rgb[2], &_base[0],
                          &_base[1], &_fit, &_offset}) {
      *plane = next;
      next += _plane;
    }
    // A Bayer mosaic (the only kind accepted) has its green sites on a diagonal: red and blue
    // each have one row and one column parity.
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 2; ++c)
        if (!s.green[r][c]) {
          _rowOf[s.mosaic->cfa[r][c]] = r;
          _columnOf[s.mosaic->cfa[r][c]] = c;
        }
  }

  // Fills the planes with zeros: on the worker's own thread, so that the first touch of their new
  // memory (the system's zeroing of its pages) runs on every core at once.
  void prepare() { std::fill_n(_planes.get(), kPlanes * _plane, 0.0f); }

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
  static constexpr int S = kRow;
  static constexpr int H = kHalf;
  static constexpr std::size_t kPlanes = 11;

  // From a site in the half of column parity P, the offset of the site dr rows and dc columns
  // away (>> of a negative number rounds down).
  template <int P>
  static constexpr int at(int dr, int dc) {
    return dr * S + (((P + dc) & 1) - P) * H + ((P + dc) >> 1);
  }
  // The first and the end index in the half of parity P of the columns [lo, hi), and where the
  // half of row r starts.
  template <int P>
  static constexpr int from(int lo) {
    return (lo - P + 1) >> 1;
  }
  template <int P>
  static constexpr int to(int hi) {
    return (hi - P + 1) >> 1;
  }
  template <int P>
  static constexpr int rowStart(int r) {
    return r * S + P * H;
  }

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

  // Whether the sites of row r with column parity p are not green.
  bool notGreen(int r, int p) const {
    return !_s.green[r & 1][p];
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
        const std::uint16_t* __restrict run = src + x0;
        for (int c = 0; c < C; ++c) line[c] = static_cast<float>(run[c]);
      } else {
        for (int c = 0; c < C; ++c) line[c] = static_cast<float>(src[cols[c]]);
      }
      const float b0 = m.black[r & 1][0], b1 = m.black[r & 1][1];
      const float k0 = _s.scale[r & 1][0], k1 = _s.scale[r & 1][1];
      float* __restrict even = &_cfa[rowStart<0>(r)];
      float* __restrict odd = &_cfa[rowStart<1>(r)];
      for (int j = 0; j < C / 2; ++j) {
        even[j] = clamp01((line[2 * j] - b0) * k0);
        odd[j] = clamp01((line[2 * j + 1] - b1) * k1);
      }
      // Green's plane holds the green samples as they are.
      if (!notGreen(r, 0)) std::copy_n(even, C / 2, _rgb[kGreen] + rowStart<0>(r));
      if (!notGreen(r, 1)) std::copy_n(odd, C / 2, _rgb[kGreen] + rowStart<1>(r));
    }
  }

  // The squared high-pass of the samples along the directions (R0, C0) into the row hp0 and
  // (R1, C1) into hp1 (laid out as a plane's row), at the sites of half P of row r.
  template <int P, int R0, int C0, int R1, int C1>
  TELVANE_INLINE void highPasses(int r, float* __restrict hp0, float* __restrict hp1) {
    const float* __restrict f = _cfa;
    const int b = rowStart<P>(r), end = to<P>(_spanC - 3);
    for (int j = from<P>(3); j < end; ++j) {
      const int i = b + j, k = P * H + j;
      hp0[k] = sq((f[TELVANE_AT(-3 * R0, -3 * C0)] - f[TELVANE_AT(-R0, -C0)] -
                   f[TELVANE_AT(R0, C0)] + f[TELVANE_AT(3 * R0, 3 * C0)]) -
                  3.0f * (f[TELVANE_AT(-2 * R0, -2 * C0)] + f[TELVANE_AT(2 * R0, 2 * C0)]) +
                  6.0f * f[i]);
      hp1[k] = sq((f[TELVANE_AT(-3 * R1, -3 * C1)] - f[TELVANE_AT(-R1, -C1)] -
                   f[TELVANE_AT(R1, C1)] + f[TELVANE_AT(3 * R1, 3 * C1)]) -
                  3.0f * (f[TELVANE_AT(-2 * R1, -2 * C1)] + f[TELVANE_AT(2 * R1, 2 * C1)]) +
                  6.0f * f[i]);
    }
  }

  // Of the two high-passes summed over three sites along their directions, the first's share,
  // at row r: the high-passes of rows r - 1, r and r + 1 are in ring[(row) % 3] (hp0's) and
  // ring[3 + (row) % 3] (hp1's).
  template <int P, int R0, int C0, int R1, int C1>
  TELVANE_INLINE void directionShare(int r, float* const ring[6], float* __restrict out) {
    const float* __restrict a0 = ring[(r - R0 + 3) % 3];
    const float* __restrict a1 = ring[r % 3];
    const float* __restrict a2 = ring[(r + R0) % 3];
    const float* __restrict o0 = ring[3 + (r - R1 + 3) % 3];
    const float* __restrict o1 = ring[3 + r % 3];
    const float* __restrict o2 = ring[3 + (r + R1) % 3];
    const int b = rowStart<P>(r), end = to<P>(_spanC - 4);
    for (int j = from<P>(4); j < end; ++j) {
      const int i = b + j, k = P * H + j;
      const float a = std::max(kEpsSq, a0[k + at<P>(0, -C0)] + a1[k] + a2[k + at<P>(0, C0)]);
      const float o = std::max(kEpsSq, o0[k + at<P>(0, -C1)] + o1[k] + o2[k + at<P>(0, C1)]);
      out[i] = a / (a + o);
    }
  }
  // Both, a row at a time: the high-passes of three rows are all the share of a row reads.
  template <int R0, int C0, int R1, int C1>
  TELVANE_INLINE void direction(float* out) {
    float* ring[6];
    for (int n = 0; n < 6; ++n) ring[n] = _rings.data() + n * S;
    const int R = _spanR;
    for (int r = 3; r < R - 3; ++r) {
      highPasses<0, R0, C0, R1, C1>(r, ring[r % 3], ring[3 + r % 3]);
      highPasses<1, R0, C0, R1, C1>(r, ring[r % 3], ring[3 + r % 3]);
      if (r - 1 >= 4 && r - 1 < R - 4) {
        directionShare<0, R0, C0, R1, C1>(r - 1, ring, out);
        directionShare<1, R0, C0, R1, C1>(r - 1, ring, out);
      }
    }
  }

  // How much the picture varies vertically against horizontally at every site (0.5: alike;
  // towards 1: vertical variation dominates, so interpolate horizontally).
  TELVANE_INLINE void directionVH() {
    direction<1, 0, 0, 1>(_vh);
  }

  template <int P>
  TELVANE_INLINE void lowPassHalf(int r) {
    const float* __restrict f = _cfa;
    float* __restrict lpf = _lpf;
    const int b = rowStart<P>(r), end = to<P>(_spanC - 1);
    for (int j = from<P>(1); j < end; ++j) {
      const int i = b + j;
      lpf[i] = f[i] + 0.5f * (f[i - S] + f[i + S] + f[TELVANE_AT(0, -1)] + f[TELVANE_AT(0, 1)]) +
               0.25f * (f[TELVANE_AT(-1, -1)] + f[TELVANE_AT(-1, 1)] + f[TELVANE_AT(1, -1)] +
                        f[TELVANE_AT(1, 1)]);
    }
  }
  TELVANE_INLINE void lowPass() {
    for (int r = 1; r < _spanR - 1; ++r) {
      lowPassHalf<0>(r);
      lowPassHalf<1>(r);
    }
  }

  template <int P>
  static TELVANE_INLINE float discriminate(const float* __restrict dir, int i) {
    const float central = dir[i];
    const float around = 0.25f * (dir[TELVANE_AT(-1, -1)] + dir[TELVANE_AT(-1, 1)] +
                                  dir[TELVANE_AT(1, -1)] + dir[TELVANE_AT(1, 1)]);
    return std::fabs(0.5f - central) < std::fabs(0.5f - around) ? around : central;
  }

  template <int P>
  TELVANE_INLINE void greenAtRedBlueHalf(int r) {
    const float* __restrict f = _cfa;
    const float* __restrict lp = _lpf;
    const float* __restrict vh = _vh;
    float* __restrict g = _rgb[kGreen];
    const int b = rowStart<P>(r), end = to<P>(_spanC - 5);
    for (int j = from<P>(5); j < end; ++j) {
      const int i = b + j;
      const float fw1 = f[TELVANE_AT(0, -1)], fe1 = f[TELVANE_AT(0, 1)];
      const float fw2 = f[TELVANE_AT(0, -2)], fe2 = f[TELVANE_AT(0, 2)];
      const float nG = kEps + std::fabs(f[i - S] - f[i + S]) + std::fabs(f[i] - f[i - 2 * S]) +
                       std::fabs(f[i - S] - f[i - 3 * S]) + std::fabs(f[i - 2 * S] - f[i - 4 * S]);
      const float sG = kEps + std::fabs(f[i - S] - f[i + S]) + std::fabs(f[i] - f[i + 2 * S]) +
                       std::fabs(f[i + S] - f[i + 3 * S]) + std::fabs(f[i + 2 * S] - f[i + 4 * S]);
      const float wG = kEps + std::fabs(fw1 - fe1) + std::fabs(f[i] - fw2) +
                       std::fabs(fw1 - f[TELVANE_AT(0, -3)]) +
                       std::fabs(fw2 - f[TELVANE_AT(0, -4)]);
      const float eG = kEps + std::fabs(fw1 - fe1) + std::fabs(f[i] - fe2) +
                       std::fabs(fe1 - f[TELVANE_AT(0, 3)]) + std::fabs(fe2 - f[TELVANE_AT(0, 4)]);
      const float twice = 2.0f * lp[i];
      const float nE = f[i - S] * twice / (kEps + lp[i] + lp[i - 2 * S]);
      const float sE = f[i + S] * twice / (kEps + lp[i] + lp[i + 2 * S]);
      const float wE = fw1 * twice / (kEps + lp[i] + lp[TELVANE_AT(0, -2)]);
      const float eE = fe1 * twice / (kEps + lp[i] + lp[TELVANE_AT(0, 2)]);
      const float vHa =
          0.5f * (f[i - S] + f[i + S]) + 0.25f * (2 * f[i] - f[i - 2 * S] - f[i + 2 * S]);
      const float hHa = 0.5f * (fw1 + fe1) + 0.25f * (2 * f[i] - fw2 - fe2);
      const float vEst = kRatioPart * (sG * nE + nG * sE) / (nG + sG) + kHaPart * vHa;
      const float hEst = kRatioPart * (eG * wE + wG * eE) / (eG + wG) + kHaPart * hHa;
      const float d = discriminate<P>(vh, i);
      g[i] = clamp01(d * hEst + (1.0f - d) * vEst);
    }
  }
  // Green at the red and blue sites (the green sites' samples are already there, from the
  // load; no later step reads the red and blue sites that this leaves out, nearer than 5 sites
  // to the tile's edge).
  TELVANE_INLINE void greenAtRedBlue() {
    const int R = _spanR;
    for (int r = 5; r < R - 5; ++r) {
      if (notGreen(r, 0)) greenAtRedBlueHalf<0>(r);
      if (notGreen(r, 1)) greenAtRedBlueHalf<1>(r);
    }
  }

  // The same discrimination along the two diagonals.
  TELVANE_INLINE void directionPQ() {
    direction<1, 1, 1, -1>(_pq);
  }

  template <int P>
  TELVANE_INLINE void redBlueAtBlueRedHalf(int r, int m, const float* __restrict base,
                                           float* __restrict mine, float* __restrict other) {
    const float* __restrict f = _cfa;
    const float* __restrict g = _rgb[kGreen];
    const float* __restrict pq = _pq;
    const int b = rowStart<P>(r), end = to<P>(_spanC - m);
    TELVANE_NO_DEPENDENCE
    for (int j = from<P>(m); j < end; ++j) {
      const int i = b + j;
      const float d = discriminate<P>(pq, i);
      const float fnw = f[TELVANE_AT(-1, -1)], fne = f[TELVANE_AT(-1, 1)];
      const float fsw = f[TELVANE_AT(1, -1)], fse = f[TELVANE_AT(1, 1)];
      const float nwG = kEps + std::fabs(fnw - fse) + std::fabs(fnw - f[TELVANE_AT(-3, -3)]) +
                        std::fabs(g[i] - g[TELVANE_AT(-2, -2)]);
      const float neG = kEps + std::fabs(fne - fsw) + std::fabs(fne - f[TELVANE_AT(-3, 3)]) +
                        std::fabs(g[i] - g[TELVANE_AT(-2, 2)]);
      const float swG = kEps + std::fabs(fsw - fne) + std::fabs(fsw - f[TELVANE_AT(3, -3)]) +
                        std::fabs(g[i] - g[TELVANE_AT(2, -2)]);
      const float seG = kEps + std::fabs(fse - fnw) + std::fabs(fse - f[TELVANE_AT(3, 3)]) +
                        std::fabs(g[i] - g[TELVANE_AT(2, 2)]);
      const float nwE = fnw - base[TELVANE_AT(-1, -1)];
      const float neE = fne - base[TELVANE_AT(-1, 1)];
      const float swE = fsw - base[TELVANE_AT(1, -1)];
      const float seE = fse - base[TELVANE_AT(1, 1)];
      const float pEst = (nwG * seE + seG * nwE) / (nwG + seG);
      const float qEst = (neG * swE + swG * neE) / (neG + swG);
      mine[i] = f[i];
      other[i] = clamp01(base[i] + (1.0f - d) * pEst + d * qEst);
    }
  }
  // Red at blue sites and blue at red ones: the base there plus the residuals (sample minus base)
  // of the diagonal neighbours along the chosen diagonal (the first pass's base is green); and
  // each site's own sample in its own colour's plane.
  TELVANE_INLINE void redBlueAtBlueRed(int m, const float* baseRed, const float* baseBlue) {
    for (int r = m; r < _spanR - m; ++r) {
      const int own = ownColour(r);
      float* mine = _rgb[own];
      float* other = _rgb[2 - own];
      const float* base = own == kRed ? baseBlue : baseRed;
      if (notGreen(r, 0)) redBlueAtBlueRedHalf<0>(r, m, base, mine, other);
      if (notGreen(r, 1)) redBlueAtBlueRedHalf<1>(r, m, base, mine, other);
    }
  }

  template <int P>
  TELVANE_INLINE void redBlueAtGreenHalf(int r, int m, const float* __restrict x,
                                         const float* __restrict base, float* __restrict out) {
    const float* __restrict g = _rgb[kGreen];
    const float* __restrict vh = _vh;
    const int b = rowStart<P>(r), end = to<P>(_spanC - m);
    for (int j = from<P>(m); j < end; ++j) {
      const int i = b + j;
      const float d = discriminate<P>(vh, i);
      const float xw = x[TELVANE_AT(0, -1)], xe = x[TELVANE_AT(0, 1)];
      const float nG = kEps + std::fabs(g[i] - g[i - 2 * S]) + std::fabs(x[i - S] - x[i + S]) +
                       std::fabs(x[i - S] - x[i - 3 * S]);
      const float sG = kEps + std::fabs(g[i] - g[i + 2 * S]) + std::fabs(x[i + S] - x[i - S]) +
                       std::fabs(x[i + S] - x[i + 3 * S]);
      const float wG = kEps + std::fabs(g[i] - g[TELVANE_AT(0, -2)]) + std::fabs(xw - xe) +
                       std::fabs(xw - x[TELVANE_AT(0, -3)]);
      const float eG = kEps + std::fabs(g[i] - g[TELVANE_AT(0, 2)]) + std::fabs(xe - xw) +
                       std::fabs(xe - x[TELVANE_AT(0, 3)]);
      const float nE = x[i - S] - base[i - S];
      const float sE = x[i + S] - base[i + S];
      const float wE = xw - base[TELVANE_AT(0, -1)];
      const float eE = xe - base[TELVANE_AT(0, 1)];
      const float vEst = (nG * sE + sG * nE) / (nG + sG);
      const float hEst = (eG * wE + wG * eE) / (eG + wG);
      out[P * H + j] = clamp01(base[i] + (1.0f - d) * vEst + d * hEst);
    }
  }
  // A row's results in `src` (at P * H + j), copied into its plane `dst` at half P, columns
  // [m, C - m).
  template <int P>
  TELVANE_INLINE void putHalf(int r, int m, const float* __restrict src, float* __restrict dst) {
    const int b = rowStart<P>(r), end = to<P>(_spanC - m);
    for (int j = from<P>(m); j < end; ++j) dst[b + j] = src[P * H + j];
  }
  // Red and blue at green sites: the base plus the residuals of the four neighbours along the
  // chosen direction. Each row's results go to a scratch row first: the sites they read lie in
  // the planes they change.
  TELVANE_INLINE void redBlueAtGreen(int m, const float* baseRed, const float* baseBlue) {
    float* red = _row.data();
    float* blue = _row2.data();
    for (int r = m; r < _spanR - m; ++r) {
      for (int p = 0; p < 2; ++p) {
        if (notGreen(r, p)) continue;
        if (p == 0) {
          redBlueAtGreenHalf<0>(r, m, _rgb[kRed], baseRed, red);
          redBlueAtGreenHalf<0>(r, m, _rgb[kBlue], baseBlue, blue);
        } else {
          redBlueAtGreenHalf<1>(r, m, _rgb[kRed], baseRed, red);
          redBlueAtGreenHalf<1>(r, m, _rgb[kBlue], baseBlue, blue);
        }
      }
      for (int p = 0; p < 2; ++p) {
        if (notGreen(r, p)) continue;
        if (p == 0) {
          putHalf<0>(r, m, red, _rgb[kRed]);
          putHalf<0>(r, m, blue, _rgb[kBlue]);
        } else {
          putHalf<1>(r, m, red, _rgb[kRed]);
          putHalf<1>(r, m, blue, _rgb[kBlue]);
        }
      }
    }
  }

  template <int P>
  TELVANE_INLINE void refineGreenHalf(int r, int m, const float* __restrict x,
                                      float* __restrict out) {
    const float* __restrict f = _cfa;
    const float* __restrict vh = _vh;
    const float* __restrict g = _rgb[kGreen];
    const int b = rowStart<P>(r), end = to<P>(_spanC - m);
    for (int j = from<P>(m); j < end; ++j) {
      const int i = b + j;
      // Each side's colour difference weighted by the inverse of the gradient towards it.
      const float acrossH = std::fabs(f[TELVANE_AT(0, -1)] - f[TELVANE_AT(0, 1)]);
      const float acrossV = std::fabs(f[i - S] - f[i + S]);
      const float wW = 1.0f / (kEps + acrossH + std::fabs(f[i] - f[TELVANE_AT(0, -2)]));
      const float wE = 1.0f / (kEps + acrossH + std::fabs(f[i] - f[TELVANE_AT(0, 2)]));
      const float wN = 1.0f / (kEps + acrossV + std::fabs(f[i] - f[i - 2 * S]));
      const float wS = 1.0f / (kEps + acrossV + std::fabs(f[i] - f[i + 2 * S]));
      const float own = 0.5f * (g[i] - x[i]);
      const float h = 0.5f *
                          (wW * (g[TELVANE_AT(0, -1)] - x[TELVANE_AT(0, -1)]) +
                           wE * (g[TELVANE_AT(0, 1)] - x[TELVANE_AT(0, 1)])) /
                          (wW + wE) +
                      own;
      const float v =
          0.5f * (wN * (g[i - S] - x[i - S]) + wS * (g[i + S] - x[i + S])) / (wN + wS) + own;
      const float d = discriminate<P>(vh, i);
      out[P * H + j] = clamp01(x[i] + d * h + (1.0f - d) * v);
    }
  }
  // Green at red and blue sites again, now that the colour differences at the green neighbours
  // are known: the own colour plus their mean along the chosen direction. Written after the
  // row: it reads the green of the row's own sites.
  TELVANE_INLINE void refineGreen(int m = kFull + 1) {
    float* out = _row.data();
    for (int r = m; r < _spanR - m; ++r) {
      const float* x = _rgb[ownColour(r)];
      if (notGreen(r, 0)) refineGreenHalf<0>(r, m, x, out);
      if (notGreen(r, 1)) refineGreenHalf<1>(r, m, x, out);
      if (notGreen(r, 0)) putHalf<0>(r, m, out, _rgb[kGreen]);
      if (notGreen(r, 1)) putHalf<1>(r, m, out, _rgb[kGreen]);
    }
  }

  // The sum of the five values of p along the row centred on i, of which those of one column
  // parity are 0 and left out (the sum is the same: x + 0 is x, and where the sum is 0 at most
  // its sign can differ). kSum 1: the values in the site's own half, 2: in the other half.
  template <int P, int kSum>
  static TELVANE_INLINE float sum5(const float* __restrict p, int i) {
    static_assert(kSum == 1 || kSum == 2);
    if constexpr (kSum == 1) return p[TELVANE_AT(0, -2)] + p[i] + p[TELVANE_AT(0, 2)];
    return p[TELVANE_AT(0, -1)] + p[TELVANE_AT(0, 1)];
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
    // The moments and energies are sums along columns that the next step sums along its row:
    // each row's go to scratch rows (laid out as a plane's row) and are used at once, so they
    // never travel through the cache as whole planes. The fitted base goes to a plane of its
    // own, from which the blend writes `out`.
    float* sums[5];
    for (int n = 0; n < 5; ++n) sums[n] = _sums.data() + n * S;
    for (int r = kFit1; r < _spanR - kFit1; ++r) {
      fitMoments(ch, r, sums[0], sums[1], sums[2], sums[3], sums[4]);
      fitLine(ch, r, sums[0], sums[1], sums[2], sums[3], sums[4], _lpf, _offset);
    }
    fitMean(_lpf, _offset, _fit);
    for (int r = kFit3; r < _spanR - kFit3; ++r) {
      residualEnergies(ch, r, _fit, sums[0], sums[1], sums[2], sums[3]);
      baseBlend(ch, r, sums[0], sums[1], sums[2], sums[3], _fit, out);
    }
  }

  static constexpr int kFit0 = kFull + 1, kFit1 = kFit0 + kFit, kFit2 = kFit1 + kFit,
                       kFit3 = kFit2 + kFit;

  // Column sums of the fit's moments over the channel's sites, which are every other site of
  // every other row, all in column parity P: only at those (the other half's sums would be sums
  // of zeros, never read), and only of the channel's rows (kOwn: rows r - 2, r and r + 2; else
  // r - 1 and r + 1). Each is the 5-row sum of weight times value without its terms of weight
  // 0, which are +0 (0 times a sample or green, both at least 0): the same value.
  template <int P, bool kOwn>
  TELVANE_INLINE void fitMomentsRun(int r, float* __restrict sN, float* __restrict sG,
                                    float* __restrict sX, float* __restrict sGG,
                                    float* __restrict sGX) const {
    const float* __restrict f = _cfa;
    const float* __restrict g = _rgb[kGreen];
    const int b = rowStart<P>(r), end = to<P>(_spanC - kFit0);
    for (int j = from<P>(kFit0); j < end; ++j) {
      const int i = b + j, k = P * H + j;
      if constexpr (kOwn) {
        const float g0 = g[i - 2 * S], g2 = g[i], g4 = g[i + 2 * S];
        const float x0 = f[i - 2 * S], x2 = f[i], x4 = f[i + 2 * S];
        sN[k] = 3.0f;
        sG[k] = g0 + g2 + g4;
        sX[k] = x0 + x2 + x4;
        sGG[k] = g0 * g0 + g2 * g2 + g4 * g4;
        sGX[k] = g0 * x0 + g2 * x2 + g4 * x4;
      } else {
        const float g1 = g[i - S], g3 = g[i + S];
        const float x1 = f[i - S], x3 = f[i + S];
        sN[k] = 2.0f;
        sG[k] = g1 + g3;
        sX[k] = x1 + x3;
        sGG[k] = g1 * g1 + g3 * g3;
        sGX[k] = g1 * x1 + g3 * x3;
      }
    }
  }
  TELVANE_INLINE void fitMoments(int ch, int r, float* sN, float* sG, float* sX, float* sGG,
                                 float* sGX) const {
    const bool own = (r & 1) == _rowOf[ch];
    if (_columnOf[ch] == 0) {
      if (own)
        fitMomentsRun<0, true>(r, sN, sG, sX, sGG, sGX);
      else
        fitMomentsRun<0, false>(r, sN, sG, sX, sGG, sGX);
    } else {
      if (own)
        fitMomentsRun<1, true>(r, sN, sG, sX, sGG, sGX);
      else
        fitMomentsRun<1, false>(r, sN, sG, sX, sGG, sGX);
    }
  }

  // The line through each window's samples (row sums of the moments, then least squares).
  template <int P, int kSum>
  TELVANE_INLINE void fitLineHalf(int r, const float* __restrict sN, const float* __restrict sG,
                                  const float* __restrict sX, const float* __restrict sGG,
                                  const float* __restrict sGX, float* __restrict slope,
                                  float* __restrict offset) const {
    const int b = rowStart<P>(r), end = to<P>(_spanC - kFit1);
    for (int j = from<P>(kFit1); j < end; ++j) {
      const int i = b + j, k = P * H + j;
      // Every 5 x 5 window holds at least four sites of each of red and blue.
      const float inv = 1.0f / sum5<P, kSum>(sN, k);
      const float mg = sum5<P, kSum>(sG, k) * inv, mx = sum5<P, kSum>(sX, k) * inv;
      const float var = sum5<P, kSum>(sGG, k) * inv - mg * mg;
      const float cov = sum5<P, kSum>(sGX, k) * inv - mg * mx;
      const float a = std::min(kMaxSlope, std::max(0.0f, cov / (var + kFitEps)));
      slope[i] = a;
      offset[i] = mx - a * mg;
    }
  }
  // (With the channel in one column parity, the sums skip the other half's zeros: all sums of
  // values of at least 0, so the same.)
  TELVANE_INLINE void fitLine(int ch, int r, const float* sN, const float* sG, const float* sX,
                              const float* sGG, const float* sGX, float* slope,
                              float* offset) const {
    if (_columnOf[ch] == 0) {
      fitLineHalf<0, 1>(r, sN, sG, sX, sGG, sGX, slope, offset);
      fitLineHalf<1, 2>(r, sN, sG, sX, sGG, sGX, slope, offset);
    } else {
      fitLineHalf<0, 2>(r, sN, sG, sX, sGG, sGX, slope, offset);
      fitLineHalf<1, 1>(r, sN, sG, sX, sGG, sGX, slope, offset);
    }
  }

  // The mean of the lines of the windows around each site, at its green.
  template <int P>
  TELVANE_INLINE void fitColumns(int r, const float* __restrict slope,
                                 const float* __restrict offset, float* __restrict colA,
                                 float* __restrict colB) const {
    const int b = rowStart<P>(r), end = to<P>(_spanC - kFit1);
    for (int j = from<P>(kFit1); j < end; ++j) {
      const int i = b + j, k = P * H + j;
      colA[k] = slope[i - S] + slope[i] + slope[i + S];
      colB[k] = offset[i - S] + offset[i] + offset[i + S];
    }
  }
  template <int P>
  TELVANE_INLINE void fitMeanHalf(int r, const float* __restrict colA, const float* __restrict colB,
                                  float* __restrict out) const {
    constexpr float norm = 1.0f / 9.0f;
    const float* __restrict g = _rgb[kGreen];
    const int b = rowStart<P>(r), end = to<P>(_spanC - kFit2);
    for (int j = from<P>(kFit2); j < end; ++j) {
      const int i = b + j, k = P * H + j;
      out[i] = ((colA[k + at<P>(0, -1)] + colA[k] + colA[k + at<P>(0, 1)]) * g[i] +
                colB[k + at<P>(0, -1)] + colB[k] + colB[k + at<P>(0, 1)]) *
               norm;
    }
  }
  TELVANE_INLINE void fitMean(const float* slope, const float* offset, float* out) {
    // A row's column sums in the scratch rows (as a plane's row), then its mean.
    float* colA = _row.data();
    float* colB = _row2.data();
    for (int r = kFit2; r < _spanR - kFit2; ++r) {
      fitColumns<0>(r, slope, offset, colA, colB);
      fitColumns<1>(r, slope, offset, colA, colB);
      fitMeanHalf<0>(r, colA, colB, out);
      fitMeanHalf<1>(r, colA, colB, out);
    }
  }

  // Column sums, at the channel's sites (as fitMomentsRun), of the squared residuals of the
  // fitted base and of green, and of the colour difference and the number of sites: the 5-row
  // sums of weight times value with the terms of weight 0 left out. Squares and counts are the
  // same; the colour difference's sum
  // can differ only in the sign of a 0 (its terms of weight 0 are 0 times a difference, -0 where
  // that is negative), which baseBlend's result does not show: there a mean difference of -0
  // and +0 give the same products, and green (at least +0) plus either is the same.
  template <int P, bool kOwn>
  TELVANE_INLINE void residualEnergiesRun(int r, const float* __restrict fit,
                                          float* __restrict eFit, float* __restrict eDiff,
                                          float* __restrict sDiff, float* __restrict count) const {
    const float* __restrict f = _cfa;
    const float* __restrict g = _rgb[kGreen];
    const int b = rowStart<P>(r), end = to<P>(_spanC - kFit2);
    for (int j = from<P>(kFit2); j < end; ++j) {
      const int i = b + j, k = P * H + j;
      if constexpr (kOwn) {
        const float t0 = f[i - 2 * S] - fit[i - 2 * S], t2 = f[i] - fit[i],
                    t4 = f[i + 2 * S] - fit[i + 2 * S];
        const float d0 = f[i - 2 * S] - g[i - 2 * S], d2 = f[i] - g[i],
                    d4 = f[i + 2 * S] - g[i + 2 * S];
        eFit[k] = t0 * t0 + t2 * t2 + t4 * t4;
        eDiff[k] = d0 * d0 + d2 * d2 + d4 * d4;
        sDiff[k] = d0 + d2 + d4;
        count[k] = 3.0f;
      } else {
        const float t1 = f[i - S] - fit[i - S], t3 = f[i + S] - fit[i + S];
        const float d1 = f[i - S] - g[i - S], d3 = f[i + S] - g[i + S];
        eFit[k] = t1 * t1 + t3 * t3;
        eDiff[k] = d1 * d1 + d3 * d3;
        sDiff[k] = d1 + d3;
        count[k] = 2.0f;
      }
    }
  }
  TELVANE_INLINE void residualEnergies(int ch, int r, const float* fit, float* eFit, float* eDiff,
                                       float* sDiff, float* count) const {
    const bool own = (r & 1) == _rowOf[ch];
    if (_columnOf[ch] == 0) {
      if (own)
        residualEnergiesRun<0, true>(r, fit, eFit, eDiff, sDiff, count);
      else
        residualEnergiesRun<0, false>(r, fit, eFit, eDiff, sDiff, count);
    } else {
      if (own)
        residualEnergiesRun<1, true>(r, fit, eFit, eDiff, sDiff, count);
      else
        residualEnergiesRun<1, false>(r, fit, eFit, eDiff, sDiff, count);
    }
  }

  // Where the fitted base leaves larger residuals around a site than green plus the local mean
  // colour difference does, the base leans to the latter, in proportion to the two energies.
  template <int P, int kSum>
  TELVANE_INLINE void baseBlendHalf(int r, const float* __restrict eFit,
                                    const float* __restrict eDiff, const float* __restrict sDiff,
                                    const float* __restrict count, const float* __restrict fit,
                                    float* __restrict out) const {
    const float* __restrict g = _rgb[kGreen];
    const int b = rowStart<P>(r), end = to<P>(_spanC - kFit3);
    for (int j = from<P>(kFit3); j < end; ++j) {
      const int i = b + j, k = P * H + j;
      const float et = sum5<P, kSum>(eFit, k), dg = sum5<P, kSum>(sDiff, k);
      const float meanDiff = dg / sum5<P, kSum>(count, k);
      // The colour difference's energy about its local mean (at least 0: written as a sum,
      // which the compiler vectorises here and a max it did not).
      const float spread = sum5<P, kSum>(eDiff, k) - dg * meanDiff;
      const float eg = 0.5f * (spread + std::fabs(spread));
      const float w = (eg + 1e-12f) / (et + eg + 2e-12f);
      out[i] = w * fit[i] + (1.0f - w) * (g[i] + meanDiff);
    }
  }
  TELVANE_INLINE void baseBlend(int ch, int r, const float* eFit, const float* eDiff,
                                const float* sDiff, const float* count, const float* fit,
                                float* out) const {
    if (_columnOf[ch] == 0) {
      baseBlendHalf<0, 1>(r, eFit, eDiff, sDiff, count, fit, out);
      baseBlendHalf<1, 2>(r, eFit, eDiff, sDiff, count, fit, out);
    } else {
      baseBlendHalf<0, 2>(r, eFit, eDiff, sDiff, count, fit, out);
      baseBlendHalf<1, 1>(r, eFit, eDiff, sDiff, count, fit, out);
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
      // The tile's first column (kBorder, even) is the first of its half's run.
      const int o = (r + kBorder) * S + kBorder / 2;
      const float* const in[3][2] = {{_rgb[kRed] + o, _rgb[kRed] + o + H},
                                     {_rgb[kGreen] + o, _rgb[kGreen] + o + H},
                                     {_rgb[kBlue] + o, _rgb[kBlue] + o + H}};
#if TELVANE_X86_DISPATCH
      if constexpr (kGather) {
        storeRowAvx2(in, k, curve, cols, dst);
        continue;
      }
#endif
      storeRow(in, k, curve, 0, cols, dst);
    }
  }

  const Setup& _s;
  // The rows and columns of the tile's planes in use (the tile and its border).
  const int _spanR, _spanC;
  // Floats per plane, and the planes.
  const std::size_t _plane;
  LargeArray<float> _planes;
  float *_cfa, *_vh, *_pq, *_lpf;
  float* _rgb[3];
  // The red and blue residual bases, and the fit's offsets (its slopes go to _lpf) and fitted
  // base.
  float *_base[2], *_offset, *_fit;
  // Rows of scratch: two, five for the residual base's sums, and two rings of three rows for
  // the direction maps' high-passes.
  std::vector<float> _row, _row2, _sums, _rings;
  // Whether the green sites lie on a diagonal, and then the row and column parity of red's and
  // blue's sites.
  int _rowOf[3] = {}, _columnOf[3] = {};
};

#undef TELVANE_AT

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
    worker.prepare();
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
  if (!isBayer(m.cfa)) throw std::invalid_argument("not a Bayer mosaic");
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
