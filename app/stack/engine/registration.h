#pragma once

// Registration of a frame's stars onto the reference's: triangles of bright stars matched by
// their shape (side ratios, which neither a shift, a turn, a change of scale nor a mirror
// alter), each match a hypothesis of a similarity transform that RANSAC scores against the
// stars; the best one is refined by least squares over the stars it pairs, dropping outliers.
#include "stack_engine.h"
#include "stars.h"

namespace stack {

struct Registration {
  bool ok = false;
  Transform transform;  // frame -> reference
  int matched = 0;
  double rms = 0;
  // The frame's stars paired with the reference's (indices into each list).
  std::vector<int> frameStars, referenceStars;
  // Median of the frame's star fluxes over the reference's, for the stars paired.
  double fluxRatio = 1;
};

// `frame` and `reference` brightest first (StarField::stars).
Registration registerStars(const std::vector<Star>& frame, const std::vector<Star>& reference);

// The transform's parameters (shift, angle, scale, mirror) from its matrix.
void describe(Transform& t);
// The identity.
Transform identity();

}  // namespace stack
