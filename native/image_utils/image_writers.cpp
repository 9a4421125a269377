/*
 * Encodes a developed 16-bit RGB picture as TIFF, PNG, JPEG or DNG and offers this, together with
 * the LibRaw reader, as one backend. A switch on the format picks the writer, which pulls rows
 * from the image from top to bottom and reports success as a bool. The PNG and JPEG encoders
 * recover from library errors with setjmp and longjmp, so the objects that need destructors live
 * in their callers. A failed writer closes its file but does not delete it.
 */
#include "image_writers.h"

#include "raw_source.h"

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace image_utils {
namespace {

namespace fs = std::filesystem;

// The result of fclose is dropped here, so the writers flush and check the stream themselves
// before the handle goes.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

bool writeTiff(const std::string& path, const RgbImage& img) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(img.width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(img.height));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(t, TIFFTAG_SOFTWARE, dng::kSoftware);
  // Asked for only after the size and sample layout are set, because libtiff derives the default
  // from the bytes in a row.
  const std::uint32_t rowsPerStrip = TIFFDefaultStripSize(t, 0);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  // Uncompressed samples in this machine's byte order, the file's (TIFFOpen's default): each
  // strip goes to the file as it is, straight from the developed rows when it is one row
  // (libtiff's default strips hold about 8 KB, so one row of any but a narrow picture), else
  // gathered first. The same file as through TIFFWriteScanline, without its two copies.
  const std::size_t samples = static_cast<std::size_t>(img.width) * 3;
  std::vector<std::uint16_t> strip;
  bool ok = true;
  for (std::uint32_t y = 0, index = 0; ok && y < static_cast<std::uint32_t>(img.height);
       y += rowsPerStrip, ++index) {
    // The last strip may be shorter: 30 rows at 13 per strip give strips of 13, 13 and 4.
    const std::uint32_t rows = std::min(rowsPerStrip, static_cast<std::uint32_t>(img.height) - y);
    const std::uint16_t* data = img.row(static_cast<int>(y));
    if (rows > 1) {
      strip.resize(samples * rows);
      for (std::uint32_t r = 0; r < rows; ++r) {
        const std::uint16_t* src = r ? img.row(static_cast<int>(y + r)) : data;
        std::copy(src, src + samples, strip.begin() + static_cast<std::ptrdiff_t>(samples * r));
      }
      data = strip.data();
    }
    const auto bytes = static_cast<tmsize_t>(samples * rows * sizeof(std::uint16_t));
    // The cast only satisfies libtiff's signature. Anything but the full byte count, including the
    // error value -1, ends the loop.
    ok = TIFFWriteRawStrip(t, index, const_cast<std::uint16_t*>(data), bytes) == bytes;
  }
  // The flush is skipped after a failed strip, but the close below runs either way, as this handle
  // has no owner to release it.
  ok = ok && TIFFFlush(t) == 1;
  TIFFClose(t);
  return ok;
}

// Only plain locals here: longjmp returns into this frame.
bool encodePng(std::FILE* f, const RgbImage& img, png_byte* row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // An error in any later libpng call lands here as a second return from setjmp. Both pointers
  // were set before it and do not change afterwards, so they are still valid for the cleanup.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  // Fast deflate: a 20-megapixel 16-bit picture is 120 MB of samples.
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, static_cast<png_uint_32>(img.width), static_cast<png_uint_32>(img.height),
               16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t samples = static_cast<std::size_t>(img.width) * 3;
  for (int y = 0; y < img.height; ++y) {
    const std::uint16_t* src = img.row(y);
    for (std::size_t i = 0; i < samples; ++i) {
      // PNG stores 16-bit samples high byte first whatever the machine's order: 0x1234 becomes
      // 0x12, 0x34. Each pixel therefore takes 6 bytes of `row`, which the caller must provide.
      row[2 * i] = static_cast<png_byte>(src[i] >> 8);
      row[2 * i + 1] = static_cast<png_byte>(src[i] & 0xff);
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool writePng(const std::string& path, const RgbImage& img) {
  FilePtr f(std::fopen(path.c_str(), "wb"));
  if (!f) return false;
  std::vector<png_byte> row(static_cast<std::size_t>(img.width) * 6);
  if (!encodePng(f.get(), img, row.data())) return false;
  // The final bytes may still sit in the stdio buffer, so a full disk can show up only at this
  // flush.
  return std::fflush(f.get()) == 0 && !std::ferror(f.get());
}

// `mgr` must stay the first member: libjpeg hands back a pointer to it, and onJpegError casts that
// to the whole struct to reach `jump`.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// Replaces libjpeg's default handler, which would end the process. It must not return, so it jumps
// back into encodeJpeg.
void onJpegError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// Only plain locals here: longjmp returns into this frame.
bool encodeJpeg(std::FILE* f, const RgbImage& img, JSAMPLE* row) {
  jpeg_compress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = onJpegError;
  // Set before jpeg_create_compress, because that call can already raise an error and needs
  // somewhere to jump to.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = static_cast<JDIMENSION>(img.width);
  cinfo.image_height = static_cast<JDIMENSION>(img.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // Needs the input colour space set above, and resets the other parameters, so quality and
  // sampling factors have to follow it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  // Full-resolution colour: stars are one or two pixels wide.
  for (int c = 0; c < 3; ++c) {
    cinfo.comp_info[c].h_samp_factor = 1;
    cinfo.comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(&cinfo, TRUE);
  const std::size_t samples = static_cast<std::size_t>(img.width) * 3;
  while (cinfo.next_scanline < cinfo.image_height) {
    const std::uint16_t* src = img.row(static_cast<int>(cinfo.next_scanline));
    // Scales 16 bits to 8 with rounding, as 65535 = 255 * 257: 128 gives 0, 129 gives 1 and 65535
    // gives 255.
    for (std::size_t i = 0; i < samples; ++i) row[i] = static_cast<JSAMPLE>((src[i] + 128u) / 257u);
    JSAMPROW rows[1] = {row};
    // Advances next_scanline, which is what moves the loop on.
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

bool writeJpeg(const std::string& path, const RgbImage& img) {
  FilePtr f(std::fopen(path.c_str(), "wb"));
  if (!f) return false;
  std::vector<JSAMPLE> row(static_cast<std::size_t>(img.width) * 3);
  if (!encodeJpeg(f.get(), img, row.data())) return false;
  return std::fflush(f.get()) == 0 && !std::ferror(f.get());
}

bool writeDng(const std::string& path, const RgbImage& img, const dng::Metadata& meta) {
  return dng::writeLinearRgb(
      path, img.width, img.height, [&img](int y) { return img.row(y); }, meta);
}

}  // namespace

bool writeWithLibraries(const fs::path& path, OutputFormat format, const RgbImage& image,
                        const dng::Metadata& meta) {
  switch (format) {
    case OutputFormat::tiff:
      return writeTiff(path.string(), image);
    case OutputFormat::png:
      return writePng(path.string(), image);
    case OutputFormat::jpeg:
      return writeJpeg(path.string(), image);
    case OutputFormat::dng:
      return writeDng(path.string(), image, meta);
  }
  // Reached only when `format` matches none of the cases.
  return false;
}

// The backend is built once, on the first call, and lives until the program ends, so the reference
// can be kept. Each makeReader call creates a new RawSource, so conversions do not share a reader
// through it.
const Backend& libRawBackend() {
  static const Backend backend{
      .makeReader = []() -> std::unique_ptr<RawReader> { return std::make_unique<RawSource>(); },
      .write = writeWithLibraries};
  return backend;
}

}  // namespace image_utils
