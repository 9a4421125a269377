#include "dng_reader.h"

#include "file_io.h"
#include "lossless_jpeg.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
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
  kPredictor = 317,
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
  // False with the system's reason when the file cannot be opened.
  bool open(const std::filesystem::path& path, std::string& why) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec) {
      _size = size;
      _f = openFile(path, "rb");
      if (_f) return true;
      ec = std::error_code(errno, std::generic_category());
    }
    why = "it cannot be opened (" + ec.message() + ")";
    return false;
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
  std::uint64_t bytes = 0;  // as its byte count says
};

using Status = RawReader::Status;

using namespace reason;

// One stored row of `count` sites of `bits` bits as 16-bit samples: bytes, words in the file's
// byte order, or bits packed most significant bit first (whatever the byte order; rows start on
// a byte).
void unpackRow(const File& file, const std::uint8_t* p, std::uint64_t count, unsigned bits,
               std::uint16_t* out) {
  if (bits == 8) {
    for (std::uint64_t i = 0; i < count; ++i) out[i] = p[i];
  } else if (bits == 16) {
    for (std::uint64_t i = 0; i < count; ++i) out[i] = file.u16(p + 2 * i);
  } else {
    std::uint64_t acc = 0;
    unsigned have = 0;
    std::size_t at = 0;
    const std::uint32_t mask = (1u << bits) - 1;
    for (std::uint64_t i = 0; i < count; ++i) {
      while (have < bits) {
        acc = (acc << 8) | p[at++];
        have += 8;
      }
      have -= bits;
      out[i] = static_cast<std::uint16_t>((acc >> have) & mask);
    }
  }
}

// A Deflate stream (zlib format) into exactly `out.size()` bytes; false when it holds fewer.
bool inflateAll(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  std::size_t done = 0;
  int rc = Z_OK;
  while (done < out.size() && rc == Z_OK) {
    const std::size_t chunk = std::min<std::size_t>(out.size() - done, 1u << 30);
    z.next_out = out.data() + done;
    z.avail_out = static_cast<uInt>(chunk);
    rc = inflate(&z, Z_SYNC_FLUSH);
    done += chunk - z.avail_out;
  }
  inflateEnd(&z);
  return done == out.size();
}

// The reading of one DNG, step by step; each step answers ok or why the file is refused.
class Parser {
 public:
  Parser(File& file, std::vector<std::uint16_t>& samples, Mosaic& mosaic)
      : _file(file), _samples(samples), _m(mosaic) {}
  const char* reason() const { return _reason; }

  Status readHeader();
  Status readIfds();
  Status findCfaImage();
  Status readFormat();
  Status readCfaPattern();
  Status readSegments();
  Status decodeSamples();
  Status readLevels();
  Status readAsShot();

 private:
  Status refuse(Status status, const char* why) {
    _reason = why;
    return status;
  }
  Status damaged() { return refuse(Status::cannotRead, kDamaged); }
  std::uint64_t rowBytes(std::uint64_t sites) const { return (sites * _bits + 7) / 8; }
  void store(const Segment& s, std::uint64_t row, const std::uint16_t* values);
  Status decodeUncompressed(const Segment& s, std::vector<std::uint16_t>& row);
  Status decodeDeflate(const Segment& s, std::vector<std::uint16_t>& row);
  Status decodeLosslessJpeg(const Segment& s);
  Status readPiece(const Segment& s, std::vector<std::uint8_t>& piece);

  File& _file;
  std::vector<std::uint16_t>& _samples;
  Mosaic& _m;
  const char* _reason = kDamaged;
  std::vector<Ifd> _ifds;
  const Ifd* _raw = nullptr;
  std::uint64_t _w = 0, _h = 0;
  unsigned _bits = 16;
  std::uint64_t _compression = 1;
  std::uint64_t _predictor = 1;
  std::uint8_t _cfa[2][2] = {};
  std::uint64_t _firstIfd = 0;
  std::vector<Segment> _segments;
};

Status Parser::readHeader() {
  std::uint8_t header[8];
  if (_file.size() == 0) return refuse(Status::cannotRead, kEmpty);
  if (!_file.read(0, header, 8)) return refuse(Status::cannotRead, kNotDng);
  if (header[0] == 'I' && header[1] == 'I')
    _file.big = false;
  else if (header[0] == 'M' && header[1] == 'M')
    _file.big = true;
  else
    return refuse(Status::cannotRead, kNotDng);
  if (_file.u16(header + 2) != 42) return refuse(Status::cannotRead, kNotDng);
  _firstIfd = _file.u32(header + 4);
  return Status::ok;
}

// Every IFD: the main chain and the SubIFDs below them, each once.
Status Parser::readIfds() {
  std::set<std::uint64_t> seen;
  std::vector<std::pair<std::uint64_t, int>> pending{{_firstIfd, 0}};
  while (!pending.empty()) {
    auto [offset, depth] = pending.back();
    pending.pop_back();
    while (offset != 0) {
      if (_ifds.size() >= kMaxIfds || !seen.insert(offset).second) return damaged();
      Ifd ifd;
      std::uint64_t next = 0;
      if (!readIfd(_file, offset, ifd, next))
        return offset >= _file.size() ? refuse(Status::cannotRead, kCutShort) : damaged();
      if (ifd.find(kSubIfds) && depth < kMaxDepth) {
        const auto subs = integers(_file, ifd, kSubIfds, 64);
        if (!subs) return damaged();
        for (auto it = subs->rbegin(); it != subs->rend(); ++it)
          pending.emplace_back(*it, depth + 1);
      }
      _ifds.push_back(std::move(ifd));
      // Only the main chain is followed; a SubIFD's own chain is not part of a DNG.
      offset = depth == 0 ? next : 0;
    }
  }
  if (_ifds.empty() || !_ifds.front().find(kDngVersion)) return refuse(Status::cannotRead, kNotDng);
  return Status::ok;
}

// The full-size CFA image: linear (already demosaiced) DNGs and other sensors have none.
Status Parser::findCfaImage() {
  for (const Ifd& ifd : _ifds) {
    const auto kind = integer(_file, ifd, kNewSubFileType, 0);
    const auto photometric = integer(_file, ifd, kPhotometric, 0);
    if (kind && *kind == 0 && photometric && *photometric == kPhotometricCfa) {
      _raw = &ifd;
      return Status::ok;
    }
  }
  return refuse(Status::unsupported, kNotBayer);
}

Status Parser::readFormat() {
  const Ifd& ifd = *_raw;
  const auto width = integer(_file, ifd, kWidth, 0);
  const auto height = integer(_file, ifd, kHeight, 0);
  if (!width || !height || *width < 4 || *height < 4 || *width > kMaxSide || *height > kMaxSide ||
      *width * *height > kMaxSites)
    return damaged();
  _w = *width;
  _h = *height;

  const auto samples = integer(_file, ifd, kSamplesPerPixel, 1);
  const auto bps = integer(_file, ifd, kBitsPerSample, 1);
  const auto compression = integer(_file, ifd, kCompression, 1);
  const auto format = integer(_file, ifd, kSampleFormat, 1);
  const auto fill = integer(_file, ifd, kFillOrder, 1);
  const auto predictor = integer(_file, ifd, kPredictor, 1);
  if (!samples || !bps || !compression || !format || !fill || !predictor) return damaged();
  // Stored as they are, lossless JPEG (7) or Deflate (8); lossy JPEG and JPEG XL DNGs,
  // floating point and several samples per site are for LibRaw's build.
  const bool known = *compression == 1 || *compression == 7 || *compression == 8;
  if (*samples != 1 || *bps < 8 || *bps > 16 || !known || *format != 1 || *fill != 1)
    return refuse(Status::unsupported, kLayout);
  _bits = static_cast<unsigned>(*bps);
  _compression = *compression;
  // Deflate's horizontal differencing: by 1 sample (TIFF), by 2 or 4 (DNG's X2, X4).
  _predictor = _compression == 8 ? *predictor : 1;
  if (_predictor != 1 && _predictor != 2 && _predictor != 34892 && _predictor != 34893)
    return refuse(Status::unsupported, kLayout);
  return Status::ok;
}

// The colour filter: 2 x 2, R, G, G, B in any order.
Status Parser::readCfaPattern() {
  const Ifd& ifd = *_raw;
  const auto dims = integers(_file, ifd, kCfaRepeatPatternDim, 2);
  const auto pattern = integers(_file, ifd, kCfaPattern, 4);
  if (!dims || dims->size() != 2 || (*dims)[0] != 2 || (*dims)[1] != 2 || !pattern ||
      pattern->size() != 4)
    return refuse(Status::unsupported, kNotBayer);
  std::array<std::uint64_t, 3> planes{0, 1, 2};
  if (ifd.find(kCfaPlaneColor)) {
    const auto p = integers(_file, ifd, kCfaPlaneColor, 3);
    if (!p || p->size() != 3) return refuse(Status::unsupported, kNotBayer);
    std::copy(p->begin(), p->end(), planes.begin());
  }
  for (int i = 0; i < 4; ++i) {
    const std::uint64_t index = (*pattern)[static_cast<std::size_t>(i)];
    if (index > 2 || planes[index] > 2) return refuse(Status::unsupported, kNotBayer);
    _cfa[i / 2][i % 2] = static_cast<std::uint8_t>(planes[index]);
  }
  if (!isBayer(_cfa)) return refuse(Status::unsupported, kNotBayer);
  return Status::ok;
}

// Where the samples are: strips or tiles, each with its bytes inside the file.
Status Parser::readSegments() {
  const Ifd& ifd = *_raw;
  std::optional<std::vector<std::uint64_t>> offsets, counts;
  if (ifd.find(kTileOffsets) || ifd.find(kTileWidth)) {
    const auto tw = integer(_file, ifd, kTileWidth, 0);
    const auto th = integer(_file, ifd, kTileLength, 0);
    if (!tw || !th || *tw < 1 || *th < 1 || *tw > kMaxSide || *th > kMaxSide) return damaged();
    const std::uint64_t across = (_w + *tw - 1) / *tw, down = (_h + *th - 1) / *th;
    if (across * down > kMaxValues) return damaged();
    offsets = integers(_file, ifd, kTileOffsets, kMaxValues);
    counts = integers(_file, ifd, kTileByteCounts, kMaxValues);
    if (!offsets || !counts || offsets->size() != across * down ||
        counts->size() != offsets->size())
      return damaged();
    for (std::uint64_t ty = 0; ty < down; ++ty)
      for (std::uint64_t tx = 0; tx < across; ++tx)
        _segments.push_back(Segment{tx * *tw, ty * *th, *tw, std::min(*th, _h - ty * *th),
                                    (*offsets)[ty * across + tx], (*counts)[ty * across + tx]});
  } else {
    const auto perStrip = integer(_file, ifd, kRowsPerStrip, _h);
    if (!perStrip || *perStrip < 1) return damaged();
    const std::uint64_t rows = std::min(*perStrip, _h);
    const std::uint64_t strips = (_h + rows - 1) / rows;
    offsets = integers(_file, ifd, kStripOffsets, kMaxValues);
    counts = integers(_file, ifd, kStripByteCounts, kMaxValues);
    if (!offsets || !counts || offsets->size() != strips || counts->size() != strips)
      return damaged();
    for (std::uint64_t s = 0; s < strips; ++s)
      _segments.push_back(
          Segment{0, s * rows, _w, std::min(rows, _h - s * rows), (*offsets)[s], (*counts)[s]});
  }
  // Each piece within the file, and all of them together no more than the file: pieces that
  // share their bytes would let a small file claim a huge picture. Compressed pieces can hold no
  // more than their compression allows: a lossless JPEG sample takes at least one bit, Deflate
  // shrinks at most about 1032 to 1.
  std::uint64_t total = 0, claimed = 0;
  for (const Segment& s : _segments) {
    const std::uint64_t stored = s.rows * rowBytes(s.width);
    const std::uint64_t needed = _compression == 1 ? stored : 2;
    total += _compression == 1 ? needed : s.bytes;
    if (s.bytes < needed || !_file.contains(s.offset, needed) || total > _file.size())
      return refuse(Status::cannotRead, kCutShort);
    if (_compression != 1 && !_file.contains(s.offset, s.bytes))
      return refuse(Status::cannotRead, kCutShort);
    claimed += _compression == 7 ? (s.width * s.rows + 7) / 8 : stored / 1032 + 1;
  }
  if (_compression != 1 && claimed > total) return refuse(Status::cannotRead, kCutShort);
  return Status::ok;
}

// The row's samples within the image go to their place.
void Parser::store(const Segment& s, std::uint64_t row, const std::uint16_t* values) {
  const std::uint64_t visible = s.x < _w ? std::min(s.width, _w - s.x) : 0;
  std::copy(values, values + visible, _samples.data() + (s.y + row) * _w + s.x);
}

Status Parser::readPiece(const Segment& s, std::vector<std::uint8_t>& piece) {
  piece.resize(s.bytes);
  if (!_file.read(s.offset, piece.data(), piece.size()))
    return refuse(Status::cannotRead, kCutShort);
  return Status::ok;
}

Status Parser::decodeUncompressed(const Segment& s, std::vector<std::uint16_t>& row) {
  const std::uint64_t bytes = rowBytes(s.width);
  std::vector<std::uint8_t> raw(bytes);
  for (std::uint64_t r = 0; r < s.rows; ++r) {
    if (!_file.read(s.offset + r * bytes, raw.data(), bytes))
      return refuse(Status::cannotRead, kCutShort);
    unpackRow(_file, raw.data(), s.width, _bits, row.data());
    store(s, r, row.data());
  }
  return Status::ok;
}

Status Parser::decodeDeflate(const Segment& s, std::vector<std::uint16_t>& row) {
  std::vector<std::uint8_t> piece;
  if (const Status st = readPiece(s, piece); st != Status::ok) return st;
  const std::uint64_t bytes = rowBytes(s.width);
  std::vector<std::uint8_t> plain(s.rows * bytes);
  if (!inflateAll(piece, plain)) return damaged();
  const std::size_t distance = _predictor == 34893 ? 4 : _predictor == 34892 ? 2 : 1;
  const std::uint32_t mask = (1u << _bits) - 1;
  for (std::uint64_t r = 0; r < s.rows; ++r) {
    unpackRow(_file, plain.data() + r * bytes, s.width, _bits, row.data());
    if (_predictor != 1)
      for (std::size_t i = distance; i < s.width; ++i)
        row[i] = static_cast<std::uint16_t>((row[i] + row[i - distance]) & mask);
    store(s, r, row.data());
  }
  return Status::ok;
}

// The decoded samples, line after line, fill the piece's rows in order whatever the frame's
// shape (a line may hold 2 components of half the width, or two rows).
Status Parser::decodeLosslessJpeg(const Segment& s) {
  std::vector<std::uint8_t> piece;
  if (const Status st = readPiece(s, piece); st != Status::ok) return st;
  ljpeg::Decoder decoder;
  const ljpeg::Result begun = decoder.begin(piece.data(), piece.size());
  if (begun == ljpeg::Result::unsupported) return refuse(Status::unsupported, kLayout);
  if (begun != ljpeg::Result::ok) return damaged();
  const ljpeg::Frame& f = decoder.frame();
  const std::uint64_t perLine = static_cast<std::uint64_t>(f.width) * f.components;
  const std::uint64_t wanted = s.width * s.rows;
  if (perLine * static_cast<std::uint64_t>(f.height) < wanted) return damaged();
  const std::uint64_t visible = s.x < _w ? std::min(s.width, _w - s.x) : 0;
  std::vector<std::uint16_t> line(perLine);
  std::uint64_t k = 0;  // the next site of the piece, in reading order
  while (k < wanted) {
    if (decoder.nextLine(line.data()) != ljpeg::Result::ok) return damaged();
    for (std::uint64_t i = 0; i < perLine && k < wanted; ++i, ++k) {
      const std::uint64_t row = k / s.width, col = k % s.width;
      if (col < visible) _samples[(s.y + row) * _w + s.x + col] = line[i];
    }
  }
  return Status::ok;
}

// The samples, unpacked or decoded to 16 bits, through the LinearizationTable if any.
Status Parser::decodeSamples() {
  std::vector<std::uint16_t> table;
  if (_raw->find(kLinearizationTable)) {
    const auto t = integers(_file, *_raw, kLinearizationTable, 65536);
    if (!t) return damaged();
    for (std::uint64_t v : *t)
      table.push_back(static_cast<std::uint16_t>(std::min<std::uint64_t>(v, 65535)));
  }
  _samples.assign(_w * _h, 0);
  std::vector<std::uint16_t> row;
  for (const Segment& s : _segments) {
    row.resize(s.width);
    const Status st = _compression == 7   ? decodeLosslessJpeg(s)
                      : _compression == 8 ? decodeDeflate(s, row)
                                          : decodeUncompressed(s, row);
    if (st != Status::ok) return st;
  }
  if (!table.empty())
    for (std::uint16_t& v : _samples) v = table[std::min<std::size_t>(v, table.size() - 1)];
  return Status::ok;
}

// The active area, the black and white levels: where the picture is and its range.
Status Parser::readLevels() {
  const Ifd& ifd = *_raw;
  // The active area (top, left, bottom, right) is the picture.
  std::uint64_t top = 0, left = 0, bottom = _h, right = _w, areaTop = 0, areaLeft = 0;
  if (ifd.find(kActiveArea)) {
    const auto area = integers(_file, ifd, kActiveArea, 4);
    if (!area || area->size() != 4) return damaged();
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
    if (bottom > _h || right > _w || top + 4 > bottom || left + 4 > right) return damaged();
  }

  std::uint64_t blackRows = 1, blackCols = 1;
  if (ifd.find(kBlackLevelRepeatDim)) {
    const auto d = integers(_file, ifd, kBlackLevelRepeatDim, 2);
    if (!d || d->size() != 2 || (*d)[0] < 1 || (*d)[1] < 1) return damaged();
    if ((*d)[0] > 2 || (*d)[1] > 2) return refuse(Status::unsupported, kLayout);
    blackRows = (*d)[0];
    blackCols = (*d)[1];
  }
  std::vector<double> black(blackRows * blackCols, 0.0);
  if (ifd.find(kBlackLevel)) {
    const auto b = numbers(_file, ifd, kBlackLevel, 4);
    if (!b || b->size() != black.size()) return damaged();
    black = *b;
  }
  // Per-column and per-row black offsets: each table's mean, rounded, raises every black level
  // (as LibRaw does; the mosaic has no per-column black).
  for (const std::uint16_t delta : {kBlackLevelDeltaH, kBlackLevelDeltaV}) {
    if (!ifd.find(delta)) continue;
    const auto d = numbers(_file, ifd, delta, static_cast<std::uint32_t>(kMaxSide));
    if (!d) return damaged();
    double sum = 0;
    for (double v : *d) sum += v;
    for (double& b : black) b += std::floor(sum / static_cast<double>(d->size()) + 0.5);
  }
  double white = static_cast<double>((1u << _bits) - 1);
  if (ifd.find(kWhiteLevel)) {
    const auto v = numbers(_file, ifd, kWhiteLevel, 1);
    if (!v) return damaged();
    white = v->front();
  }

  _m.width = static_cast<int>(right - left);
  _m.height = static_cast<int>(bottom - top);
  _m.stride = static_cast<std::ptrdiff_t>(_w);
  _m.data = _samples.data() + top * _w + left;
  float darkest = 0;
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) {
      const std::size_t pr = (static_cast<std::size_t>(r) + top - areaTop) & 1;
      const std::size_t pc = (static_cast<std::size_t>(c) + left - areaLeft) & 1;
      _m.cfa[r][c] = _cfa[pr][pc];
      const double b = black[(static_cast<std::size_t>(r) % blackRows) * blackCols +
                             static_cast<std::size_t>(c) % blackCols];
      _m.black[r][c] = static_cast<float>(std::clamp(b, 0.0, 65535.0));
      darkest = std::max(darkest, _m.black[r][c]);
    }
  }
  _m.white = static_cast<float>(std::min(white, 65535.0));
  if (!(_m.white > darkest)) return damaged();
  return Status::ok;
}

// The camera's white balance, from the main IFD; a damaged one counts as none.
Status Parser::readAsShot() {
  const Ifd& main = _ifds.front();
  _m.hasAsShot = false;
  if (main.find(kAsShotNeutral)) {
    const auto n = numbers(_file, main, kAsShotNeutral, 3);
    if (n && n->size() == 3 &&
        std::all_of(n->begin(), n->end(), [](double v) { return v > 1e-6; })) {
      _m.hasAsShot = true;
      for (int c = 0; c < 3; ++c)
        _m.asShot[static_cast<std::size_t>(c)] =
            static_cast<float>(1.0 / (*n)[static_cast<std::size_t>(c)]);
    }
  }
  return Status::ok;
}

}  // namespace

RawReader::Status DngReader::open(const std::filesystem::path& path) {
  File file;
  if (std::string why; !file.open(path, why)) return fail(Status::cannotRead, why);
  Parser parser(file, _samples, _mosaic);
  for (const auto step : {&Parser::readHeader, &Parser::readIfds, &Parser::findCfaImage,
                          &Parser::readFormat, &Parser::readCfaPattern, &Parser::readSegments,
                          &Parser::decodeSamples, &Parser::readLevels, &Parser::readAsShot}) {
    const Status status = (parser.*step)();
    if (status != Status::ok) return fail(status, parser.reason());
  }
  return Status::ok;
}

}  // namespace image_utils
