#include "raw_source.h"

#include "file_io.h"
#include "large_buffer.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

namespace image_utils {

namespace {
// Larger than any sensor made; a header claiming more is damaged.
constexpr double kMaxSites = 400e6;

// A TIFF-based file (DNG and most camera RAW) whose first IFD lies past its end was cut short:
// LibRaw only reports it as a file it does not know.
bool tiffCutShort(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  const FilePtr f = openFile(path, "rb");
  unsigned char h[8];
  if (ec || !f || std::fread(h, 1, 8, f.get()) != 8) return false;
  std::uint32_t ifd = 0;
  if (h[0] == 'I' && h[1] == 'I' && h[2] == 42 && h[3] == 0)
    ifd = h[4] | (h[5] << 8) | (h[6] << 16) | (std::uint32_t{h[7]} << 24);
  else if (h[0] == 'M' && h[1] == 'M' && h[2] == 0 && h[3] == 42)
    ifd = (std::uint32_t{h[4]} << 24) | (h[5] << 16) | (h[6] << 8) | h[7];
  else
    return false;
  return ifd + std::uint64_t{2} > size;
}
}  // namespace

bool RawSource::readPlainDng(const std::filesystem::path& path) {
  const libraw_data_t& d = _raw->imgdata;
  const auto& u = _raw->get_internal_data_pointer()->unpacker_data;
  if (std::endian::native != std::endian::little || !d.idata.dng_version ||
      std::strcmp(_raw->unpack_function_name(), "packed_dng_load_raw()"))
    return false;
  if (u.tiff_compress != 1 || u.tiff_bps != 16 || u.tiff_samples != 1 || u.order != 0x4949 ||
      u.tile_length != INT_MAX || u.data_offset % 2)
    return false;
  if (d.sizes.left_margin || d.sizes.top_margin || d.sizes.width != d.sizes.raw_width ||
      d.sizes.height != d.sizes.raw_height)
    return false;
  // No masked areas (LibRaw's unpack would take the black level from them) and no curve.
  for (const auto& area : d.sizes.mask)
    if (area[0] || area[1] || area[2] || area[3]) return false;
  for (int i = 0; i < 0x10000; ++i)
    if (d.color.curve[i] != i) return false;
  const std::size_t sites = static_cast<std::size_t>(d.sizes.raw_width) * d.sizes.raw_height;
  const auto offset = static_cast<std::uint64_t>(u.data_offset);
  // Mapped where the system can: the workers read the samples straight from the page cache as
  // they need them, so nothing is copied, no new memory is filled and nothing is read before the
  // demosaic starts.
  {
    MappedFile mapped(path);
    if (mapped.data() && mapped.size() >= 2 && mapped.data()[0] == 'I' && mapped.data()[1] == 'I' &&
        offset + 2 * static_cast<std::uint64_t>(sites) <= mapped.size()) {
      _mapped = std::move(mapped);
      _plainData = reinterpret_cast<const std::uint16_t*>(_mapped.data() + offset);
      return true;
    }
  }
  const FilePtr f = openFile(path, "rb");
  char order[2] = {};
  if (!f || std::fread(order, 1, 2, f.get()) != 2 || order[0] != 'I' || order[1] != 'I')
    return false;
  // Not value-initialised: the read fills it.
  LargeArray<std::uint16_t> samples = allocateLarge<std::uint16_t>(sites);
  const auto readSites = [&](std::FILE* from, std::size_t first, std::size_t count) {
    return seekTo(from, offset + 2 * static_cast<std::uint64_t>(first)) &&
           std::fread(samples.get() + first, 2, count, from) == count;
  };
  // The second half on a thread of its own (and its own handle): the copy out of the page cache
  // and the buffer's page faults are the reading thread's work, which two threads halve while
  // the other core would wait for the demosaic to start. One read when no thread can start.
  const std::size_t half = sites / 2;
  bool secondRead = false;
  std::thread second;
  try {
    second = std::thread([&] {
      const FilePtr g = openFile(path, "rb");
      secondRead = g && readSites(g.get(), half, sites - half);
    });
  } catch (const std::system_error&) {
    // No thread: this one reads it all below.
  }
  bool read = false;
  if (second.joinable()) {
    const bool firstRead = readSites(f.get(), 0, half);
    second.join();
    read = firstRead && secondRead;
  } else {
    read = readSites(f.get(), 0, sites);
  }
  if (!read) return false;
  _plain = std::move(samples);
  _plainData = _plain.get();
  return true;
}

RawSource::RawSource() : _raw(std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE)) {}
RawSource::~RawSource() = default;

RawSource::Status RawSource::open(const std::filesystem::path& path) {
  // On Windows the wide-character open: a narrow path would go through the ANSI code page.
  int rc = _raw->open_file(path.c_str());
  if (rc != LIBRAW_SUCCESS) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
      return fail(Status::cannotRead,
                  "it cannot be opened (" + (ec ? ec.message() : std::string("not a file")) + ")");
    if (std::filesystem::file_size(path, ec) == 0 && !ec)
      return fail(Status::cannotRead, reason::kEmpty);
    if (rc == LIBRAW_IO_ERROR) return fail(Status::cannotRead, "it cannot be read");
    return fail(Status::cannotRead, tiffCutShort(path) ? reason::kCutShort : reason::kNotRaw);
  }

  const libraw_data_t& d = _raw->imgdata;
  // Only Bayer RGB sensors: filters holds a pattern (not 0 for linear data, 1 for Leaf, 9 for
  // X-Trans), no Fuji 45-degree layout, three colours.
  if (d.idata.filters < 1000 || d.idata.colors != 3 || d.sizes.width < 4 || d.sizes.height < 4)
    return fail(Status::unsupported, reason::kNotBayer);

  // A file cut short, or whose header promises more samples than the file can hold: LibRaw
  // would read missing samples as zeros (and allocate for the promised size).
  {
    std::error_code ec;
    const auto size = static_cast<double>(std::filesystem::file_size(path, ec));
    const auto& unpacker = _raw->get_internal_data_pointer()->unpacker_data;
    const double sites = static_cast<double>(d.sizes.raw_width) * d.sizes.raw_height;
    // Uncompressed data needs all its bits; no compression stores a site in under 1/2 bit.
    const double needed = unpacker.tiff_compress == 1 && unpacker.tiff_bps >= 8
                              ? sites * unpacker.tiff_bps / 8
                              : sites / 16;
    if (ec || sites > kMaxSites) return fail(Status::cannotRead, reason::kDamaged);
    if (static_cast<double>(unpacker.data_offset) >= size || size < needed)
      return fail(Status::cannotRead, reason::kCutShort);
  }

  if (_raw->get_internal_data_pointer()->internal_output_params.fuji_width)
    return fail(Status::unsupported, reason::kNotBayer);
  Mosaic& m = _mosaic;
  m.width = d.sizes.width;
  m.height = d.sizes.height;
  if (readPlainDng(path)) {
    m.stride = d.sizes.raw_width;
    m.data = _plainData;
  } else {
    rc = _raw->unpack();
    if (rc == LIBRAW_FILE_UNSUPPORTED) return fail(Status::cannotRead, reason::kLayout);
    if (rc != LIBRAW_SUCCESS) return fail(Status::cannotRead, "the file is damaged or cut short");
    if (!d.rawdata.raw_image || d.sizes.raw_pitch < 2 ||
        d.sizes.left_margin + d.sizes.width > d.sizes.raw_width ||
        d.sizes.top_margin + d.sizes.height > d.sizes.raw_height)
      return fail(Status::unsupported, reason::kLayout);
    m.stride = d.sizes.raw_pitch / 2;
    m.data = d.rawdata.raw_image + static_cast<std::ptrdiff_t>(d.sizes.top_margin) * m.stride +
             d.sizes.left_margin;
  }

  // The colour pattern must repeat every two rows and columns and be a Bayer one.
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) {
      const int colour = _raw->COLOR(r, c);
      if (colour < 0 || colour > 3) return fail(Status::unsupported, reason::kNotBayer);
      for (int rr = r; rr < 16; rr += 2)
        for (int cc = c; cc < 16; cc += 2)
          if (_raw->COLOR(rr, cc) != colour) return fail(Status::unsupported, reason::kNotBayer);
      const int rgb = colour == 3 ? kGreen : colour;
      m.cfa[r][c] = static_cast<std::uint8_t>(rgb);
    }
  }
  if (!isBayer(m.cfa)) return fail(Status::unsupported, reason::kNotBayer);

  const libraw_colordata_t& col = d.color;
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) {
      float black =
          static_cast<float>(col.black) + static_cast<float>(col.cblack[_raw->COLOR(r, c)]);
      const unsigned pr = col.cblack[4], pc = col.cblack[5];
      if (pr > 0 && pc > 0 && pr * pc <= LIBRAW_CBLACK_SIZE - 6)
        black += static_cast<float>(col.cblack[6 + (r % pr) * pc + (c % pc)]);
      m.black[r][c] = black;
    }
  }
  m.white = static_cast<float>(col.maximum);
  float darkest = 0;
  for (const auto& row : m.black) darkest = std::max({darkest, row[0], row[1]});
  if (!(m.white > darkest)) return fail(Status::cannotRead, reason::kDamaged);

  const float* cm = col.cam_mul;
  m.hasAsShot = cm[0] > 0 && cm[1] > 0 && cm[2] > 0 && std::isfinite(cm[0]) &&
                std::isfinite(cm[1]) && std::isfinite(cm[2]);
  if (m.hasAsShot) m.asShot = {cm[0], cm[1], cm[2]};
  return Status::ok;
}

}  // namespace image_utils
