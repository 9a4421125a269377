#pragma once

#include "mosaic.h"

#include <array>

namespace image_utils {

struct DevelopOptions {
  // true: white balance and the sRGB gamma; false: linear camera RGB.
  bool applyIsp = false;
  // Worker threads; 0 uses every core.
  unsigned threads = 0;
};

// The white balance multipliers (R, G, B) for a mosaic: its as-shot values, else gray world
// (the mean of each colour over the unclipped sites). The smallest is 1.
std::array<float, 3> whiteBalance(const Mosaic& mosaic);

// Demosaics `mosaic` into `out` (resized to the mosaic's size) with an edge-directed method:
// ratio-corrected green along the locally smoother of the horizontal and vertical directions,
// then red and blue as colour differences along the smoother diagonal or axis. Works in tiles
// on every core; memory beyond `out` is a few small tile buffers per thread. Throws
// std::bad_alloc when `out` cannot be allocated.
void develop(const Mosaic& mosaic, const DevelopOptions& options, RgbImage& out);

}  // namespace image_utils
