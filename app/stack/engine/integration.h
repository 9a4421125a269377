#pragma once

// Integration of the resampled, normalised frames, sample by sample: the values no frame
// covers (NaN) are skipped, outliers rejected (winsorized sigma clipping or the generalized ESD
// test), and the rest averaged with the frames' weights.
#include "stack_engine.h"

#include <cstdint>
#include <vector>

namespace stack {

class Integrator {
 public:
  // `frames` frames at most; their weights.
  Integrator(Rejection rejection, float sigmaLow, float sigmaHigh, std::vector<float> weights);

  // `count` samples: sample i of frame f is `bands[f][i]`. Writes `out[i]`; adds the number of
  // values rejected to `rejected`. Thread-safe (each thread its own scratch, passed in).
  struct Scratch {
    std::vector<float> v, w, t;
  };
  void run(const float* const* bands, std::size_t count, float* out, Scratch& scratch,
           std::uint64_t& rejected) const;

  // The ESD test's critical value for `n` values (significance 0.05).
  static double esdCritical(int n);

 private:
  float combine(float* v, float* w, float* tmp, int n, std::uint64_t& rejected) const;
  Rejection _rejection;
  float _low, _high;
  std::vector<float> _weights;
  std::vector<double> _lambda;  // ESD critical value by count
};

}  // namespace stack
