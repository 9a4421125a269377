#pragma once

#include <cstdint>
#include <vector>

// A small lossless JPEG encoder (ITU-T T.81, SOF3 with Huffman coding), written for the tests
// from the standard alone so that the decoder is checked against an independent writer: any
// predictor 1 to 7, 1 to 4 interleaved components, a point transform, restart intervals, and a
// Huffman table built from the picture's own statistics (so long codes occur too).
namespace test_ljpeg {

struct Options {
  int precision = 16;
  int width = 0;       // samples per line, per component
  int height = 0;      // lines
  int components = 1;  // interleaved in one scan
  int predictor = 1;
  int pointTransform = 0;
  int restartLines = 0;  // 0: no restart markers
};

// `samples`: height lines of width * components values (components interleaved), each below
// 2^precision; with a point transform, only the bits above it are kept.
std::vector<std::uint8_t> encode(const std::vector<std::uint16_t>& samples, const Options& o);

}  // namespace test_ljpeg
