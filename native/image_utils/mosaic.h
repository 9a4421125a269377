#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace image_utils {

// Colour indices of a Bayer site.
enum : std::uint8_t { kRed = 0, kGreen = 1, kBlue = 2 };

// Whether a 2 x 2 colour pattern is a Bayer one: one red, one blue and the two greens on a
// diagonal, so that every row and column holds green and both other colours recur two sites
// away (the demosaic's windows rely on it; with both greens in one row, a window can hold no
// blue at all).
inline bool isBayer(const std::uint8_t cfa[2][2]) {
  int seen[3] = {0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t c = cfa[i / 2][i % 2];
    if (c > kBlue) return false;
    ++seen[c];
  }
  return seen[kRed] == 1 && seen[kGreen] == 2 && seen[kBlue] == 1 &&
         (cfa[0][0] == cfa[1][1] || cfa[0][1] == cfa[1][0]);
}

// A Bayer mosaic as the sensor delivered it: one 16-bit sample per site. `data` points at the
// top-left visible sample; rows are `stride` samples apart.
struct Mosaic {
  int width = 0;
  int height = 0;
  const std::uint16_t* data = nullptr;
  std::ptrdiff_t stride = 0;
  // Colour of the site (row & 1, col & 1).
  std::uint8_t cfa[2][2] = {{kRed, kGreen}, {kGreen, kBlue}};
  // Black level of the site (row & 1, col & 1) and the white level (the largest valid sample).
  float black[2][2] = {{0, 0}, {0, 0}};
  float white = 65535;
  // The camera's as-shot white balance multipliers for R, G, B; none when the file has none.
  bool hasAsShot = false;
  std::array<float, 3> asShot{1, 1, 1};

  std::uint16_t at(int row, int col) const { return data[row * stride + col]; }
};

// An interleaved 16-bit RGB picture: either held whole in `pixels`, or streamed: then `rows`
// gives row y, valid until a row some way below is asked for (at least the rest of its band),
// and rows must be asked for from the top down (every writer reads them so).
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint16_t> pixels;  // width * height * 3, when held whole
  std::function<const std::uint16_t*(int)> rows;

  std::uint16_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width * 3; }
  const std::uint16_t* row(int y) const {
    return rows ? rows(y) : pixels.data() + static_cast<std::size_t>(y) * width * 3;
  }
};

}  // namespace image_utils
