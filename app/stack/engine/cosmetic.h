#pragma once

// Cosmetic correction of a Bayer mosaic before it is demosaiced: hot and cold sensor sites.
// A single bad site is easy to see on the mosaic, but once the demosaic and the resampling have
// spread it over its neighbours at moderate values, the integration's outlier rejection no
// longer sees it.
#include "mosaic.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace stack {

struct SiteFix {
  std::size_t row = 0, col = 0;
  std::uint16_t value = 0;  // the median of its same-colour ring
};

// The sites that stand alone far from their same-colour neighbours: a site is hot (cold) when it
// lies more than `k` local noise sigmas above (below) the median of the 8 same-colour sites two
// steps away (the 5 x 5 ring: same colour on any 2 x 2 pattern), and each of the 8 sites around
// it (any colour) departs from its own ring's median by less than `alone` times as much in the
// same direction. A star's light always reaches those 8 sites (its FWHM is over 1.3 px, where
// the nearest sites hold about a fifth of its peak), so star cores are never touched. The local
// noise: the sensor's read and shot noise at the ring's level (the variance fitted as a straight
// line of the level), or the ring's spread where that is wider. One pass over the mosaic (a
// vectorised pre-test against the ring's lowest / highest site), the full test only where the
// pre-test passes. Sites within 3 of the border are not tested. The value of each fix is the
// ring's median.
std::vector<SiteFix> findLoneSites(const image_utils::Mosaic& mosaic, float k = 6.0f,
                                   float alone = 0.1f);

}  // namespace stack
