/*
 * Writes 16-bit pictures as uncompressed DNG files through libtiff, either a one-sample CFA mosaic
 * or three-sample linear RGB. Both writers check their arguments, open the file, set the shared
 * tags and then their own, and only then send the rows from top to bottom. The TIFF handle is
 * owned by a smart pointer, so an early return still closes the file, but a partly written one
 * stays on disk.
 */
#include "dng_writer.h"

#include <tiffio.h>

#include <memory>
#include <vector>

namespace dng {
namespace {

struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Photometric interpretation is left to the caller, since it is what tells a mosaic from linear
// RGB.
void setCommonTags(TIFF* t, int width, int height, int samples, const Metadata& meta) {
  TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  // The default strip size is worked out from the row size, so width, bit depth, sample count and
  // planar layout must already be set.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
  TIFFSetField(t, TIFFTAG_MAKE, meta.make.c_str());
  TIFFSetField(t, TIFFTAG_MODEL, meta.model.c_str());
  TIFFSetField(t, TIFFTAG_SOFTWARE, kSoftware);
  TIFFSetField(t, TIFFTAG_DNGVERSION, kVersion);
  TIFFSetField(t, TIFFTAG_DNGBACKWARDVERSION, kBackwardVersion);
  const std::string unique = uniqueCameraModel(meta);
  TIFFSetField(t, TIFFTAG_UNIQUECAMERAMODEL, unique.c_str());
  TIFFSetField(t, TIFFTAG_COLORMATRIX1, 9, kXyzToSrgb);
  TIFFSetField(t, TIFFTAG_CALIBRATIONILLUMINANT1, kIlluminantD65);
  if (meta.hasAsShotNeutral) TIFFSetField(t, TIFFTAG_ASSHOTNEUTRAL, 3, meta.asShotNeutral.data());
}

}  // namespace

bool writeBayer(const std::string& path, int width, int height, const std::uint16_t* samples,
                const char pattern[4], std::uint16_t black, std::uint16_t white,
                const Metadata& meta) {
  if (width < 2 || height < 2 || !samples) return false;
  // The letters become CFA colour codes, so "RGGB" gives 0, 1, 1, 2. This comes before TIFFOpen
  // because mode "w" truncates an existing file, which a bad pattern must not cause.
  std::uint8_t cfa[4];
  for (int i = 0; i < 4; ++i) {
    switch (pattern[i]) {
      case 'R':
        cfa[i] = 0;
        break;
      case 'G':
        cfa[i] = 1;
        break;
      case 'B':
        cfa[i] = 2;
        break;
      default:
        return false;
    }
  }
  TiffPtr t(TIFFOpen(path.c_str(), "w"));
  if (!t) return false;
  setCommonTags(t.get(), width, height, 1, meta);
  TIFFSetField(t.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA);
  static const std::uint16_t dims[2] = {2, 2};
  TIFFSetField(t.get(), TIFFTAG_CFAREPEATPATTERNDIM, dims);
  TIFFSetField(t.get(), TIFFTAG_CFAPATTERN, 4, cfa);
  static const std::uint16_t blackDims[2] = {1, 1};
  TIFFSetField(t.get(), TIFFTAG_BLACKLEVELREPEATDIM, blackDims);
  const float blackLevel = black;
  TIFFSetField(t.get(), TIFFTAG_BLACKLEVEL, 1, &blackLevel);
  const std::uint32_t whiteLevel = white;
  TIFFSetField(t.get(), TIFFTAG_WHITELEVEL, 1, &whiteLevel);
  std::vector<std::uint16_t> row(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    const std::uint16_t* src = samples + static_cast<std::size_t>(y) * width;
    row.assign(src, src + width);  // TIFFWriteScanline may modify its buffer
    if (TIFFWriteScanline(t.get(), row.data(), static_cast<std::uint32_t>(y), 0) < 0) return false;
  }
  // Writes the last strip and the directory while a failure can still be reported; TIFFClose, run
  // by the smart pointer, returns nothing.
  return TIFFFlush(t.get()) == 1;
}

bool writeLinearRgb(const std::string& path, int width, int height,
                    const std::function<const std::uint16_t*(int)>& rowAt, const Metadata& meta) {
  if (width < 1 || height < 1) return false;
  TiffPtr t(TIFFOpen(path.c_str(), "w"));
  if (!t) return false;
  setCommonTags(t.get(), width, height, 3, meta);
  TIFFSetField(t.get(), TIFFTAG_PHOTOMETRIC, kPhotometricLinearRaw);
  std::vector<std::uint16_t> row(static_cast<std::size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    // The row is copied before the next one is asked for, so `rowAt` may reuse one buffer of width
    // * 3 samples.
    const std::uint16_t* src = rowAt(y);
    row.assign(src, src + static_cast<std::size_t>(width) * 3);
    if (TIFFWriteScanline(t.get(), row.data(), static_cast<std::uint32_t>(y), 0) < 0) return false;
  }
  return TIFFFlush(t.get()) == 1;
}

}  // namespace dng
