#pragma once

#include "mosaic.h"

#include <array>
#include <memory>

namespace image_utils {

struct DevelopOptions {
  // true: white balance and the sRGB gamma; false: linear camera RGB.
  bool applyIsp = false;
  // Worker threads; 0 uses every core.
  unsigned threads = 0;
  // The vector instructions of the demosaic: the widest this processor has (AVX-512, AVX2,
  // else the x86-64 baseline), or at most AVX2, or the baseline. Every choice gives the same
  // bits; the tests compare them.
  enum class Vectors { widest, avx2, baseline };
  Vectors vectors = Vectors::widest;
};

// The white balance multipliers (R, G, B) for a mosaic: its as-shot values, else gray world
// (the mean of each colour over the unclipped sites). The smallest is 1.
std::array<float, 3> whiteBalance(const Mosaic& mosaic);

// Demosaics a mosaic with an edge-directed method: green from a blend of ratio-corrected and
// Hamilton-Adams estimates along the locally smoother of the horizontal and vertical directions,
// red and blue as colour differences along the smoother diagonal or axis, then a second pass of
// green from its neighbours' colour differences and of red and blue at green sites. Works on
// worker threads in tiles (at most 384 x 384 sites, a picture's side split evenly), band after
// band of rows: the caller reads the picture from the top down while the next bands are made,
// so writing overlaps the demosaic and memory beyond the mosaic is three bands and about 8 MB
// of tile planes per thread.
class DevelopedRows {
 public:
  // Allocates everything and starts the workers; throws std::bad_alloc when it cannot, and
  // std::invalid_argument for a mosaic that is not a Bayer one (isBayer; the readers refuse
  // those). `mosaic` must outlive this object.
  DevelopedRows(const Mosaic& mosaic, const DevelopOptions& options);
  ~DevelopedRows();
  DevelopedRows(const DevelopedRows&) = delete;
  DevelopedRows& operator=(const DevelopedRows&) = delete;

  // The picture, streamed (rows from the top down; a row stays valid until a row of a later band
  // is asked for); valid while this object lives.
  RgbImage image();

 private:
  void stopWorkers();
  struct State;
  std::unique_ptr<State> _s;
};

// The whole picture at once (held in `out`).
void develop(const Mosaic& mosaic, const DevelopOptions& options, RgbImage& out);

}  // namespace image_utils
