/*
 * Makes pictures of an artificial sky whose true content is known, and writes them as FITS or
 * Bayer DNG files. A list of stars in sky coordinates goes through render, which places each with
 * skyToFrame and adds the frame's defects; the writers turn the picture into a file. frameToSky is
 * the exact inverse of skyToFrame, so the two must change together. Random values come from
 * generators seeded by the caller, so equal arguments give equal pictures with the same standard
 * library.
 */
#include "star_field.h"

#include "dng_writer.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace starfield {

// Fluxes are 2 * 10^-mag: 2 for mag 0, 0.2 for 1, 0.02 near 2. A negative margin widens the area
// beyond the picture.
std::vector<SkyStar> randomStars(int count, int width, int height, std::uint32_t seed, int margin) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> ux(margin, width - 1 - margin),
      uy(margin, height - 1 - margin), mag(0, 2);
  std::vector<SkyStar> out;
  for (int i = 0; i < count; ++i)
    out.push_back({ux(rng), uy(rng), 2.0 * std::pow(10.0, -mag(rng))});
  return out;
}

void skyToFrame(const Frame& f, int w, int h, double x, double y, double& fx, double& fy) {
  // Pixel centres lie at integers, so a width of 320 has its centre at 159.5.
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
  double px = x - cx, py = y - cy;
  if (f.mirrored) px = -px;
  const double a = f.angleDeg * std::numbers::pi / 180;
  fx = std::cos(a) * px - std::sin(a) * py + cx + f.dx;
  fy = std::sin(a) * px + std::cos(a) * py + cy + f.dy;
}

// Undoes the steps in reverse order: shift, turn by the negative angle, then mirror.
void frameToSky(const Frame& f, int w, int h, double fx, double fy, double& x, double& y) {
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
  const double px = fx - cx - f.dx, py = fy - cy - f.dy;
  const double a = -f.angleDeg * std::numbers::pi / 180;
  double qx = std::cos(a) * px - std::sin(a) * py, qy = std::sin(a) * px + std::cos(a) * py;
  if (f.mirrored) qx = -qx;
  x = qx + cx;
  y = qy + cy;
}

stack::Image render(const std::vector<SkyStar>& stars, int w, int h, const Frame& f) {
  stack::Image img;
  img.width = w;
  img.height = h;
  img.channels = f.channels;
  const int C = f.channels;
  std::vector<double> plane(static_cast<std::size_t>(w) * h, f.background);
  // Converts the full width at half maximum to a Gaussian sigma: 3 px gives about 1.27.
  const double sMinor = f.fwhm / 2.3548, sMajor = sMinor * f.elongation;
  const double theta = 0.5;  // the trailed PSF's direction
  const double ct = std::cos(theta), st = std::sin(theta);
  // At 4 sigma the light is down to 0.0003 of the peak. The extra pixel makes up for cutting the
  // star's position to an integer below.
  const int reach = static_cast<int>(std::ceil(4 * sMajor)) + 1;
  for (const SkyStar& s : stars) {
    double fx, fy;
    skyToFrame(f, w, h, s.x, s.y, fx, fy);
    // Dividing by the Gaussian's area keeps the summed light at flux * transparency, so a blurred
    // star is wider but lower. A flux of 2 at 3 px width peaks near 0.2.
    const double peak = s.flux * f.transparency / (2 * std::numbers::pi * sMinor * sMajor);
    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    for (int y = std::max(0, y0 - reach); y <= std::min(h - 1, y0 + reach); ++y)
      for (int x = std::max(0, x0 - reach); x <= std::min(w - 1, x0 + reach); ++x) {
        const double ex = x - fx, ey = y - fy;
        // The offset in the PSF's own axes: u along the trailed direction, v across it.
        const double u = ct * ex + st * ey, v = -st * ex + ct * ey;
        plane[static_cast<std::size_t>(y) * w + x] +=
            peak * std::exp(-0.5 * (u * u / (sMajor * sMajor) + v * v / (sMinor * sMinor)));
      }
  }
  for (const Trail& t : f.trails) {
    // The two ends must differ, since the length is a divisor. Only the distance to the endless
    // line counts, so a trail crosses the whole frame.
    const double lx = t.x1 - t.x0, ly = t.y1 - t.y0, len = std::hypot(lx, ly);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double d = std::abs((x - t.x0) * ly - (y - t.y0) * lx) / len;
        if (d < 4) plane[static_cast<std::size_t>(y) * w + x] += t.level * std::exp(-0.5 * d * d);
      }
  }
  // The sites index the plane directly and must lie inside the frame.
  for (const auto& [x, y] : f.hotPixels) plane[static_cast<std::size_t>(y) * w + x] += f.hotLevel;
  std::mt19937 rng(f.seed);
  std::normal_distribution<double> g(0, 1);
  img.pixels.resize(plane.size() * C);
  // Colour: the same sky in each channel, a little dimmer in red and blue.
  const double tint[3] = {0.8, 1.0, 0.9};
  for (std::size_t i = 0; i < plane.size(); ++i)
    for (int c = 0; c < C; ++c) {
      // Noise is drawn for each channel separately and after the tint, so it is equally strong in
      // all colours.
      const double v = plane[i] * (C == 3 ? tint[c] : 1.0) + (f.noise > 0 ? f.noise * g(rng) : 0);
      img.pixels[i * C + c] = static_cast<float>(std::clamp(v, 0.0, 1.0));
    }
  return img;
}

bool writeFits(const std::string& path, const stack::Image& img, double exposure) {
  stack::StackResult r;
  r.width = img.width;
  r.height = img.height;
  r.channels = img.channels;
  r.pixels = img.pixels;
  r.framesUsed = 1;
  r.totalExposureSeconds = exposure;
  std::string error;
  return stack::writeFits(path, r, error);
}

// Needs a three-channel picture. For RGGB, (0, 0) takes red, (1, 0) and (0, 1) green, (1, 1) blue.
std::vector<std::uint16_t> mosaicOf(const stack::Image& img, const char pattern[4]) {
  std::vector<std::uint16_t> mosaic(static_cast<std::size_t>(img.width) * img.height);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const char p = pattern[(y & 1) * 2 + (x & 1)];
      const int c = p == 'R' ? 0 : p == 'G' ? 1 : 2;
      const float v = img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 3 + c];
      // 0 becomes 256, 0.5 becomes 32895 and 1 becomes 65535.
      mosaic[static_cast<std::size_t>(y) * img.width + x] = static_cast<std::uint16_t>(
          std::clamp(kDngBlack + v * (65535.0f - kDngBlack), 0.0f, 65535.0f));
    }
  return mosaic;
}

bool writeDng(const std::string& path, const stack::Image& img, const char pattern[4]) {
  const std::vector<std::uint16_t> mosaic = mosaicOf(img, pattern);
  return dng::writeBayer(path, img.width, img.height, mosaic.data(), pattern, kDngBlack, 65535, {});
}

bool addExposure(const std::string& path, double seconds) {
  TIFF* t = TIFFOpen(path.c_str(), "r+");
  if (!t) return false;
  // TIFFCreateEXIFDirectory returns 0 on success, unlike the other calls here, which return 1.
  bool ok = TIFFCreateEXIFDirectory(t) == 0 && TIFFSetField(t, EXIFTAG_EXPOSURETIME, seconds) == 1;
  toff_t exif = 0;
  // The EXIF directory must be written first to learn its offset; then the main directory is made
  // current again to hold the link to it.
  ok = ok && TIFFWriteCustomDirectory(t, &exif) && TIFFSetDirectory(t, 0) &&
       TIFFSetField(t, TIFFTAG_EXIFIFD, exif);
  TIFFClose(t);
  return ok;
}

std::vector<std::pair<int, int>> randomSites(int n, int w, int h, std::uint32_t seed, int margin) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> ux(margin, w - 1 - margin), uy(margin, h - 1 - margin);
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < n; ++i) out.emplace_back(ux(rng), uy(rng));
  return out;
}

// Takes a copy because nth_element reorders it; `v` must not be empty. For 1, 2, 3, 4, 100 the
// median is 3, the median deviation 1 and the result 1.4826, whatever the size of the outlier.
double robustSigma(std::vector<double> v) {
  auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  const double m = *mid;
  for (double& x : v) x = std::abs(x - m);
  std::nth_element(v.begin(), mid, v.end());
  return 1.4826 * *mid;
}

}  // namespace starfield
