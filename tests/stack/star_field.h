#pragma once

// Synthetic star fields for the stacking tests: stars at known places on a sky, rendered into
// frames that see the sky through a known transform, with a chosen PSF, transparency,
// background, noise, hot pixels and trails.
#include "stack_engine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace starfield {

struct SkyStar {
  double x, y;  // sky (reference) coordinates, pixel centres at integers
  double flux;  // summed over the PSF
};

// `count` stars, fluxes spread over two decades, at least `margin` px inside.
std::vector<SkyStar> randomStars(int count, int width, int height, std::uint32_t seed,
                                 int margin = 6);

struct Trail {
  double x0, y0, x1, y1;  // frame coordinates
  double level;           // on its centre line
};

struct Frame {
  // The sky as this frame sees it: frame = R(angle) * M * (sky - c) + c + (dx, dy), c the
  // centre, M the mirror x -> -x when `mirrored`; angle counter-clockwise in degrees.
  double angleDeg = 0, dx = 0, dy = 0;
  bool mirrored = false;
  double fwhm = 3.0;
  double elongation = 1.0;  // major / minor axis of the PSF (a trailed frame)
  double transparency = 1.0;
  double background = 0.05;
  double noise = 0.002;  // Gaussian, per sample
  std::uint32_t seed = 1;
  int channels = 1;
  std::vector<Trail> trails;
  // Sensor sites that read `hotLevel` above the light.
  std::vector<std::pair<int, int>> hotPixels;
  double hotLevel = 0.5;
};

void skyToFrame(const Frame& f, int width, int height, double x, double y, double& fx, double& fy);
void frameToSky(const Frame& f, int width, int height, double fx, double fy, double& x, double& y);

// The frame's picture (noise included unless noise is 0), 0..1.
stack::Image render(const std::vector<SkyStar>& stars, int width, int height, const Frame& f);

// Writes `img` as a 32-bit float FITS through the engine's writer.
bool writeFits(const std::string& path, const stack::Image& img, double exposure = 0);
// A colour `img` as the 16-bit samples of a Bayer sensor (`pattern` the CFA), black level
// kDngBlack, 0..1 to kDngBlack..65535.
constexpr std::uint16_t kDngBlack = 256;
std::vector<std::uint16_t> mosaicOf(const stack::Image& img, const char pattern[4] = "RGGB");
// Writes a colour `img` as a 16-bit RGGB DNG (the telescope's RAW pictures), `pattern` the CFA.
bool writeDng(const std::string& path, const stack::Image& img, const char pattern[4] = "RGGB");

// Adds an EXIF directory with the exposure to a TIFF-based file (a DNG), as cameras write it.
bool addExposure(const std::string& path, double seconds);

// `n` hot pixel sites at least `margin` px inside.
std::vector<std::pair<int, int>> randomSites(int n, int width, int height, std::uint32_t seed,
                                             int margin = 10);

// The median absolute deviation of `v` as a sigma (of normal noise).
double robustSigma(std::vector<double> v);

}  // namespace starfield
