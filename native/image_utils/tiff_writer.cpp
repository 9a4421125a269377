/*
 * Writes classic TIFF files in either byte order, with pixel data that is ready-made or produced
 * row by row. Small builder functions turn values into tagged entries, kept as 64-bit integers
 * until they are serialised. write() first computes the place of everything, because strips and
 * IFDs are referred to by absolute offsets, then emits header, pixel data and IFDs in one forward
 * pass without seeking. The two passes must agree to the byte, padding included, and the stream
 * must stand at the start of the file.
 */
#include "tiff_writer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tiff_out {
namespace {

// write() adds these tags without looking for duplicates, so callers set the matching Image fields
// instead of passing them as entries.
constexpr std::uint16_t kStripOffsets = 273;
constexpr std::uint16_t kRowsPerStrip = 278;
constexpr std::uint16_t kStripByteCounts = 279;
constexpr std::uint16_t kTileWidth = 322;
constexpr std::uint16_t kTileLength = 323;
constexpr std::uint16_t kTileOffsets = 324;
constexpr std::uint16_t kTileByteCounts = 325;
constexpr std::uint16_t kSubIfds = 330;

std::size_t typeSize(Type t) {
  switch (t) {
    case Type::byte:
    case Type::ascii:
    case Type::undefined:
      return 1;
    case Type::shortInt:
      return 2;
    case Type::longInt:
      return 4;
    case Type::rational:
    case Type::sRational:
      return 8;
  }
  return 1;
}

bool isRational(Type t) {
  return t == Type::rational || t == Type::sRational;
}

// A rational takes two values, numerator and denominator, but counts once: a 3 x 3 matrix has 18
// values, a count of 9 and 72 data bytes.
std::uint32_t countOf(const Entry& e) {
  return static_cast<std::uint32_t>(isRational(e.type) ? e.values.size() / 2 : e.values.size());
}

std::uint64_t dataBytes(const Entry& e) {
  return static_cast<std::uint64_t>(countOf(e)) * typeSize(e.type);
}

// Collects bytes in memory in the file's byte order, so that an IFD and its overflow data can be
// built side by side and then joined.
class Out {
 public:
  explicit Out(bool big) : _big(big) {}
  void u8(std::uint64_t v) { bytes.push_back(static_cast<std::uint8_t>(v)); }
  void u16(std::uint64_t v) {
    std::uint8_t b[2];
    put16(b, static_cast<std::uint16_t>(v), _big);
    bytes.insert(bytes.end(), b, b + 2);
  }
  void u32(std::uint64_t v) {
    const auto x = static_cast<std::uint32_t>(v);
    // 0x11223344 goes out as 11 22 33 44 when big-endian and as 44 33 22 11 otherwise.
    for (int i = 0; i < 4; ++i) u8(x >> (_big ? 24 - 8 * i : 8 * i));
  }
  // Keeps only the low bytes that the type holds. Negative numbers come out in two's complement,
  // as signed rationals need.
  void value(Type t, std::int64_t v) {
    switch (typeSize(t)) {
      case 1:
        u8(static_cast<std::uint64_t>(v));
        break;
      case 2:
        u16(static_cast<std::uint64_t>(v));
        break;
      default:
        u32(static_cast<std::uint64_t>(v));
        break;
    }
  }
  std::vector<std::uint8_t> bytes;

 private:
  bool _big;
};

std::uint64_t ifdSize(const std::vector<Entry>& entries) {
  // Two bytes for the entry count, 12 for each entry and 4 for the offset of the next IFD.
  std::uint64_t size = 2 + 12 * entries.size() + 4;
  for (const Entry& e : entries) {
    const std::uint64_t n = dataBytes(e);
    // Up to 4 bytes fit inside the entry; longer data follows the IFD, padded to an even length. A
    // four-letter text is 5 bytes with its terminator and adds 6.
    if (n > 4) size += n + (n & 1);
  }
  return size;
}

}  // namespace

Entry ascii(std::uint16_t tag, const std::string& text) {
  Entry e{tag, Type::ascii, {}};
  for (char c : text) e.values.push_back(static_cast<unsigned char>(c));
  // The terminating zero is part of the data, so it is included in the entry's count.
  e.values.push_back(0);
  return e;
}

Entry bytes(std::uint16_t tag, std::vector<std::int64_t> values, Type type) {
  return Entry{tag, type, std::move(values)};
}

Entry shorts(std::uint16_t tag, std::vector<std::int64_t> values) {
  return Entry{tag, Type::shortInt, std::move(values)};
}

Entry longs(std::uint16_t tag, std::vector<std::int64_t> values) {
  return Entry{tag, Type::longInt, std::move(values)};
}

Entry rationals(std::uint16_t tag, const std::vector<double>& values, bool isSigned) {
  constexpr std::int64_t kDenominator = 1000000;
  Entry e{tag, isSigned ? Type::sRational : Type::rational, {}};
  for (double v : values) {
    // The clamp keeps the numerator within 32 signed bits: 2000 * 1000000 is 2000000000, below
    // 2147483647. NaN and infinities become 0, and 0.5 is stored as 500000 / 1000000.
    double x = std::isfinite(v) ? std::clamp(v, -2000.0, 2000.0) : 0.0;
    if (!isSigned) x = std::max(0.0, x);
    e.values.push_back(std::llround(x * kDenominator));
    e.values.push_back(kDenominator);
  }
  return e;
}

bool write(std::FILE* f, bool bigEndian, const std::vector<Image>& images) {
  if (images.empty()) return false;
  const std::size_t count = images.size();
  // The layout: header, every image's strips, then the IFDs.
  std::vector<std::vector<Entry>> ifds(count);
  std::vector<std::vector<std::uint64_t>> stripOffsets(count);
  std::uint64_t at = 8;
  for (std::size_t i = 0; i < count; ++i) {
    const Image& img = images[i];
    const bool asIs = !img.pieces.empty();
    // Also keeps the division by rowBytes below from meeting a zero.
    if (!asIs && (img.height < 1 || img.rowBytes < 1 || !img.rowAt)) return false;
    const bool tiled = img.tileWidth > 0 && img.tileLength > 0;
    // When tiled, each "row" is a whole tile, so each gets its own offset. Otherwise strips
    // default to about 64 KiB: 24000-byte rows give 65536 / 24000 = 2 per strip, and rows longer
    // than 64 KiB give 0, raised to 1.
    const int rows = asIs    ? img.rowsPerStrip
                     : tiled ? 1
                     : img.rowsPerStrip > 0
                         ? std::min(img.rowsPerStrip, img.height)
                         : static_cast<int>(std::clamp<std::size_t>(
                               65536 / img.rowBytes, 1, static_cast<std::size_t>(img.height)));
    std::vector<std::int64_t> offsets, counts;
    for (const auto& piece : img.pieces) {
      offsets.push_back(static_cast<std::int64_t>(at));
      counts.push_back(static_cast<std::int64_t>(piece.size()));
      at += piece.size();
    }
    // The last strip may be shorter: 5 lines at 2 per strip make strips of 2, 2 and 1.
    for (int y = 0; !asIs && y < img.height; y += rows) {
      const std::uint64_t n =
          static_cast<std::uint64_t>(std::min(rows, img.height - y)) * img.rowBytes;
      offsets.push_back(static_cast<std::int64_t>(at));
      counts.push_back(static_cast<std::int64_t>(n));
      at += n;
    }
    // Keeps the next image or IFD at an even offset; the writing pass puts out the matching zero
    // byte.
    at += at & 1;
    std::vector<Entry> entries = img.entries;
    if (tiled) {
      entries.push_back(longs(kTileWidth, {img.tileWidth}));
      entries.push_back(longs(kTileLength, {img.tileLength}));
      entries.push_back(longs(kTileOffsets, offsets));
      entries.push_back(longs(kTileByteCounts, counts));
    } else {
      entries.push_back(longs(kStripOffsets, offsets));
      entries.push_back(longs(kRowsPerStrip, {rows}));
      entries.push_back(longs(kStripByteCounts, counts));
    }
    ifds[i] = std::move(entries);
  }
  std::vector<std::size_t> subs;
  for (std::size_t i = 1; i < count; ++i)
    if (images[i].subIfd) subs.push_back(i);
  // The zeros hold the places: the entry must be present with its final count before ifdSize is
  // taken, while the offsets are known only after that.
  if (!subs.empty()) ifds[0].push_back(longs(kSubIfds, std::vector<std::int64_t>(subs.size(), 0)));
  // TIFF requires the entries of an IFD in ascending tag order.
  for (auto& entries : ifds)
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  std::vector<std::uint64_t> ifdAt(count);
  for (std::size_t i = 0; i < count; ++i) {
    ifdAt[i] = at;
    at += ifdSize(ifds[i]);
  }
  // Classic TIFF offsets have 32 bits. Nothing has been written yet, so a file that would be too
  // large fails before any output.
  if (at > std::numeric_limits<std::uint32_t>::max()) return false;
  if (!subs.empty()) {
    for (Entry& e : ifds[0])
      if (e.tag == kSubIfds)
        for (std::size_t k = 0; k < subs.size(); ++k)
          e.values[k] = static_cast<std::int64_t>(ifdAt[subs[k]]);
  }
  // The chain: the first image, then every later image that is not a SubIFD.
  std::vector<std::uint64_t> next(count, 0);
  // With image 1 a SubIFD and image 2 not, next[0] points at image 2 and next[2] stays 0, which
  // ends the chain.
  std::size_t last = 0;
  for (std::size_t i = 1; i < count; ++i) {
    if (images[i].subIfd) continue;
    next[last] = ifdAt[i];
    last = i;
  }

  Out header(bigEndian);
  header.u8(bigEndian ? 'M' : 'I');
  header.u8(bigEndian ? 'M' : 'I');
  header.u16(42);
  header.u32(ifdAt[0]);
  if (std::fwrite(header.bytes.data(), 1, header.bytes.size(), f) != header.bytes.size())
    return false;

  // Follows the layout's `at`, starting after the 8-byte header, so that both passes pad at the
  // same places.
  std::uint64_t written = 8;
  for (const Image& img : images) {
    for (const auto& piece : img.pieces) {
      if (std::fwrite(piece.data(), 1, piece.size(), f) != piece.size()) return false;
      written += piece.size();
    }
    std::vector<std::uint8_t> row(img.rowBytes);
    for (int y = 0; img.pieces.empty() && y < img.height; ++y) {
      // A failing row ends the write at once and leaves a partial file for the caller to deal
      // with.
      if (!img.rowAt(y, row.data())) return false;
      if (std::fwrite(row.data(), 1, row.size(), f) != row.size()) return false;
      written += row.size();
    }
    if (written & 1) {
      if (std::fputc(0, f) == EOF) return false;
      ++written;
    }
  }

  for (std::size_t i = 0; i < count; ++i) {
    const std::vector<Entry>& entries = ifds[i];
    Out ifd(bigEndian);
    Out extra(bigEndian);
    // The overflow data starts right behind the fixed part of this IFD, and offsets into it count
    // from the start of the file.
    std::uint64_t extraAt = ifdAt[i] + 2 + 12 * entries.size() + 4;
    ifd.u16(entries.size());
    for (const Entry& e : entries) {
      ifd.u16(e.tag);
      ifd.u16(static_cast<std::uint16_t>(e.type));
      ifd.u32(countOf(e));
      const std::uint64_t n = dataBytes(e);
      Out& dst = n > 4 ? extra : ifd;
      // The entry then holds the offset of its data. `extra` always has an even length here,
      // because odd data is padded below.
      if (n > 4) ifd.u32(extraAt + extra.bytes.size());
      // The halves of a rational are written as separate 32-bit numbers.
      for (std::size_t k = 0; k < e.values.size(); ++k)
        dst.value(isRational(e.type) ? Type::longInt : e.type, e.values[k]);
      // Short values sit at the start of the 4-byte field: a single little-endian short 1 becomes
      // 01 00 00 00.
      if (n <= 4)
        for (std::uint64_t pad = n; pad < 4; ++pad) ifd.u8(0);
      else if (n & 1)
        extra.u8(0);
    }
    ifd.u32(next[i]);
    ifd.bytes.insert(ifd.bytes.end(), extra.bytes.begin(), extra.bytes.end());
    if (std::fwrite(ifd.bytes.data(), 1, ifd.bytes.size(), f) != ifd.bytes.size()) return false;
  }
  // Flushing brings out errors in buffered data; closing the stream is left to the caller.
  return std::fflush(f) == 0 && !std::ferror(f);
}

}  // namespace tiff_out
