#pragma once

// Resampling a frame onto the reference's pixel grid with a Lanczos-3 kernel, in one pass from
// the demosaiced frame, clamped to the range of the four nearest samples so that the kernel's
// negative lobes draw no dark rings around stars; each channel normalised on the way
// (background offset and scale to the reference's).
#include "stack_engine.h"

namespace stack {

struct Normalisation {
  float offset[3] = {0, 0, 0};  // subtracted first (the frame's background)
  float scale = 1;              // then multiplied
  float target[3] = {0, 0, 0};  // then added (the reference's background)
};

// Output rows [y0, y1) of a picture `outW` wide, interleaved like `src`, into `out`. A pixel
// whose source falls outside the frame is NaN (no data).
void resampleRows(const Image& src, const Transform& frameToRef, const Normalisation& norm, int y0,
                  int y1, int outW, float* out);

}  // namespace stack
