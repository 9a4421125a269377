/*
 * Builds one synthetic mosaic and stores it as a DNG in the arrangement a Layout asks for.
 * storedSamples turns the computed scene into sensor values, cfaEntries describes them in tags,
 * and write cuts them into strips or tiles, either compressed beforehand into pieces or packed on
 * request through rowAt. Both helpers work out black, white and the linearization factor for
 * themselves, so a change in one must be matched in the other.
 */
#include "dng_fixture.h"

#include "lossless_jpeg_encoder.h"
#include "tiff_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace dng_fixture {
namespace {

// A scene with smooth shading, colour edges and a few bright points.
std::array<double, 3> scene(int x, int y) {
  const double g = 0.1 + 0.6 * x / 100.0;
  std::array<double, 3> c{g, 0.3 + 0.4 * y / 70.0, 0.5 - 0.3 * x / 100.0};
  if ((x / 17 + y / 13) % 2) c = {c[2], c[0], c[1]};
  if ((x * 7 + y * 3) % 53 == 0) c = {0.95, 0.95, 0.9};
  return c;
}

int channelOf(char c) {
  return c == 'R' ? 0 : c == 'G' ? 1 : 2;
}

std::vector<tiff_out::Entry> cfaEntries(const Layout& l, int w, int h) {
  std::vector<std::int64_t> cfa;
  for (char c : l.pattern) cfa.push_back(channelOf(c));
  std::vector<tiff_out::Entry> e{
      tiff_out::longs(254, {0}),
      tiff_out::longs(256, {w}),
      tiff_out::longs(257, {h}),
      tiff_out::shorts(258, {l.bits}),
      tiff_out::shorts(259, {l.compression}),
      tiff_out::shorts(262, {32803}),
      tiff_out::shorts(277, {1}),
      tiff_out::shorts(33421, {2, 2}),
      tiff_out::bytes(33422, cfa),
  };
  // For lossless JPEG the same field holds the JPEG predictor, which belongs to the compressed
  // stream, so the TIFF Predictor tag is written for Deflate alone.
  if (l.compression == 8 && l.predictor != 1) e.push_back(tiff_out::shorts(317, {l.predictor}));
  const int maxStored = (1 << l.bits) - 1;
  if (l.linearize) {
    // Stored values are a quarter of the sensor's.
    std::vector<std::int64_t> table;
    for (int i = 0; i <= maxStored; ++i) table.push_back(std::min(65535, i * 4));
    e.push_back(tiff_out::shorts(50712, table));
  }
  if (l.blackGrid) {
    e.push_back(tiff_out::shorts(50713, {2, 2}));
    e.push_back(tiff_out::rationals(50714, {20, 24, 28, 32}));
  } else {
    e.push_back(tiff_out::longs(50714, {16}));
  }
  if (l.blackDeltas) {
    // Per column and per row: means 3 and 1.5.
    std::vector<double> columns(static_cast<std::size_t>(w)), rows(static_cast<std::size_t>(h));
    for (int x = 0; x < w; ++x) columns[std::size_t(x)] = x % 2 ? 4 : 2;
    for (int y = 0; y < h; ++y) rows[std::size_t(y)] = y % 2 ? 2 : 1;
    e.push_back(tiff_out::rationals(50715, columns, true));
    e.push_back(tiff_out::rationals(50716, rows, true));
  }
  e.push_back(tiff_out::longs(50717, {l.linearize ? std::min(65535, maxStored * 4) : maxStored}));
  if (l.activeArea) e.push_back(tiff_out::longs(50829, {3, 5, h - 3, w - 2}));
  return e;
}

// The stored samples, as the sensor (and the LinearizationTable, the point transform) leave them.
std::vector<std::uint16_t> storedSamples(const Layout& l) {
  const int w = l.width, h = l.height;
  const int maxStored = (1 << l.bits) - 1;
  const double white = l.linearize ? std::min(65535, maxStored * 4) : maxStored;
  std::vector<std::uint16_t> stored(std::size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int ch = channelOf(l.pattern[std::size_t((y & 1) * 2 + (x & 1))]);
      const double black = l.blackGrid ? 20 + 4 * ((y & 1) * 2 + (x & 1)) : 16;
      double v = black + scene(x, y)[std::size_t(ch)] * kNeutral[std::size_t(ch)] * (white - black);
      if (l.linearize) v /= 4;
      // The scene can pass white in wide layouts: at x = 156 a 16-bit green site may want 16 +
      // 1.036 * 65519, about 67894, and without the clamp the cast would wrap.
      const long s = std::clamp(std::lround(v), 0L, long(maxStored));
      // Clears the low bits the point transform drops, so the compression has nothing left to
      // lose: with a transform of 2, 1003 is stored as 1000.
      stored[std::size_t(y) * w + x] = std::uint16_t(s & ~((1L << l.pointTransform) - 1));
    }
  }
  return stored;
}

}  // namespace

bool write(const std::string& path, const Layout& l) {
  const int w = l.width, h = l.height;
  const std::vector<std::uint16_t> stored = storedSamples(l);
  // Zero beyond the right and bottom edges, which pads the outer tiles: 100 columns need four
  // tiles of 32, the last with 28 columns of padding.
  const auto at = [&](int x, int y) -> std::uint16_t {
    return x < w && y < h ? stored[std::size_t(y) * w + x] : 0;
  };
  // One stored row of `count` sites from (x, y): bytes, words or bits packed from the top.
  const auto pack = [&](const std::vector<std::uint16_t>& values, std::uint8_t* out) {
    std::uint64_t acc = 0;
    int have = 0;
    std::size_t k = 0;
    for (const std::uint16_t v : values) {
      if (l.bits == 8) {
        out[k++] = std::uint8_t(v);
      } else if (l.bits == 16) {
        tiff_out::put16(out + k, v, l.big);
        k += 2;
      } else {
        // Older bits may stay above the low bits that have counts; the byte cast drops them. In 12
        // bits, 0xABC then 0xDEF come out as AB, CD, EF.
        acc = (acc << l.bits) | v;
        have += l.bits;
        while (have >= 8) {
          out[k++] = std::uint8_t(acc >> (have - 8));
          have -= 8;
        }
      }
    }
    // Fills the last byte with zero bits, so each row starts on a byte boundary, in step with the
    // rounding up in rowBytes: 157 sites of 12 bits take 236 bytes.
    if (have > 0) out[k++] = std::uint8_t(acc << (8 - have));
  };
  const auto rowBytes = [&](int count) { return (std::size_t(count) * l.bits + 7) / 8; };
  const auto rowOf = [&](int x, int y, int count) {
    std::vector<std::uint16_t> values(std::size_t(count), 0);
    for (int i = 0; i < count; ++i) values[std::size_t(i)] = at(x + i, y);
    return values;
  };
  // A compressed piece of `rows` rows of `width` sites from (x, y).
  const auto compressed = [&](int x, int y, int width, int rows) {
    if (l.compression == 7) {
      std::vector<std::uint16_t> values;
      for (int r = 0; r < rows; ++r) {
        const auto row = rowOf(x, y + r, width);
        values.insert(values.end(), row.begin(), row.end());
      }
      test_ljpeg::Options o;
      o.precision = l.bits;
      o.components = l.jpegComponents;
      // Reshapes the piece without changing its sample count: 100 x 16 sites at two rows per line
      // become 200 x 8. Both divisions must come out even, or samples would fall outside the
      // frame.
      o.width = width * l.jpegRowsPerLine / l.jpegComponents;
      o.height = rows / l.jpegRowsPerLine;
      o.predictor = l.predictor;
      o.pointTransform = l.pointTransform;
      o.restartLines = l.restartLines;
      return test_ljpeg::encode(values, o);
    }
    // Deflate, after horizontal differencing by 1, 2 or 4 samples.
    const std::size_t distance = l.predictor == 34893 ? 4 : l.predictor == 34892 ? 2 : 1;
    std::vector<std::uint8_t> plain(rowBytes(width) * std::size_t(rows));
    for (int r = 0; r < rows; ++r) {
      auto row = rowOf(x, y + r, width);
      // Goes from right to left because each difference needs its left neighbour still
      // undifferenced. The mask wraps negatives into the sample's bits: 5 - 7 in 12 bits becomes
      // 4094.
      if (l.predictor != 1)
        for (std::size_t i = row.size(); i-- > distance;)
          row[i] = std::uint16_t((row[i] - row[i - distance]) & ((1 << l.bits) - 1));
      pack(row, plain.data() + rowBytes(width) * std::size_t(r));
    }
    uLongf size = compressBound(uLong(plain.size()));
    std::vector<std::uint8_t> out(size);
    if (compress2(out.data(), &size, plain.data(), uLong(plain.size()), 6) != Z_OK) out.clear();
    out.resize(size);
    return out;
  };

  tiff_out::Image raw;
  raw.entries = cfaEntries(l, w, h);
  constexpr int kTile = 32;
  constexpr int kRowsPerStrip = 16;
  if (l.tiles) {
    const int across = (w + kTile - 1) / kTile, down = (h + kTile - 1) / kTile;
    raw.tileWidth = raw.tileLength = kTile;
    if (l.compression != 1) {
      for (int k = 0; k < across * down; ++k)
        raw.pieces.push_back(compressed((k % across) * kTile, (k / across) * kTile, kTile, kTile));
    } else {
      // Without compression a whole tile serves as one row of the image, numbered left to right,
      // then down; for 14 bits that is 56 * 32 = 1792 bytes.
      raw.height = across * down;
      raw.rowBytes = rowBytes(kTile) * kTile;
      // The copies of pack and rowOf still refer to the samples and the layout of this call, so
      // the image must be written before this function returns.
      raw.rowAt = [=](int k, std::uint8_t* out) {
        const int tx = (k % across) * kTile, ty = (k / across) * kTile;
        for (int r = 0; r < kTile; ++r) pack(rowOf(tx, ty + r, kTile), out + r * rowBytes(kTile));
        return true;
      };
    }
  } else {
    raw.rowsPerStrip = kRowsPerStrip;
    if (l.compression != 1) {
      for (int y = 0; y < h; y += kRowsPerStrip)
        raw.pieces.push_back(compressed(0, y, w, std::min(kRowsPerStrip, h - y)));
    } else {
      raw.height = h;
      raw.rowBytes = rowBytes(w);
      raw.rowAt = [=](int y, std::uint8_t* out) {
        pack(rowOf(0, y, w), out);
        return true;
      };
    }
  }
  std::vector<tiff_out::Entry> global{
      tiff_out::ascii(271, "Telvane"), tiff_out::ascii(272, "Fixture"),
      tiff_out::bytes(50706, {1, 4, 0, 0}), tiff_out::ascii(50708, "Telvane Fixture"),
      tiff_out::rationals(50728, {kNeutral[0], kNeutral[1], kNeutral[2]})};
  std::vector<tiff_out::Image> images;
  if (l.subIfd) {
    tiff_out::Image preview;
    preview.entries = {tiff_out::longs(254, {1}),  tiff_out::longs(256, {8}),
                       tiff_out::longs(257, {8}),  tiff_out::shorts(258, {8, 8, 8}),
                       tiff_out::shorts(259, {1}), tiff_out::shorts(262, {2}),
                       tiff_out::shorts(277, {3})};
    preview.height = 8;
    preview.rowBytes = 24;
    preview.rowAt = [](int, std::uint8_t* out) {
      std::fill(out, out + 24, std::uint8_t(128));
      return true;
    };
    // The tags for the whole file go into the main IFD, which here is the preview's; the raw image
    // follows as its SubIFD.
    preview.entries.insert(preview.entries.end(), global.begin(), global.end());
    images.push_back(preview);
    raw.subIfd = true;
  } else {
    raw.entries.insert(raw.entries.end(), global.begin(), global.end());
  }
  images.push_back(raw);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = tiff_out::write(f, l.big, images);
  // fclose comes first so that the file is closed even after a failed write, and so that an error
  // while flushing counts too.
  return std::fclose(f) == 0 && ok;
}

}  // namespace dng_fixture
