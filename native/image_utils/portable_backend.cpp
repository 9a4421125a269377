// The build without LibRaw and the image libraries (image_utils_w_x64.dll): our DNG reader, our
// TIFF writer for TIFF and DNG, our PNG chunks around zlib's deflate, and stb_image_write's
// baseline JPEG encoder.
#include "backend.h"
#include "dng_reader.h"
#include "file_io.h"
#include "tiff_writer.h"

#include <zlib.h>

#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <array>
#include <cstring>
#include <vector>

namespace image_utils {
namespace {

namespace fs = std::filesystem;

// The tags both RGB outputs share (what libtiff writes for the LibRaw build).
std::vector<tiff_out::Entry> rgbEntries(const RgbImage& img, std::uint16_t photometric) {
  // The order here is free: tiff_out::write sorts the entries by tag and adds the strip offsets,
  // strip sizes and rows per strip itself.
  return {
      tiff_out::longs(256, {img.width}),    tiff_out::longs(257, {img.height}),
      tiff_out::shorts(258, {16, 16, 16}),  tiff_out::shorts(259, {1}),  // no compression
      tiff_out::shorts(262, {photometric}),                              // RGB or LinearRaw
      tiff_out::shorts(274, {1}),                                        // top-left
      tiff_out::shorts(277, {3}),           tiff_out::shorts(284, {1}),  // interleaved
      tiff_out::ascii(305, dng::kSoftware),
  };
}

// The writer pulls the rows one at a time from the top down, so a streamed picture passes through
// without being held whole.
bool writeTiffFile(const fs::path& path, const RgbImage& img,
                   std::vector<tiff_out::Entry> entries) {
  FilePtr f = openFile(path, "wb");
  if (!f) return false;
  tiff_out::Image image;
  image.entries = std::move(entries);
  image.height = img.height;
  // Three samples of two bytes each: a 4000-pixel row takes 24000 bytes.
  image.rowBytes = static_cast<std::size_t>(img.width) * 6;
  // The lambda holds `img` by reference, which is enough because write() makes its last call
  // before it returns. The `false` given to put16 means little-endian and must match the one given
  // to write(), or samples and tags would disagree.
  image.rowAt = [&img](int y, std::uint8_t* row) {
    const std::uint16_t* src = img.row(y);
    for (std::size_t i = 0; i < static_cast<std::size_t>(img.width) * 3; ++i)
      tiff_out::put16(row + 2 * i, src[i], false);
    return true;
  };
  const bool ok = tiff_out::write(f.get(), false, {image});
  // fclose comes first in the expression so that the file is closed even after a failed write. Its
  // own result counts too, since buffered bytes may only fail to reach the disk here. release()
  // keeps FilePtr from closing it a second time.
  return std::fclose(f.release()) == 0 && ok;
}

bool writeTiff(const fs::path& path, const RgbImage& img) {
  return writeTiffFile(path, img, rgbEntries(img, 2));
}

// A LinearRaw DNG with the tags dng_writer.cpp gives the LibRaw build's.
bool writeDng(const fs::path& path, const RgbImage& img, const dng::Metadata& meta) {
  std::vector<tiff_out::Entry> e = rgbEntries(img, dng::kPhotometricLinearRaw);
  e.push_back(tiff_out::longs(254, {0}));
  e.push_back(tiff_out::ascii(271, meta.make));
  e.push_back(tiff_out::ascii(272, meta.model));
  e.push_back(tiff_out::bytes(
      50706, {dng::kVersion[0], dng::kVersion[1], dng::kVersion[2], dng::kVersion[3]}));
  e.push_back(tiff_out::bytes(50707, {dng::kBackwardVersion[0], dng::kBackwardVersion[1],
                                      dng::kBackwardVersion[2], dng::kBackwardVersion[3]}));
  e.push_back(tiff_out::ascii(50708, dng::uniqueCameraModel(meta)));
  // Signed, because an XYZ to sRGB matrix has negative coefficients, which the unsigned form would
  // clamp to 0.
  e.push_back(tiff_out::rationals(
      50721, std::vector<double>(std::begin(dng::kXyzToSrgb), std::end(dng::kXyzToSrgb)), true));
  if (meta.hasAsShotNeutral)
    e.push_back(tiff_out::rationals(
        50728, {meta.asShotNeutral[0], meta.asShotNeutral[1], meta.asShotNeutral[2]}));
  e.push_back(tiff_out::shorts(50778, {dng::kIlluminantD65}));
  return writeTiffFile(path, img, std::move(e));
}

// Most significant byte first, as PNG stores its integers: 256 becomes 00 00 01 00.
void put32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// A chunk is length, type, data and CRC. The length counts the data alone, while the CRC covers
// type and data but not the length.
bool writeChunk(std::FILE* f, const char type[4], const std::uint8_t* data, std::size_t size) {
  std::uint8_t head[8];
  put32(head, static_cast<std::uint32_t>(size));
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32(0, head + 4, 4);
  // Skipped for an empty chunk: zlib's crc32 returns its initial value for a null buffer, which
  // would lose the CRC of the type that IEND needs.
  if (size) crc = crc32(crc, data, static_cast<uInt>(size));
  std::uint8_t tail[4];
  put32(tail, static_cast<std::uint32_t>(crc));
  return std::fwrite(head, 1, 8, f) == 8 && (size == 0 || std::fwrite(data, 1, size, f) == size) &&
         std::fwrite(tail, 1, 4, f) == 4;
}

// 16-bit RGB PNG: every row unfiltered, deflated at level 1 (as the LibRaw build's libpng),
// in IDAT chunks of up to 256 KiB.
bool encodePng(std::FILE* f, const RgbImage& img) {
  static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (std::fwrite(signature, 1, 8, f) != 8) return false;
  std::uint8_t ihdr[13];
  put32(ihdr, static_cast<std::uint32_t>(img.width));
  put32(ihdr + 4, static_cast<std::uint32_t>(img.height));
  ihdr[8] = 16;  // bits per sample
  ihdr[9] = 2;   // RGB
  ihdr[10] = ihdr[11] = ihdr[12] = 0;
  if (!writeChunk(f, "IHDR", ihdr, sizeof ihdr)) return false;

  // Zeroed so that zlib finds null allocator pointers and uses its own.
  z_stream z{};
  if (deflateInit(&z, 1) != Z_OK) return false;
  std::vector<std::uint8_t> out(256 * 1024);
  // One byte more than the samples, for the filter type that precedes every PNG row.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(img.width) * 6 + 1);
  bool ok = true;
  // Runs deflate until it has taken all pending input, writing an IDAT chunk whenever it yields
  // bytes. A full output buffer means more may be waiting, so the loop goes on; Z_FINISH also has
  // to reach Z_STREAM_END. Z_BUF_ERROR is no failure here: it only says that the previous round
  // had already drained everything.
  const auto pump = [&](int flush) {
    int rc = Z_OK;
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) return false;
      const std::size_t produced = out.size() - z.avail_out;
      // Deflate often keeps a row to itself and yields nothing, and then no empty chunk is
      // written.
      if (produced && !writeChunk(f, "IDAT", out.data(), produced)) return false;
    } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    return true;
  };
  for (int y = 0; ok && y < img.height; ++y) {
    const std::uint16_t* src = img.row(y);
    row[0] = 0;  // no filter
    for (std::size_t i = 0; i < static_cast<std::size_t>(img.width) * 3; ++i)
      tiff_out::put16(row.data() + 1 + 2 * i, src[i], true);
    // The same row buffer can be refilled for the next line because pump returns true only once
    // deflate has consumed it.
    z.next_in = row.data();
    z.avail_in = static_cast<uInt>(row.size());
    ok = pump(Z_NO_FLUSH);
  }
  ok = ok && pump(Z_FINISH);
  // Reached after a failed row or write as well, so zlib's state is always released.
  deflateEnd(&z);
  return ok && writeChunk(f, "IEND", nullptr, 0);
}

bool writePng(const fs::path& path, const RgbImage& img) {
  FilePtr f = openFile(path, "wb");
  if (!f) return false;
  const bool ok = encodePng(f.get(), img);
  return std::fclose(f.release()) == 0 && ok;
}

// The encoder's callback returns nothing, so a failed write is remembered here for writeJpeg to
// read afterwards.
struct JpegSink {
  std::FILE* f = nullptr;
  bool ok = true;
};

void writeJpegBytes(void* context, void* data, int size) {
  auto* sink = static_cast<JpegSink*>(context);
  // After the first failure the remaining output is dropped, and `ok` never turns true again.
  if (sink->ok && size > 0)
    sink->ok = std::fwrite(data, 1, static_cast<std::size_t>(size), sink->f) ==
               static_cast<std::size_t>(size);
}

// 8-bit baseline JPEG at quality 95; stb_image_write keeps full-resolution colour above
// quality 90 (stars are one or two pixels wide).
bool writeJpeg(const fs::path& path, const RgbImage& img) {
  // A JPEG frame header holds each dimension in 16 bits. The check precedes openFile, so a refused
  // picture leaves any existing file as it was.
  if (img.width > 65535 || img.height > 65535) return false;
  const std::size_t samples = static_cast<std::size_t>(img.width) * 3;
  // The encoder wants the whole picture in one block, so even a streamed one is gathered here, at
  // 8 bits.
  std::vector<std::uint8_t> pixels(samples * static_cast<std::size_t>(img.height));
  for (int y = 0; y < img.height; ++y) {
    const std::uint16_t* src = img.row(y);
    std::uint8_t* dst = pixels.data() + samples * static_cast<std::size_t>(y);
    // Rounds to the nearest of 256 levels, as 65535 = 255 * 257: 128 gives 256 / 257 = 0, 129
    // gives 257 / 257 = 1, and 65535 gives 255 without overflow.
    for (std::size_t i = 0; i < samples; ++i)
      dst[i] = static_cast<std::uint8_t>((src[i] + 128u) / 257u);
  }
  FilePtr f = openFile(path, "wb");
  if (!f) return false;
  JpegSink sink{f.get()};
  const int rc =
      stbi_write_jpg_to_func(writeJpegBytes, &sink, img.width, img.height, 3, pixels.data(), 95);
  // Flushed before ferror is asked, so that errors in bytes still buffered show up as well.
  const bool flushed = std::fflush(f.get()) == 0 && !std::ferror(f.get());
  return std::fclose(f.release()) == 0 && rc != 0 && sink.ok && flushed;
}

// Only the DNG branch uses `meta`; the other formats drop it.
bool writePortable(const fs::path& path, OutputFormat format, const RgbImage& image,
                   const dng::Metadata& meta) {
  switch (format) {
    case OutputFormat::tiff:
      return writeTiff(path, image);
    case OutputFormat::png:
      return writePng(path, image);
    case OutputFormat::jpeg:
      return writeJpeg(path, image);
    case OutputFormat::dng:
      return writeDng(path, image, meta);
  }
  return false;
}

}  // namespace

const Backend& portableBackend() {
  // Built once on the first call and kept until the program ends, so callers may hold the
  // reference. Each makeReader call creates a separate reader.
  static const Backend backend{
      .makeReader = []() -> std::unique_ptr<RawReader> { return std::make_unique<DngReader>(); },
      .write = writePortable};
  return backend;
}

}  // namespace image_utils
