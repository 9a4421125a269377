#include "integration.h"

#include <algorithm>
#include <cmath>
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

float medianSorted(const float* v, int lo, int hi) {
  const int n = hi - lo;
  return n % 2 ? v[lo + n / 2] : 0.5f * (v[lo + n / 2 - 1] + v[lo + n / 2]);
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

float Integrator::combine(float* v, float* w, int n, std::uint64_t& rejected) const {
  if (n == 0) return 0;
  int lo = 0, hi = n;
  if (_rejection != Rejection::none && n >= 3) {
    if (n <= 64) {
      sortPairs(v, w, n);
    } else {
      std::vector<std::pair<float, float>> p(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) p[i] = {v[i], w[i]};
      std::sort(p.begin(), p.end());
      for (int i = 0; i < n; ++i) {
        v[i] = p[i].first;
        w[i] = p[i].second;
      }
    }
    if (_rejection == Rejection::winsorized) {
      // Clipping only ever removes values from the ends of the sorted run.
      for (int round = 0; round < 10 && hi - lo >= 3; ++round) {
        const float m = medianSorted(v, lo, hi);
        const int k = hi - lo;
        double s1 = 0, s2 = 0;
        for (int i = lo; i < hi; ++i) {
          s1 += v[i];
          s2 += static_cast<double>(v[i]) * v[i];
        }
        double sigma = std::sqrt(std::max(0.0, s2 / k - (s1 / k) * (s1 / k)));
        // Winsorized spread: values beyond 1.5 sigma moved to the bound, sigma again, until it
        // settles (Huber's estimator, 1.134 corrects for the winsorizing).
        for (int it = 0; it < 10 && sigma > 0; ++it) {
          const double a = m - 1.5 * sigma, b = m + 1.5 * sigma;
          s1 = s2 = 0;
          for (int i = lo; i < hi; ++i) {
            const double x = std::clamp(static_cast<double>(v[i]), a, b);
            s1 += x;
            s2 += x * x;
          }
          const double next = 1.134 * std::sqrt(std::max(0.0, s2 / k - (s1 / k) * (s1 / k)));
          const bool settled = std::abs(next - sigma) <= 5e-4 * sigma;
          sigma = next;
          if (settled) break;
        }
        if (sigma <= 0) break;
        const double a = m - _low * sigma, b = m + _high * sigma;
        int nlo = lo, nhi = hi;
        while (nlo < nhi && v[nlo] < a) ++nlo;
        while (nhi > nlo && v[nhi - 1] > b) --nhi;
        if (nlo == lo && nhi == hi) break;
        if (nhi - nlo < 2) break;  // keep the centre rather than nothing
        lo = nlo;
        hi = nhi;
      }
    } else {
      // Generalized ESD (Rosner): remove the most extreme value up to 30 % of them, and reject
      // as many as the last test that exceeded its critical value.
      const int most = std::max(1, static_cast<int>(0.3 * n));
      double s1 = 0, s2 = 0;
      for (int i = 0; i < n; ++i) {
        s1 += v[i];
        s2 += static_cast<double>(v[i]) * v[i];
      }
      int a = 0, b = n, outliers = 0;
      int cutLo = 0, cutHi = 0;  // of the accepted count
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
          outliers = i;
          cutLo = takenLo;
          cutHi = takenHi;
        }
      }
      if (outliers > 0) {
        lo = cutLo;
        hi = n - cutHi;
      }
    }
  }
  rejected += static_cast<std::uint64_t>(n - (hi - lo));
  double sw = 0, sv = 0;
  for (int i = lo; i < hi; ++i) {
    sw += w[i];
    sv += static_cast<double>(w[i]) * v[i];
  }
  return sw > 0 ? static_cast<float>(sv / sw) : medianSorted(v, lo, hi);
}

void Integrator::run(const float* const* bands, std::size_t count, float* out, Scratch& s,
                     std::uint64_t& rejected) const {
  const int frames = static_cast<int>(_weights.size());
  s.v.resize(static_cast<std::size_t>(frames));
  s.w.resize(static_cast<std::size_t>(frames));
  for (std::size_t i = 0; i < count; ++i) {
    int n = 0;
    for (int f = 0; f < frames; ++f) {
      const float x = bands[f][i];
      if (std::isnan(x)) continue;
      s.v[n] = x;
      s.w[n] = _weights[f];
      ++n;
    }
    out[i] = combine(s.v.data(), s.w.data(), n, rejected);
  }
}

}  // namespace stack
