#include "integration.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace stack {
namespace {

// Student's t cumulative distribution with `nu` degrees of freedom at t >= 0 (Simpson's rule
// on the density; only used to fill a table once per stack).
double tCdf(double t, double nu) {
  const double c =
      std::exp(std::lgamma((nu + 1) / 2) - std::lgamma(nu / 2)) / std::sqrt(nu * std::numbers::pi);
  auto f = [&](double x) { return c * std::pow(1 + x * x / nu, -(nu + 1) / 2); };
  const int steps = 400;
  const double h = t / steps;
  double s = f(0) + f(t);
  for (int i = 1; i < steps; ++i) s += (i % 2 ? 4 : 2) * f(i * h);
  return 0.5 + s * h / 3;
}

double tQuantile(double p, double nu) {
  double lo = 0, hi = 60;
  for (int i = 0; i < 50; ++i) {
    const double mid = (lo + hi) / 2;
    (tCdf(mid, nu) < p ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

// Insertion sort of value/weight pairs by value (stacks are short).
void sortPairs(float* v, float* w, int n) {
  for (int i = 1; i < n; ++i) {
    const float x = v[i], y = w[i];
    int j = i - 1;
    while (j >= 0 && v[j] > x) {
      v[j + 1] = v[j];
      w[j + 1] = w[j];
      --j;
    }
    v[j + 1] = x;
    w[j + 1] = y;
  }
}

}  // namespace

double Integrator::esdCritical(int n) {
  if (n < 3) return 1e30;
  constexpr double alpha = 0.05;
  const double p = 1 - alpha / (2.0 * n);
  const double t = tQuantile(p, n - 2);
  return (n - 1) * t / std::sqrt((n - 2 + t * t) * n);
}

Integrator::Integrator(Rejection rejection, float sigmaLow, float sigmaHigh,
                       std::vector<float> weights)
    : _rejection(rejection), _low(sigmaLow), _high(sigmaHigh), _weights(std::move(weights)) {
  if (_rejection == Rejection::esd) {
    _lambda.resize(_weights.size() + 1, 1e30);
    for (std::size_t n = 3; n < _lambda.size(); ++n) _lambda[n] = esdCritical(static_cast<int>(n));
  }
}

namespace {

// Winsorized sigma clipping without sorting (every pass a plain loop over the values, which the
// compiler vectorises): the median, a winsorized spread about it (values beyond 1.5 sigma moved
// to the bound, sigma again until it settles; 1.134 corrects for the winsorizing, as Huber's
// estimator does), then the values beyond the thresholds dropped; again until none is dropped.
// Returns the number of values kept (moved to the front with their weights).
// The median of a short run by counting ranks: every value against every other without a
// branch (vector compares), several times faster than nth_element's mispredicted branches for
// the 10 to 50 values of a night's stack.
float medianByRank(const float* v, int k) {
  const int lower = (k - 1) / 2, upper = k / 2;
  float a = v[0], b = v[0];
  for (int i = 0; i < k; ++i) {
    const float x = v[i];
    int less = 0, notMore = 0;
    for (int j = 0; j < k; ++j) {
      less += v[j] < x;
      notMore += v[j] <= x;
    }
    // x holds the ranks [less, notMore).
    if (less <= lower && lower < notMore) a = x;
    if (less <= upper && upper < notMore) b = x;
  }
  return 0.5f * (a + b);
}

#if defined(__GNUC__) && defined(__x86_64__)
// The same with AVX2 for up to 32 values: each value against all 32 lanes in four compares,
// the ranks counted from the masks.
__attribute__((target("avx2,popcnt"))) float medianByRankAvx2(const float* v, int k) {
  alignas(32) float pad[32];
  std::copy_n(v, k, pad);
  std::fill(pad + k, pad + 32, std::numeric_limits<float>::infinity());
  const __m256 q0 = _mm256_load_ps(pad), q1 = _mm256_load_ps(pad + 8),
               q2 = _mm256_load_ps(pad + 16), q3 = _mm256_load_ps(pad + 24);
  const int lower = (k - 1) / 2, upper = k / 2;
  float a = v[0], b = v[0];
  for (int i = 0; i < k; ++i) {
    const __m256 x = _mm256_set1_ps(v[i]);
    const unsigned lt =
        static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(q0, x, _CMP_LT_OQ))) |
        static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(q1, x, _CMP_LT_OQ))) << 8 |
        static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(q2, x, _CMP_LT_OQ))) << 16 |
        static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(q3, x, _CMP_LT_OQ))) << 24;
    const unsigned le =
        static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(q0, x, _CMP_LE_OQ))) |
        static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(q1, x, _CMP_LE_OQ))) << 8 |
        static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(q2, x, _CMP_LE_OQ))) << 16 |
        static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(q3, x, _CMP_LE_OQ))) << 24;
    const int less = __builtin_popcount(lt), notMore = __builtin_popcount(le);
    if (less <= lower && lower < notMore) a = v[i];
    if (less <= upper && upper < notMore) b = v[i];
  }
  return 0.5f * (a + b);
}

bool hasAvx2() {
  static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  return yes;
}
#endif

float median(const float* v, float* tmp, int k) {
#if defined(__GNUC__) && defined(__x86_64__)
  if (k <= 32 && hasAvx2()) return medianByRankAvx2(v, k);
#endif
  if (k <= 48) return medianByRank(v, k);
  std::copy_n(v, k, tmp);
  std::nth_element(tmp, tmp + k / 2, tmp + k);
  float m = tmp[k / 2];
  if (k % 2 == 0) m = 0.5f * (m + *std::max_element(tmp, tmp + k / 2));
  return m;
}

int winsorizedClip(float* v, float* w, float* tmp, int n, float low, float high) {
  int k = n;
  for (int round = 0; round < 10 && k >= 3; ++round) {
    const float m = median(v, tmp, k);
    float s1 = 0, s2 = 0;
    for (int i = 0; i < k; ++i) {
      const float d = v[i] - m;
      s1 += d;
      s2 += d * d;
    }
    const float inv = 1.0f / static_cast<float>(k);
    float sigma = std::sqrt(std::max(0.0f, s2 * inv - (s1 * inv) * (s1 * inv)));
    for (int it = 0; it < 10 && sigma > 0; ++it) {
      const float a = -1.5f * sigma, b = 1.5f * sigma;
      s1 = s2 = 0;
      for (int i = 0; i < k; ++i) {
        const float d = std::min(b, std::max(a, v[i] - m));
        s1 += d;
        s2 += d * d;
      }
      const float next = 1.134f * std::sqrt(std::max(0.0f, s2 * inv - (s1 * inv) * (s1 * inv)));
      // A spread to 1 % is ample for thresholds of a few sigmas.
      const bool settled = std::abs(next - sigma) <= 1e-2f * sigma;
      sigma = next;
      if (settled) break;
    }
    if (!(sigma > 0)) break;
    const float lo = m - low * sigma, hi = m + high * sigma;
    // Counted first (a vector loop): most rounds drop nothing.
    int inside = 0;
    for (int i = 0; i < k; ++i) inside += (v[i] >= lo) & (v[i] <= hi);
    if (inside == k || inside < 2) break;  // nothing more, or keep the centre rather than nothing
    int kept = 0;
    for (int i = 0; i < k; ++i)
      if (v[i] >= lo && v[i] <= hi) {
        v[kept] = v[i];
        w[kept] = w[i];
        ++kept;
      }
    k = kept;
  }
  return k;
}

}  // namespace

float Integrator::combine(float* v, float* w, float* tmp, int n, std::uint64_t& rejected) const {
  if (n == 0) return 0;
  int lo = 0, hi = n;
  if (_rejection == Rejection::winsorized && n >= 3) {
    hi = winsorizedClip(v, w, tmp, n, _low, _high);
  } else if (_rejection == Rejection::esd && n >= 3) {
    if (n <= 64) {
      sortPairs(v, w, n);
    } else {
      // Value and weight together, in a buffer each thread keeps (a few kilobytes).
      thread_local std::vector<std::pair<float, float>> pairs;
      pairs.resize(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) pairs[i] = {v[i], w[i]};
      std::sort(pairs.begin(), pairs.end());
      for (int i = 0; i < n; ++i) {
        v[i] = pairs[i].first;
        w[i] = pairs[i].second;
      }
    }
    {
      // Generalized ESD (Rosner): remove the most extreme value up to 30 % of them, and reject
      // as many as the last test that exceeded its critical value.
      const int most = std::max(1, static_cast<int>(0.3 * n));
      double s1 = 0, s2 = 0;
      for (int i = 0; i < n; ++i) {
        s1 += v[i];
        s2 += static_cast<double>(v[i]) * v[i];
      }
      int a = 0, b = n;
      int cutLo = 0, cutHi = 0;  // of the last test that found an outlier
      int takenLo = 0, takenHi = 0;
      for (int i = 1; i <= most && b - a >= 3; ++i) {
        const int k = b - a;
        const double mean = s1 / k;
        const double sd = std::sqrt(std::max(0.0, (s2 - s1 * mean) / (k - 1)));
        if (sd <= 0) break;
        const double dl = mean - v[a], dh = v[b - 1] - mean;
        const bool low = dl > dh;
        const double r = (low ? dl : dh) / sd;
        const double x = low ? v[a] : v[b - 1];
        s1 -= x;
        s2 -= x * x;
        if (low) {
          ++a;
          ++takenLo;
        } else {
          --b;
          ++takenHi;
        }
        if (r > _lambda[static_cast<std::size_t>(k)]) {
          cutLo = takenLo;
          cutHi = takenHi;
        }
      }
      lo = cutLo;
      hi = n - cutHi;
    }
  }
  rejected += static_cast<std::uint64_t>(n - (hi - lo));
  double sw = 0, sv = 0;
  for (int i = lo; i < hi; ++i) {
    sw += w[i];
    sv += static_cast<double>(w[i]) * v[i];
  }
  return sw > 0 ? static_cast<float>(sv / sw) : v[lo];
}

void Integrator::run(const float* const* bands, std::size_t count, float* out, Scratch& s,
                     std::uint64_t& rejected) const {
  const int frames = static_cast<int>(_weights.size());
  s.v.resize(static_cast<std::size_t>(frames));
  s.w.resize(static_cast<std::size_t>(frames));
  s.t.resize(static_cast<std::size_t>(frames));
  for (std::size_t i = 0; i < count; ++i) {
    int n = 0;
    for (int f = 0; f < frames; ++f) {
      const float x = bands[f][i];
      if (std::isnan(x)) continue;
      s.v[n] = x;
      s.w[n] = _weights[f];
      ++n;
    }
    out[i] = combine(s.v.data(), s.w.data(), s.t.data(), n, rejected);
  }
}

}  // namespace stack
