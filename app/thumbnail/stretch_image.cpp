/*
 * Samples a picture's colours on a coarse grid to derive one set of stretch parameters, then maps
 * every pixel through a single 256-entry table. The stretching function calls the measuring one
 * first and leaves pictures with identity parameters alone.
 */
#include "thumbnail/stretch_image.h"

#include <cmath>

namespace thumbnail {
namespace {
// About this many pixels are sampled for the statistics; more changes the median by less than a
// level.
constexpr qint64 kSamples = 512 * 512;

// Both formats hold a pixel as one 32-bit QRgb with unmultiplied colour, which the scan line casts
// below rely on.
QImage asRgb(const QImage& image) {
  return image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32)
                                 : image.convertToFormat(QImage::Format_RGB32);
}
}  // namespace

auto_stretch::Params stretchParamsOf(const QImage& image) {
  if (image.isNull()) return {};
  const QImage rgb = asRgb(image);
  const qint64 pixels = qint64(rgb.width()) * rgb.height();
  // 4000 x 3000 pixels give sqrt(45.8) = 6.8, cut to 6, so 667 x 500 samples; small pictures use
  // step 1.
  const int step = std::max(1, int(std::sqrt(double(pixels) / double(kSamples))));
  std::array<std::uint64_t, 256> r{}, g{}, b{};
  for (int y = 0; y < rgb.height(); y += step) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); x += step) {
      ++r[size_t(qRed(line[x]))];
      ++g[size_t(qGreen(line[x]))];
      ++b[size_t(qBlue(line[x]))];
    }
  }
  return auto_stretch::paramsFor(
      {auto_stretch::statsOf(r), auto_stretch::statsOf(g), auto_stretch::statsOf(b)});
}

QImage autoStretched(const QImage& image) {
  const auto_stretch::Params params = stretchParamsOf(image);
  if (params.isIdentity()) return image;
  const std::array<std::uint8_t, 256> lut = auto_stretch::table(params);
  QImage out = asRgb(image);
  for (int y = 0; y < out.height(); ++y) {
    // The non-const scanLine() detaches shared pixels, so the caller's image stays unchanged.
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QRgb p = line[x];
      line[x] =
          qRgba(lut[size_t(qRed(p))], lut[size_t(qGreen(p))], lut[size_t(qBlue(p))], qAlpha(p));
    }
  }
  return out;
}

}  // namespace thumbnail
