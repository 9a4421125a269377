#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// A small writer of uncompressed TIFF files (the portable build's TIFF and DNG outputs, and
// the tests' DNG fixtures): classic TIFF in either byte order, one or more images, each stored
// in strips after the header, its IFD after all the image data; later images either follow in
// the IFD chain or are SubIFDs of the first.
namespace tiff_out {

enum class Type : std::uint16_t {
  byte = 1,
  ascii = 2,
  shortInt = 3,
  longInt = 4,
  rational = 5,
  undefined = 7,
  sRational = 10,
};

struct Entry {
  std::uint16_t tag = 0;
  Type type = Type::longInt;
  // One number per value; two (numerator, denominator) per rational.
  std::vector<std::int64_t> values;
};

Entry ascii(std::uint16_t tag, const std::string& text);
Entry bytes(std::uint16_t tag, std::vector<std::int64_t> values, Type type = Type::byte);
Entry shorts(std::uint16_t tag, std::vector<std::int64_t> values);
Entry longs(std::uint16_t tag, std::vector<std::int64_t> values);
// Rationals near the given values (six decimal places; magnitudes up to 2000).
Entry rationals(std::uint16_t tag, const std::vector<double>& values, bool isSigned = false);

struct Image {
  // The image's tags except the strip layout (StripOffsets, RowsPerStrip, StripByteCounts,
  // and SubIFDs), which the writer adds.
  std::vector<Entry> entries;
  int height = 0;
  std::size_t rowBytes = 0;
  int rowsPerStrip = 0;  // 0: about 64 KiB per strip
  // Fills row y's rowBytes bytes as they are stored; false stops the writing.
  std::function<bool(int y, std::uint8_t* row)> rowAt;
  // Later images only: a SubIFD of the first image instead of the next IFD in the chain.
  bool subIfd = false;
  // Tiles instead of strips: then every "row" is one whole tile (rowBytes each, `height`
  // tiles in reading order) and the tile tags replace the strip tags.
  int tileWidth = 0;
  int tileLength = 0;
  // Pieces stored as they are (compressed strips or tiles, each its own size) in place of
  // height, rowBytes and rowAt; with strips, rowsPerStrip says how many rows each one holds.
  std::vector<std::vector<std::uint8_t>> pieces;
};

// Writes `images` to `f`; false on a write failure, an image without rows or a file past 4 GB.
bool write(std::FILE* f, bool bigEndian, const std::vector<Image>& images);

// A 16-bit sample in the file's byte order.
inline void put16(std::uint8_t* at, std::uint16_t v, bool bigEndian) {
  at[bigEndian ? 0 : 1] = static_cast<std::uint8_t>(v >> 8);
  at[bigEndian ? 1 : 0] = static_cast<std::uint8_t>(v & 0xff);
}

}  // namespace tiff_out
