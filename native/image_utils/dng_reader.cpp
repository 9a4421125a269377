#include "dng_reader.h"

#include "file_io.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>

namespace image_utils {
namespace {

// Larger than any sensor made; a header claiming more is damaged.
constexpr std::uint64_t kMaxSites = 400'000'000;
constexpr std::uint64_t kMaxSide = 1 << 17;
constexpr std::uint32_t kMaxEntries = 1024;
constexpr std::size_t kMaxIfds = 64;
constexpr int kMaxDepth = 4;
// The most values read from one tag (strip tables of the tallest pictures fit).
constexpr std::uint32_t kMaxValues = 1 << 20;

enum : std::uint16_t {
  kNewSubFileType = 254,
  kWidth = 256,
  kHeight = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kPhotometric = 262,
  kFillOrder = 266,
  kStripOffsets = 273,
  kSamplesPerPixel = 277,
  kRowsPerStrip = 278,
  kStripByteCounts = 279,
  kTileWidth = 322,
  kTileLength = 323,
  kTileOffsets = 324,
  kTileByteCounts = 325,
  kSubIfds = 330,
  kSampleFormat = 339,
  kCfaRepeatPatternDim = 33421,
  kCfaPattern = 33422,
  kDngVersion = 50706,
  kCfaPlaneColor = 50710,
  kLinearizationTable = 50712,
  kBlackLevelRepeatDim = 50713,
  kBlackLevel = 50714,
  kBlackLevelDeltaH = 50715,
  kBlackLevelDeltaV = 50716,
  kWhiteLevel = 50717,
  kAsShotNeutral = 50728,
  kActiveArea = 50829,
};
constexpr std::uint16_t kPhotometricCfa = 32803;

struct Tag {
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::uint64_t at = 0;  // where the values are in the file
  bool inFile = false;   // false: the values would lie outside the file
};

struct Ifd {
  std::vector<std::pair<std::uint16_t, Tag>> tags;
  const Tag* find(std::uint16_t tag) const {
    for (const auto& [t, v] : tags)
      if (t == tag) return &v;
    return nullptr;
  }
};

std::size_t typeSize(std::uint16_t type) {
  switch (type) {
    case 1:  // BYTE
    case 2:  // ASCII
    case 6:  // SBYTE
    case 7:  // UNDEFINED
      return 1;
    case 3:  // SHORT
    case 8:  // SSHORT
      return 2;
    case 4:   // LONG
    case 9:   // SLONG
    case 11:  // FLOAT
    case 13:  // IFD
      return 4;
    case 5:   // RATIONAL
    case 10:  // SRATIONAL
    case 12:  // DOUBLE
      return 8;
    default:
      return 0;
  }
}

class File {
 public:
  bool open(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return false;
    _size = size;
    _f = openFile(path, "rb");
    return _f != nullptr;
  }
  std::uint64_t size() const { return _size; }
  bool contains(std::uint64_t at, std::uint64_t n) const { return at <= _size && n <= _size - at; }
  bool read(std::uint64_t at, void* dst, std::size_t n) {
    if (!contains(at, n)) return false;
    if (n == 0) return true;
    return seekTo(_f.get(), at) && std::fread(dst, 1, n, _f.get()) == n;
  }
  std::uint16_t u16(const std::uint8_t* p) const {
    return static_cast<std::uint16_t>(big ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]);
  }
  std::uint32_t u32(const std::uint8_t* p) const {
    return big ? (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                     (std::uint32_t{p[2]} << 8) | p[3]
               : (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) |
                     (std::uint32_t{p[1]} << 8) | p[0];
  }

  bool big = false;

 private:
  FilePtr _f;
  std::uint64_t _size = 0;
};

bool readIfd(File& file, std::uint64_t offset, Ifd& ifd, std::uint64_t& next) {
  std::uint8_t head[2];
  if (!file.read(offset, head, 2)) return false;
  const std::uint32_t n = file.u16(head);
  if (n == 0 || n > kMaxEntries) return false;
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(n) * 12 + 4);
  if (!file.read(offset + 2, raw.data(), raw.size())) return false;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint8_t* e = raw.data() + static_cast<std::size_t>(i) * 12;
    Tag tag;
    tag.type = file.u16(e + 2);
    tag.count = file.u32(e + 4);
    const std::size_t size = typeSize(tag.type);
    if (size == 0) continue;  // a type from a later TIFF: not one of ours
    const std::uint64_t bytes = static_cast<std::uint64_t>(tag.count) * size;
    tag.at = bytes <= 4 ? offset + 2 + std::uint64_t{i} * 12 + 8 : file.u32(e + 8);
    tag.inFile = file.contains(tag.at, bytes);
    ifd.tags.emplace_back(file.u16(e), tag);
  }
  next = file.u32(raw.data() + static_cast<std::size_t>(n) * 12);
  return true;
}

// A tag's values as numbers; none when it is absent, damaged, not numeric, or has more than
// `most` values.
std::optional<std::vector<double>> numbers(File& file, const Ifd& ifd, std::uint16_t id,
                                           std::uint32_t most) {
  const Tag* tag = ifd.find(id);
  if (!tag || !tag->inFile || tag->count == 0 || tag->count > most || tag->count > kMaxValues)
    return std::nullopt;
  const std::size_t size = typeSize(tag->type);
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(tag->count) * size);
  if (!file.read(tag->at, raw.data(), raw.size())) return std::nullopt;
  std::vector<double> out(tag->count);
  for (std::uint32_t i = 0; i < tag->count; ++i) {
    const std::uint8_t* p = raw.data() + static_cast<std::size_t>(i) * size;
    double v = 0;
    switch (tag->type) {
      case 1:
      case 2:
      case 7:
        v = p[0];
        break;
      case 6:
        v = static_cast<std::int8_t>(p[0]);
        break;
      case 3:
        v = file.u16(p);
        break;
      case 8:
        v = static_cast<std::int16_t>(file.u16(p));
        break;
      case 4:
      case 13:
        v = file.u32(p);
        break;
      case 9:
        v = static_cast<std::int32_t>(file.u32(p));
        break;
      case 5:
      case 10: {
        const std::uint32_t num = file.u32(p), den = file.u32(p + 4);
        if (den == 0) return std::nullopt;
        v = tag->type == 5
                ? double(num) / den
                : double(static_cast<std::int32_t>(num)) / static_cast<std::int32_t>(den);
        break;
      }
      case 11: {
        const std::uint32_t bits = file.u32(p);
        float f;
        std::memcpy(&f, &bits, 4);
        v = f;
        break;
      }
      case 12: {
        const std::uint64_t bits =
            (std::uint64_t{file.u32(file.big ? p : p + 4)} << 32) | file.u32(file.big ? p + 4 : p);
        std::memcpy(&v, &bits, 8);
        break;
      }
      default:
        return std::nullopt;
    }
    if (!std::isfinite(v)) return std::nullopt;
    out[i] = v;
  }
  return out;
}

// Whole non-negative numbers that fit 32 bits.
std::optional<std::vector<std::uint64_t>> integers(File& file, const Ifd& ifd, std::uint16_t id,
                                                   std::uint32_t most) {
  const auto values = numbers(file, ifd, id, most);
  if (!values) return std::nullopt;
  std::vector<std::uint64_t> out;
  out.reserve(values->size());
  for (double v : *values) {
    if (v < 0 || v > 4294967295.0 || v != std::floor(v)) return std::nullopt;
    out.push_back(static_cast<std::uint64_t>(v));
  }
  return out;
}

// A tag holding one whole number: its value, `fallback` when absent, none when damaged.
std::optional<std::uint64_t> integer(File& file, const Ifd& ifd, std::uint16_t id,
                                     std::uint64_t fallback) {
  if (!ifd.find(id)) return fallback;
  const auto v = integers(file, ifd, id, 1);
  if (!v) return std::nullopt;
  return v->front();
}

// A stored piece of the CFA image: a strip or a tile.
struct Segment {
  std::uint64_t x = 0, y = 0;  // top-left site
  std::uint64_t width = 0;     // sites per stored row
  std::uint64_t rows = 0;      // stored rows that lie inside the image
  std::uint64_t offset = 0;
};

}  // namespace

RawReader::Status DngReader::open(const std::filesystem::path& path) {
  File file;
  if (!file.open(path)) return Status::cannotRead;
  std::uint8_t header[8];
  if (!file.read(0, header, 8)) return Status::cannotRead;
  if (header[0] == 'I' && header[1] == 'I')
    file.big = false;
  else if (header[0] == 'M' && header[1] == 'M')
    file.big = true;
  else
    return Status::cannotRead;
  if (file.u16(header + 2) != 42) return Status::cannotRead;

  // Every IFD: the main chain and the SubIFDs below them, each once.
  std::vector<Ifd> ifds;
  std::set<std::uint64_t> seen;
  std::vector<std::pair<std::uint64_t, int>> pending{{file.u32(header + 4), 0}};
  while (!pending.empty()) {
    auto [offset, depth] = pending.back();
    pending.pop_back();
    while (offset != 0) {
      if (ifds.size() >= kMaxIfds || !seen.insert(offset).second) return Status::cannotRead;
      Ifd ifd;
      std::uint64_t next = 0;
      if (!readIfd(file, offset, ifd, next)) return Status::cannotRead;
      if (ifd.find(kSubIfds) && depth < kMaxDepth) {
        const auto subs = integers(file, ifd, kSubIfds, 64);
        if (!subs) return Status::cannotRead;
        for (auto it = subs->rbegin(); it != subs->rend(); ++it)
          pending.emplace_back(*it, depth + 1);
      }
      ifds.push_back(std::move(ifd));
      // Only the main chain is followed; a SubIFD's own chain is not part of a DNG.
      offset = depth == 0 ? next : 0;
    }
  }
  if (ifds.empty() || !ifds.front().find(kDngVersion)) return Status::cannotRead;  // not a DNG
  const Ifd& main = ifds.front();

  const Ifd* raw = nullptr;
  for (const Ifd& ifd : ifds) {
    const auto kind = integer(file, ifd, kNewSubFileType, 0);
    const auto photometric = integer(file, ifd, kPhotometric, 0);
    if (kind && *kind == 0 && photometric && *photometric == kPhotometricCfa) {
      raw = &ifd;
      break;
    }
  }
  // Linear (already demosaiced) DNGs and other sensors.
  if (!raw) return Status::unsupported;
  const Ifd& ifd = *raw;

  const auto width = integer(file, ifd, kWidth, 0);
  const auto height = integer(file, ifd, kHeight, 0);
  if (!width || !height || *width < 4 || *height < 4 || *width > kMaxSide || *height > kMaxSide ||
      *width * *height > kMaxSites)
    return Status::cannotRead;
  const std::uint64_t w = *width, h = *height;

  const auto samples = integer(file, ifd, kSamplesPerPixel, 1);
  const auto bps = integer(file, ifd, kBitsPerSample, 1);
  const auto compression = integer(file, ifd, kCompression, 1);
  const auto format = integer(file, ifd, kSampleFormat, 1);
  const auto fill = integer(file, ifd, kFillOrder, 1);
  if (!samples || !bps || !compression || !format || !fill) return Status::cannotRead;
  // Lossless JPEG, deflate, lossy JPEG and JPEG XL DNGs, floating point and several samples per
  // site are for LibRaw's build.
  if (*samples != 1 || *bps < 8 || *bps > 16 || *compression != 1 || *format != 1 || *fill != 1)
    return Status::unsupported;
  const unsigned bits = static_cast<unsigned>(*bps);

  // The colour filter: 2 x 2, R, G, G, B in any order.
  const auto dims = integers(file, ifd, kCfaRepeatPatternDim, 2);
  const auto pattern = integers(file, ifd, kCfaPattern, 4);
  if (!dims || dims->size() != 2 || (*dims)[0] != 2 || (*dims)[1] != 2 || !pattern ||
      pattern->size() != 4)
    return Status::unsupported;
  std::array<std::uint64_t, 3> planes{0, 1, 2};
  if (ifd.find(kCfaPlaneColor)) {
    const auto p = integers(file, ifd, kCfaPlaneColor, 3);
    if (!p || p->size() != 3) return Status::unsupported;
    std::copy(p->begin(), p->end(), planes.begin());
  }
  std::uint8_t cfa[2][2];
  int seenColours[3] = {0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    const std::uint64_t index = (*pattern)[static_cast<std::size_t>(i)];
    if (index > 2 || planes[index] > 2) return Status::unsupported;
    cfa[i / 2][i % 2] = static_cast<std::uint8_t>(planes[index]);
    ++seenColours[planes[index]];
  }
  if (seenColours[kRed] != 1 || seenColours[kGreen] != 2 || seenColours[kBlue] != 1)
    return Status::unsupported;

  // Where the samples are: strips or tiles, each with enough bytes inside the file.
  std::vector<Segment> segments;
  std::optional<std::vector<std::uint64_t>> offsets, counts;
  const auto rowBytes = [bits](std::uint64_t sites) { return (sites * bits + 7) / 8; };
  if (ifd.find(kTileOffsets) || ifd.find(kTileWidth)) {
    const auto tw = integer(file, ifd, kTileWidth, 0);
    const auto th = integer(file, ifd, kTileLength, 0);
    if (!tw || !th || *tw < 1 || *th < 1 || *tw > kMaxSide || *th > kMaxSide)
      return Status::cannotRead;
    const std::uint64_t across = (w + *tw - 1) / *tw, down = (h + *th - 1) / *th;
    if (across * down > kMaxValues) return Status::cannotRead;
    offsets = integers(file, ifd, kTileOffsets, kMaxValues);
    counts = integers(file, ifd, kTileByteCounts, kMaxValues);
    if (!offsets || !counts || offsets->size() != across * down ||
        counts->size() != offsets->size())
      return Status::cannotRead;
    for (std::uint64_t ty = 0; ty < down; ++ty)
      for (std::uint64_t tx = 0; tx < across; ++tx)
        segments.push_back(Segment{tx * *tw, ty * *th, *tw, std::min(*th, h - ty * *th),
                                   (*offsets)[ty * across + tx]});
  } else {
    const auto perStrip = integer(file, ifd, kRowsPerStrip, h);
    if (!perStrip || *perStrip < 1) return Status::cannotRead;
    const std::uint64_t rows = std::min(*perStrip, h);
    const std::uint64_t strips = (h + rows - 1) / rows;
    offsets = integers(file, ifd, kStripOffsets, kMaxValues);
    counts = integers(file, ifd, kStripByteCounts, kMaxValues);
    if (!offsets || !counts || offsets->size() != strips || counts->size() != strips)
      return Status::cannotRead;
    for (std::uint64_t s = 0; s < strips; ++s)
      segments.push_back(Segment{0, s * rows, w, std::min(rows, h - s * rows), (*offsets)[s]});
  }
  // Each piece within the file, and all of them together no more than the file: pieces that
  // share their bytes would let a small file claim a huge picture.
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const std::uint64_t needed = segments[i].rows * rowBytes(segments[i].width);
    total += needed;
    if ((*counts)[i] < needed || !file.contains(segments[i].offset, needed) || total > file.size())
      return Status::cannotRead;  // cut short or damaged
  }

  std::vector<std::uint16_t> table;
  if (ifd.find(kLinearizationTable)) {
    const auto t = integers(file, ifd, kLinearizationTable, 65536);
    if (!t) return Status::cannotRead;
    for (std::uint64_t v : *t)
      table.push_back(static_cast<std::uint16_t>(std::min<std::uint64_t>(v, 65535)));
  }

  // The samples, unpacked to 16 bits.
  _samples.assign(w * h, 0);
  std::vector<std::uint8_t> row;
  for (const Segment& s : segments) {
    const std::uint64_t bytes = rowBytes(s.width);
    row.resize(bytes);
    const std::uint64_t visible = s.x < w ? std::min(s.width, w - s.x) : 0;
    for (std::uint64_t r = 0; r < s.rows; ++r) {
      if (!file.read(s.offset + r * bytes, row.data(), bytes)) return Status::cannotRead;
      std::uint16_t* dst = _samples.data() + (s.y + r) * w + s.x;
      const std::uint8_t* p = row.data();
      if (bits == 8) {
        for (std::uint64_t i = 0; i < visible; ++i) dst[i] = p[i];
      } else if (bits == 16) {
        for (std::uint64_t i = 0; i < visible; ++i) dst[i] = file.u16(p + 2 * i);
      } else {
        // Packed most significant bit first, whatever the byte order; rows start on a byte.
        std::uint64_t acc = 0;
        unsigned have = 0;
        std::size_t at = 0;
        const std::uint32_t mask = (1u << bits) - 1;
        for (std::uint64_t i = 0; i < visible; ++i) {
          while (have < bits) {
            acc = (acc << 8) | p[at++];
            have += 8;
          }
          have -= bits;
          dst[i] = static_cast<std::uint16_t>((acc >> have) & mask);
        }
      }
      if (!table.empty())
        for (std::uint64_t i = 0; i < visible; ++i)
          dst[i] = table[std::min<std::size_t>(dst[i], table.size() - 1)];
    }
  }

  // The active area (top, left, bottom, right) is the picture.
  std::uint64_t top = 0, left = 0, bottom = h, right = w, areaTop = 0, areaLeft = 0;
  if (ifd.find(kActiveArea)) {
    const auto area = integers(file, ifd, kActiveArea, 4);
    if (!area || area->size() != 4) return Status::cannotRead;
    top = (*area)[0];
    left = (*area)[1];
    bottom = (*area)[2];
    right = (*area)[3];
    // As LibRaw reads it: the CFA pattern counts from the area's top-left site, the picture
    // starts on the next even site (an odd margin loses one row or column) and the black level
    // pattern counts from the picture's top-left site.
    areaTop = top;
    areaLeft = left;
    top += top & 1;
    left += left & 1;
    if (bottom > h || right > w || top + 4 > bottom || left + 4 > right) return Status::cannotRead;
  }

  std::uint64_t blackRows = 1, blackCols = 1;
  if (ifd.find(kBlackLevelRepeatDim)) {
    const auto d = integers(file, ifd, kBlackLevelRepeatDim, 2);
    if (!d || d->size() != 2 || (*d)[0] < 1 || (*d)[1] < 1) return Status::cannotRead;
    if ((*d)[0] > 2 || (*d)[1] > 2) return Status::unsupported;
    blackRows = (*d)[0];
    blackCols = (*d)[1];
  }
  std::vector<double> black(blackRows * blackCols, 0.0);
  if (ifd.find(kBlackLevel)) {
    const auto b = numbers(file, ifd, kBlackLevel, 4);
    if (!b || b->size() != black.size()) return Status::cannotRead;
    black = *b;
  }
  // Per-column and per-row black offsets: each table's mean, rounded, raises every black level
  // (as LibRaw does; the mosaic has no per-column black).
  for (const std::uint16_t delta : {kBlackLevelDeltaH, kBlackLevelDeltaV}) {
    if (!ifd.find(delta)) continue;
    const auto d = numbers(file, ifd, delta, static_cast<std::uint32_t>(kMaxSide));
    if (!d) return Status::cannotRead;
    double sum = 0;
    for (double v : *d) sum += v;
    for (double& b : black) b += std::floor(sum / static_cast<double>(d->size()) + 0.5);
  }
  double white = static_cast<double>((1u << bits) - 1);
  if (ifd.find(kWhiteLevel)) {
    const auto v = numbers(file, ifd, kWhiteLevel, 1);
    if (!v) return Status::cannotRead;
    white = v->front();
  }

  Mosaic& m = _mosaic;
  m.width = static_cast<int>(right - left);
  m.height = static_cast<int>(bottom - top);
  m.stride = static_cast<std::ptrdiff_t>(w);
  m.data = _samples.data() + top * w + left;
  float darkest = 0;
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) {
      const std::size_t pr = (static_cast<std::size_t>(r) + top - areaTop) & 1;
      const std::size_t pc = (static_cast<std::size_t>(c) + left - areaLeft) & 1;
      m.cfa[r][c] = cfa[pr][pc];
      const double b = black[(static_cast<std::size_t>(r) % blackRows) * blackCols +
                             static_cast<std::size_t>(c) % blackCols];
      m.black[r][c] = static_cast<float>(std::clamp(b, 0.0, 65535.0));
      darkest = std::max(darkest, m.black[r][c]);
    }
  }
  m.white = static_cast<float>(std::min(white, 65535.0));
  if (!(m.white > darkest)) return Status::cannotRead;

  m.hasAsShot = false;
  if (main.find(kAsShotNeutral)) {
    const auto n = numbers(file, main, kAsShotNeutral, 3);
    if (n && n->size() == 3 &&
        std::all_of(n->begin(), n->end(), [](double v) { return v > 1e-6; })) {
      m.hasAsShot = true;
      for (int c = 0; c < 3; ++c)
        m.asShot[static_cast<std::size_t>(c)] =
            static_cast<float>(1.0 / (*n)[static_cast<std::size_t>(c)]);
    }
  }
  return Status::ok;
}

}  // namespace image_utils
