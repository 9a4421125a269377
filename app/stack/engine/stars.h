#pragma once

// Stars of one frame: the background and its noise estimated locally, stars detected above
// it, and each star's centroid, FWHM, roundness and flux measured.
#include <vector>

namespace stack {

struct Star {
  float x = 0, y = 0;   // centroid, pixel centres at integer coordinates
  float flux = 0;       // above the background, in the aperture
  float peak = 0;       // highest sample (with background)
  float fwhm = 0;       // pixels, from the second moments
  float roundness = 1;  // minor / major axis
  bool saturated = false;
};

struct StarField {
  std::vector<Star> stars;  // brightest first
  float background = 0;     // median of the frame
  float noise = 0;          // robust sigma of the background
  float fwhm = 0;           // median of the measured stars (0 without stars)
  float roundness = 0;
};

// The stars of a luminance picture (`w` x `h` floats, rows top down). Single-threaded: the
// engine works on several frames at once.
StarField detectStars(const float* lum, int w, int h);

}  // namespace stack
