#pragma once

#include <array>
#include <string>

// DNG fixtures for the RAW library's tests: a scene with smooth shading, colour edges and a few
// bright points, mosaiced and stored in many of the layouts cameras use (written with the
// library's own TIFF writer, compressed pieces with the tests' lossless JPEG encoder or zlib).
// Qt-free: the Windows test program (image_utils_cross.cpp) writes them too.
namespace dng_fixture {

// How a fixture DNG stores its mosaic.
struct Layout {
  int bits = 16;
  bool big = false;
  bool subIfd = false;  // the CFA image in a SubIFD, a small RGB preview in the main IFD
  bool tiles = false;
  bool activeArea = false;   // a masked border around the picture, odd at the top and left
  bool blackGrid = false;    // 2 x 2 black levels
  bool linearize = false;    // stored values go through a LinearizationTable
  bool blackDeltas = false;  // BlackLevelDeltaH and BlackLevelDeltaV
  std::string pattern = "RGGB";
  int compression = 1;  // 1 none, 7 lossless JPEG, 8 Deflate
  int width = 100;
  int height = 70;
  // Lossless JPEG: components per JPEG line (their samples side by side in the piece's row),
  // piece rows per JPEG line, the predictor, the point transform, lines per restart interval.
  int jpegComponents = 1;
  int jpegRowsPerLine = 1;
  int predictor = 1;  // also Deflate's: 1 none, 2 horizontal differencing, 34892 / 34893 by 2 / 4
  int pointTransform = 0;
  int restartLines = 0;
};

// The sensor's neutral colour in every fixture.
inline constexpr std::array<double, 3> kNeutral{0.6, 1.0, 0.8};

// Writes the scene as a DNG with `layout`; false when the file cannot be written.
bool write(const std::string& path, const Layout& layout);

}  // namespace dng_fixture
