#pragma once

#include "backend.h"

#include <vector>

namespace image_utils {

// Our own DNG reader, for the build without LibRaw. Reads the CFA image of a DNG (the main IFD
// or a SubIFD with NewSubFileType 0), little- or big-endian, in strips or tiles with 8 to 16
// bits per sample, stored uncompressed (8 and 16 as bytes and words, the others bit-packed most
// significant bit first), as lossless JPEG (compression 7, lossless_jpeg.h; the decoded
// samples fill each strip or tile row after row) or Deflate (compression 8, zlib; horizontal
// differencing by 1, 2 or 4 samples); a 2 x 2 CFAPattern of R, G, G, B in any order (with
// CFAPlaneColor); LinearizationTable, BlackLevel (with BlackLevelRepeatDim up to 2 x 2),
// WhiteLevel, ActiveArea and AsShotNeutral. Any other file, compression or layout is refused. Every
// offset, count and size is checked against the file and capped, so a hostile file is
// refused, never read out of bounds.
class DngReader final : public RawReader {
 public:
  Status open(const std::filesystem::path& path) override;
  const Mosaic& mosaic() const override { return _mosaic; }

 private:
  std::vector<std::uint16_t> _samples;
  Mosaic _mosaic;
};

}  // namespace image_utils
