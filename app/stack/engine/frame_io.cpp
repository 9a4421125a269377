/*
 * Reads frames from DNG, TIFF, PNG and FITS files into float images with rows from the top down,
 * and writes finished stacks as FITS or 16-bit TIFF and previews as PNG. readImage picks a reader
 * from the file's first bytes. Bayer mosaics, whether from a DNG or a FITS file, go through
 * developMosaic, which also fills or reuses the caller's SiteFixes. The readers report trouble by
 * throwing Failure, which readImage turns into an issue and a reason for the caller. The three
 * writers pass a callback to writeReplacing, so an existing file is replaced once its successor is
 * complete.
 */
#include "frame_io.h"

#include "cosmetic.h"
#include "develop.h"
#include "dng_reader.h"

#include <fitsio.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <system_error>

namespace stack {

namespace fs = std::filesystem;

std::string fileName(const fs::path& path) {
  return path.filename().string();
}

namespace {

// What the leading bytes say about a file; the extension plays no part. A DNG counts as tiff here,
// since it begins with the same bytes.
enum class Kind { missing, empty, tiff, png, fits, other };

// Tells the format from up to nine bytes. Each signature is compared only when enough bytes were
// read, so a three-byte file ends as other.
Kind sniff(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Kind::missing;
  char head[9] = {};
  in.read(head, sizeof head);
  const auto got = in.gcount();
  if (got == 0) return Kind::empty;
  // Both byte orders of classic TIFF. The literals hold a zero byte, so the comparison needs
  // memcmp with a length; a string compare would stop early.
  if (got >= 4 && (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0))
    return Kind::tiff;
  if (got >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) return Kind::png;
  if (got >= 9 && std::memcmp(head, "SIMPLE  =", 9) == 0) return Kind::fits;
  return Kind::other;
}

// Thrown inside the readers and caught in readImage, which copies both members out to its caller.
// The reason is worded to be shown to a user.
struct Failure {
  FrameIssue issue;
  std::string reason;
};

constexpr char kCut[] = "the file is cut short or damaged";

// A Bayer mosaic to linear camera RGB, 0..1, with the RAW library's demosaic.
Image developMosaic(const image_utils::Mosaic& mosaic, unsigned threads, SiteFixes* known) {
  if (!image_utils::isBayer(mosaic.cfa))
    throw Failure{FrameIssue::unsupported,
                  "its RAW data is not a Bayer mosaic of red, green and blue"};
  // Hot and cold sites replaced by their same-colour neighbours' median first: after the
  // demosaic they would be spread over their neighbours, too faint there for the rejection.
  std::vector<SiteFix> found;
  // Three cases: with no SiteFixes the sites are found for this call alone, with one not yet known
  // they are found and stored, and with a known one the search is skipped and its list used as it
  // stands. An empty stored list still counts as known.
  if (!known || !known->known) found = findLoneSites(mosaic);
  if (known && !known->known) {
    known->fixes = found;
    known->known = true;
  }
  // Refers either to the caller's list or to the local one, both of which outlive its use below.
  const std::vector<SiteFix>& fixes = known ? known->fixes : found;
  std::vector<std::uint16_t> mended;
  // Copies the description of the mosaic, not its samples; data is redirected to the mended copy
  // only when there is something to mend. The caller's samples stay untouched.
  image_utils::Mosaic corrected = mosaic;
  if (!fixes.empty()) {
    mended.resize(static_cast<std::size_t>(mosaic.width) * mosaic.height);
    // Copied row by row because the source stride may exceed the width. The copy is packed, so its
    // stride becomes the width, counted in samples.
    for (int y = 0; y < mosaic.height; ++y)
      std::memcpy(mended.data() + static_cast<std::size_t>(y) * mosaic.width,
                  mosaic.data + static_cast<std::ptrdiff_t>(y) * mosaic.stride,
                  static_cast<std::size_t>(mosaic.width) * sizeof(std::uint16_t));
    // In the packed copy, row 2, column 5 of a mosaic 100 wide is sample 205.
    for (const SiteFix& f : fixes) mended[f.row * mosaic.width + f.col] = f.value;
    corrected.data = mended.data();
    corrected.stride = mosaic.width;
  }
  image_utils::DevelopOptions o;
  o.applyIsp = false;
  o.threads = threads;
  // Reads from corrected, which may point into mended, so mended has to stay alive until the rows
  // are done.
  image_utils::DevelopedRows rows(corrected, o);
  const image_utils::RgbImage img = rows.image();
  Image out;
  out.width = mosaic.width;
  out.height = mosaic.height;
  out.channels = 3;
  // Counts the sites mended in this reading, including those taken over from an earlier one.
  out.correctedSites = static_cast<int>(fixes.size());
  const std::size_t n = static_cast<std::size_t>(out.width) * 3;
  out.pixels.resize(n * static_cast<std::size_t>(out.height));
  constexpr float k = 1.0f / 65535.0f;
  for (int y = 0; y < out.height; ++y) {
    const std::uint16_t* src = img.row(y);
    float* dst = out.pixels.data() + n * static_cast<std::size_t>(y);
    for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<float>(src[i]) * k;
  }
  return out;
}

// Returning nonzero tells libtiff that the message is handled, so its global handlers print
// nothing.
int tiffQuiet(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

// Opens with handlers bound to this one handle, leaving libtiff's process-wide handlers as they
// are. Returns null on failure; otherwise the caller owns the handle and must close it.
TIFF* openTiff(const fs::path& path, const char* mode) {
  TIFFOpenOptions* o = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(o, tiffQuiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(o, tiffQuiet, nullptr);
  TIFF* t = TIFFOpenExt(path.c_str(), mode, o);
  TIFFOpenOptionsFree(o);
  return t;
}

// The exposure in a TIFF-based file's EXIF directory (DNGs from cameras carry one), in
// seconds; 0 when it has none.
double exifExposure(const fs::path& path) {
  TIFF* t = openTiff(path, "r");
  if (!t) return 0;
  std::unique_ptr<TIFF, void (*)(TIFF*)> guard(t, TIFFClose);
  toff_t exif = 0;
  // Reading the EXIF directory makes it the handle's current one, so the TIFFGetField calls below
  // look up EXIF tags instead of image tags.
  if (!TIFFGetField(t, TIFFTAG_EXIFIFD, &exif) || !TIFFReadEXIFDirectory(t, exif)) return 0;
  // A rational that libtiff hands out as float or double, by its build.
  const TIFFField* field = TIFFFieldWithTag(t, EXIFTAG_EXPOSURETIME);
  if (!field) return 0;
  double seconds = 0;
  // TIFFGetField writes through an untyped pointer, so the variable must have exactly the size
  // libtiff will store: 8 bytes go to a double, otherwise a float is passed.
  if (TIFFFieldSetGetSize(field) == 8) {
    if (!TIFFGetField(t, EXIFTAG_EXPOSURETIME, &seconds)) return 0;
  } else {
    float f = 0;
    if (!TIFFGetField(t, EXIFTAG_EXPOSURETIME, &f)) return 0;
    seconds = f;
  }
  // Rejects NaN, infinity, zero and negative values, leaving 0 as the one sign for an unknown
  // exposure.
  return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

// Decodes a strip-based TIFF line by line into interleaved floats. Integer samples are divided by
// their type's maximum; float samples are taken over unscaled.
Image readTiff(const fs::path& path) {
  TIFF* t = openTiff(path, "r");
  if (!t) throw Failure{FrameIssue::unreadable, kCut};
  std::unique_ptr<TIFF, void (*)(TIFF*)> guard(t, TIFFClose);
  std::uint32_t w = 0, h = 0;
  std::uint16_t bits = 0, spp = 1, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &format);
  // The size limit keeps width and height well inside int, and tiled files are refused because
  // scanline reading works on strips alone.
  const bool ok = w > 0 && h > 0 && w <= 65535 && h <= 65535 && !TIFFIsTiled(t) &&
                  (spp == 1 || spp == 3 || spp == 4) &&
                  ((format == SAMPLEFORMAT_UINT && (bits == 8 || bits == 16)) ||
                   (format == SAMPLEFORMAT_IEEEFP && bits == 32));
  if (!ok)
    throw Failure{FrameIssue::unsupported,
                  "it is a TIFF picture of a kind this program does not stack (8 or 16-bit "
                  "grey or RGB in strips, or 32-bit float)"};
  Image out;
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  // A fourth sample per pixel is dropped: four samples still give three channels.
  out.channels = spp == 1 ? 1 : 3;
  out.pixels.resize(static_cast<std::size_t>(w) * h * out.channels);
  std::vector<std::uint8_t> line(static_cast<std::size_t>(TIFFScanlineSize(t)));
  // Interleaved files are read in one pass with spp samples between pixels, separate planes in one
  // pass per plane with neighbouring samples. For interleaved RGBA, pixel 10's blue is sample 10 *
  // 4 + 2 = 42 in the line and goes to 10 * 3 + 2 = 32 in the output row.
  const int planes = planar == PLANARCONFIG_SEPARATE ? spp : 1;
  const int step = planar == PLANARCONFIG_SEPARATE ? 1 : spp;
  for (int plane = 0; plane < planes; ++plane) {
    // Stops before a separate fourth plane, which has no place in the output.
    if (plane >= out.channels) break;
    for (std::uint32_t y = 0; y < h; ++y) {
      if (TIFFReadScanline(t, line.data(), y, static_cast<std::uint16_t>(plane)) < 0)
        throw Failure{FrameIssue::unreadable, kCut};
      float* dst = out.pixels.data() + static_cast<std::size_t>(y) * w * out.channels;
      const int chans = planar == PLANARCONFIG_SEPARATE ? 1 : out.channels;
      for (std::uint32_t x = 0; x < w; ++x)
        for (int c = 0; c < chans; ++c) {
          const std::size_t i = static_cast<std::size_t>(x) * step + c;
          float v;
          if (bits == 8)
            v = line[i] / 255.0f;
          else if (bits == 16)
            v = reinterpret_cast<const std::uint16_t*>(line.data())[i] / 65535.0f;
          else
            v = reinterpret_cast<const float*>(line.data())[i];
          // With one sample per pixel in the line, the plane number selects the output channel;
          // for grey that is 0. Otherwise c does.
          dst[static_cast<std::size_t>(x) * out.channels + (chans == 1 ? plane : c)] = v;
        }
    }
  }
  return out;
}

// Handed to libpng as its error pointer, so that pngFail can find the way back into readPng.
struct PngError {
  std::jmp_buf jump;
};
// libpng requires that its error handler does not return, hence the jump; a C++ exception would
// have to pass through C frames.
void pngFail(png_structp png, png_const_charp) {
  std::longjmp(static_cast<PngError*>(png_get_error_ptr(png))->jump, 1);
}
void pngWarn(png_structp, png_const_charp) {}

// Classic libpng reading (the simplified API would undo an assumed sRGB curve): 8/16-bit grey or
// RGB, alpha dropped, palettes expanded.
Image readPng(const fs::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw Failure{FrameIssue::unreadable, std::strerror(errno)};
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> fileGuard(f, std::fclose);
  PngError err;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &err, pngFail, pngWarn);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Reached when either structure could not be made, as info stays null in both cases. readImage
  // reports the bad_alloc as lack of memory.
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    throw std::bad_alloc();
  }
  // These containers are declared ahead of setjmp so that a jump back does not skip their
  // destructors, and their memory is released normally on the failure path.
  Image out;
  std::vector<std::uint8_t> data;
  std::vector<png_bytep> rows;
  // Set between setjmp and a longjmp back to it.
  volatile bool failed = false;
  volatile int bits = 8, chans = 1;
  if (setjmp(err.jump)) {
    failed = true;
  } else {
    png_init_io(png, f);
    png_read_info(png, info);
    const int type = png_get_color_type(png, info);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
      png_set_expand_gray_1_2_4_to_8(png);
    if (type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
    // PNG stores 16-bit samples high byte first; swapping lets the code below read them as native
    // integers on a little-endian machine.
    if (png_get_bit_depth(png, info) == 16) png_set_swap(png);
    // Has to follow the transformation requests: from here on the depth, channel count and row
    // size describe the transformed rows, which is what the buffers must be sized for.
    png_read_update_info(png, info);
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    bits = png_get_bit_depth(png, info);
    chans = png_get_channels(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    data.resize(rowBytes * static_cast<std::size_t>(out.height));
    rows.resize(static_cast<std::size_t>(out.height));
    // libpng wants one pointer per row; these point into a single block, so data must not be
    // resized afterwards.
    for (int y = 0; y < out.height; ++y) rows[y] = data.data() + rowBytes * y;
    png_read_image(png, rows.data());
  }
  // Runs after success and after a jump alike, and before the throw, so the libpng structures are
  // released either way.
  png_destroy_read_struct(&png, &info, nullptr);
  if (failed) throw Failure{FrameIssue::unreadable, kCut};
  out.channels = chans >= 3 ? 3 : 1;
  const std::size_t n = static_cast<std::size_t>(out.width) * out.height;
  out.pixels.resize(n * out.channels);
  for (std::size_t p = 0; p < n; ++p)
    for (int c = 0; c < out.channels; ++c) {
      // Steps by the channel count of the decoded data, not of the output, so a fourth sample
      // would be passed over.
      const std::size_t i = p * chans + c;
      out.pixels[p * out.channels + c] =
          bits == 16 ? reinterpret_cast<const std::uint16_t*>(data.data())[i] / 65535.0f
                     : data[i] / 255.0f;
    }
  return out;
}

std::string fitsMessage(int status) {
  char text[FLEN_STATUS] = {};
  fits_get_errstatus(status, text);
  return text;
}

// Reads the first picture in a FITS file. A single plane with a BAYERPAT key is developed as a
// mosaic; others are turned from separate planes into interleaved pixels, top row first.
Image readFits(const fs::path& path, unsigned threads, SiteFixes* known) {
  fitsfile* f = nullptr;
  int status = 0;
  // The diskfile variant takes the path literally, so brackets in a file name are not parsed as
  // CFITSIO's extended syntax.
  if (fits_open_diskfile(&f, path.c_str(), READONLY, &status))
    throw Failure{FrameIssue::unreadable, kCut};
  std::unique_ptr<fitsfile, void (*)(fitsfile*)> guard(f, [](fitsfile* p) {
    // Closing uses a status of its own, since the reading status may already hold an error when
    // the guard runs.
    int s = 0;
    fits_close_file(p, &s);
  });
  // The first HDU with an image of two or three axes.
  int bitpix = 0, naxis = 0;
  long axes[3] = {0, 0, 1};
  // HDUs count from 1. The loop has no upper bound of its own: moving past the last HDU fails, and
  // that means no picture was found.
  for (int hdu = 1;; ++hdu) {
    int type = 0;
    if (fits_movabs_hdu(f, hdu, &type, &status)) {
      throw Failure{FrameIssue::unsupported, "it is a FITS file without a picture"};
    }
    if (type != IMAGE_HDU) continue;
    // Reset for each candidate, because a two-axis image does not fill in the third length and
    // would inherit an earlier one.
    axes[2] = 1;
    if (fits_get_img_param(f, 3, &bitpix, &naxis, axes, &status))
      throw Failure{FrameIssue::unreadable, kCut};
    if (naxis >= 2) break;
  }
  if (naxis > 3 || (naxis == 3 && axes[2] != 1 && axes[2] != 3) || axes[0] > 65535 ||
      axes[1] > 65535)
    throw Failure{FrameIssue::unsupported, "its FITS picture is neither grey nor RGB"};
  const int w = static_cast<int>(axes[0]), h = static_cast<int>(axes[1]);
  const int planes = static_cast<int>(axes[2]);
  std::vector<float> data(static_cast<std::size_t>(w) * h * planes);
  long first[3] = {1, 1, 1};
  int anyNull = 0;
  float nullValue = 0;
  // A null value of 0 turns off CFITSIO's null checking, so NaN samples arrive as they are. BZERO
  // and BSCALE are already applied to the values delivered.
  if (fits_read_pix(f, TFLOAT, first, static_cast<LONGLONG>(data.size()), &nullValue, data.data(),
                    &anyNull, &status))
    throw Failure{FrameIssue::unreadable, kCut};
  // Integer samples to 0..1 over their type's range (BZERO makes 16 and 32 bits unsigned).
  double zero = 0;
  int s2 = 0;
  if (fits_read_key(f, TDOUBLE, "BZERO", &zero, nullptr, &s2)) zero = 0;
  // Float images keep a scale of 1. For 16 bits with a BZERO of 32768, a stored -32768 arrives as
  // 0 and 32767 as 65535, which 1/65535 maps to 0 and 1.
  float scale = 1;
  if (bitpix == BYTE_IMG) scale = 1.0f / 255.0f;
  if (bitpix == SHORT_IMG) scale = zero > 0 ? 1.0f / 65535.0f : 1.0f / 32767.0f;
  if (bitpix == LONG_IMG)
    scale = static_cast<float>(zero > 0 ? 1.0 / 4294967295.0 : 1.0 / 2147483647.0);
  char order[FLEN_VALUE] = {};
  s2 = 0;
  // Without the key, or with other text in it, the first stored row is taken as the bottom of the
  // picture.
  const bool topDown = !fits_read_key(f, TSTRING, "ROWORDER", order, nullptr, &s2) &&
                       std::string(order).find("TOP-DOWN") != std::string::npos;
  Image out;
  out.width = w;
  out.height = h;
  double exposure = 0;
  s2 = 0;
  // EXPOSURE is tried only if EXPTIME cannot be read. The status is cleared in between because
  // CFITSIO calls do nothing when entered with an error status.
  if (!fits_read_key(f, TDOUBLE, "EXPTIME", &exposure, nullptr, &s2) ||
      (s2 = 0, !fits_read_key(f, TDOUBLE, "EXPOSURE", &exposure, nullptr, &s2)))
    out.exposureSeconds = std::max(0.0, exposure);
  char pattern[FLEN_VALUE] = {};
  s2 = 0;
  const bool bayer = planes == 1 && !fits_read_key(f, TSTRING, "BAYERPAT", pattern, nullptr, &s2);
  // Maps an output row, counted from the top, to its stored row: in a bottom-up file 100 rows
  // high, row 0 comes from row 99.
  auto srcRow = [&](int y) { return topDown ? y : h - 1 - y; };
  if (bayer) {
    // A mosaic as the camera saw it: developed like a DNG's (16-bit samples).
    const std::string p(pattern);
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const float v = data[static_cast<std::size_t>(srcRow(y)) * w + x] * scale * 65535.0f;
        // Clamped first, then rounded by adding one half: the largest value becomes 65535.5 and
        // truncates to 65535, so it cannot wrap.
        samples[static_cast<std::size_t>(y) * w + x] =
            static_cast<std::uint16_t>(std::clamp(v, 0.0f, 65535.0f) + 0.5f);
      }
    image_utils::Mosaic m;
    m.width = w;
    m.height = h;
    m.data = samples.data();
    m.stride = w;
    if (p.size() < 4)
      throw Failure{FrameIssue::unsupported, "its Bayer pattern " + p + " is not one we develop"};
    // The letters fill the 2 by 2 pattern row by row: RGGB puts R at [0][0], G at [0][1] and
    // [1][0], and B at [1][1]. Another letter becomes 9, distinct from the three colours, and
    // developMosaic then checks the pattern.
    for (int i = 0; i < 4; ++i) {
      const char c = p[static_cast<std::size_t>(i)];
      m.cfa[i / 2][i % 2] = c == 'R'   ? image_utils::kRed
                            : c == 'G' ? image_utils::kGreen
                            : c == 'B' ? image_utils::kBlue
                                       : 9;
    }
    Image developed = developMosaic(m, threads, known);
    // developMosaic knows nothing of the header, so the exposure is carried over by hand.
    developed.exposureSeconds = out.exposureSeconds;
    return developed;
  }
  out.channels = planes == 3 ? 3 : 1;
  out.pixels.resize(data.size());
  const std::size_t plane = static_cast<std::size_t>(w) * h;
  for (int y = 0; y < h; ++y) {
    const std::size_t from = static_cast<std::size_t>(srcRow(y)) * w;
    float* dst = out.pixels.data() + static_cast<std::size_t>(y) * w * out.channels;
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < out.channels; ++c) {
        // Planes lie one after another in data. With a width of 4 and a height of 2, channel 1 at
        // stored row 1, x = 3 is sample 8 + 4 + 3 = 15.
        const float v = data[c * plane + from + x] * scale;
        // NaN or infinite samples become 0 here, so they do not reach the caller as gaps.
        dst[static_cast<std::size_t>(x) * out.channels + c] = std::isfinite(v) ? v : 0.0f;
      }
  }
  return out;
}

// Has three outcomes: an image, notDng set with an empty image to be ignored, or a thrown Failure
// for a DNG that cannot be used.
Image readDng(const fs::path& path, unsigned threads, bool& notDng, SiteFixes* known) {
  image_utils::DngReader reader;
  const auto status = reader.open(path);
  if (status == image_utils::RawReader::Status::ok) {
    Image img = developMosaic(reader.mosaic(), threads, known);
    img.exposureSeconds = exifExposure(path);
    return img;
  }
  if (reader.reason() == image_utils::reason::kNotDng) {
    notDng = true;
    return {};
  }
  throw Failure{status == image_utils::RawReader::Status::unsupported ? FrameIssue::unsupported
                                                                      : FrameIssue::unreadable,
                reader.reason().empty() ? std::string("the file is damaged") : reader.reason()};
}

}  // namespace

std::optional<Image> readImage(const fs::path& path, unsigned threads, FrameIssue& issue,
                               std::string& reason) {
  return readImage(path, threads, issue, reason, nullptr);
}

// On success issue and reason are left untouched; on failure both are set and the result is empty.
// The pointer known may be null, and matters just for mosaics.
std::optional<Image> readImage(const fs::path& path, unsigned threads, FrameIssue& issue,
                               std::string& reason, SiteFixes* known) {
  try {
    switch (sniff(path)) {
      case Kind::missing:
        throw Failure{FrameIssue::unreadable, "the file cannot be opened"};
      case Kind::empty:
        throw Failure{FrameIssue::unreadable, "the file is empty"};
      case Kind::other:
        throw Failure{FrameIssue::unreadable,
                      "it is not a picture this program stacks (DNG, TIFF, PNG or FITS)"};
      case Kind::png:
        return readPng(path);
      case Kind::fits:
        return readFits(path, threads, known);
      case Kind::tiff: {
        bool notDng = false;
        // DNG is tried first because a DNG also opens as a plain TIFF. Only the notDng answer
        // leads on to readTiff; a damaged or unsupported DNG throws, and no other picture in it is
        // stacked instead.
        Image img = readDng(path, threads, notDng, known);
        if (!notDng) return img;
        img = readTiff(path);
        img.exposureSeconds = exifExposure(path);
        return img;
      }
    }
  } catch (const Failure& f) {
    issue = f.issue;
    reason = f.reason;
  } catch (const std::bad_alloc&) {
    issue = FrameIssue::unreadable;
    reason = "there is not enough memory to read it";
  }
  return std::nullopt;
}

// The callback must have closed the temporary file before it returns true, as the rename follows
// at once.
bool writeReplacing(const fs::path& path, std::string& error,
                    const std::function<bool(const fs::path& tmp)>& write) {
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    error = "the folder " + folder.string() + " does not exist";
    return false;
  }
  fs::path tmp = path;
  // Appended to the whole name: m31.fits becomes m31.fits.part. Staying in the same folder keeps
  // the rename within one file system.
  tmp += ".part";
  // Clears a leftover from an interrupted run; writeFits depends on this, since creating a FITS
  // file fails when the name exists.
  fs::remove(tmp, ec);
  if (!write(tmp)) {
    // A message set by the callback is kept. Text already in error on entry would also be kept, so
    // callers should pass it empty.
    if (error.empty()) error = "the folder " + folder.string() + " cannot be written";
    fs::remove(tmp, ec);
    return false;
  }
  fs::rename(tmp, path, ec);
  if (ec) {
    // The message is built before the removal below, which overwrites ec.
    error = path.string() + " cannot be written (" + ec.message() + ")";
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

// Swaps a FITS extension in either case for .tif and otherwise appends it: m31.FITS gives m31.tif,
// while m31.v2 gives m31.v2.tif.
fs::path tiffBeside(const fs::path& fits) {
  std::string ext = fits.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  fs::path out = fits;
  if (ext == ".fits" || ext == ".fit" || ext == ".fts")
    out.replace_extension(".tif");
  else
    out += ".tif";
  return out;
}

bool writeFits(const fs::path& path, const StackResult& r, std::string& error) {
  if (r.pixels.empty()) {
    error = "there is no stack to write";
    return false;
  }
  return writeReplacing(path, error, [&](const fs::path& tmp) {
    fitsfile* f = nullptr;
    // One status runs through the calls below. After a first error CFITSIO's later calls return
    // without working, so a single check after closing covers them.
    int status = 0;
    // "!" would overwrite; the temporary name was removed before.
    if (fits_create_diskfile(&f, tmp.c_str(), &status)) {
      error = "the folder cannot be written (" + fitsMessage(status) + ")";
      return false;
    }
    long axes[3] = {r.width, r.height, r.channels};
    fits_create_img(f, FLOAT_IMG, r.channels == 3 ? 3 : 2, axes, &status);
    int n = r.framesUsed;
    fits_update_key(f, TINT, "NCOMBINE", &n, "frames combined", &status);
    if (r.totalExposureSeconds > 0) {
      double e = r.totalExposureSeconds;
      fits_update_key(f, TDOUBLE, "EXPTIME", &e, "[s] total exposure of the frames combined",
                      &status);
      fits_update_key(f, TDOUBLE, "LIVETIME", &e, "[s] total exposure", &status);
    }
    const std::string software = std::string("Telvane ") + TELVANE_VERSION_TEXT;
    fits_update_key(f, TSTRING, "SOFTWARE", const_cast<char*>(software.c_str()), "stacked by",
                    &status);
    fits_update_key(f, TSTRING, "CREATOR", const_cast<char*>(software.c_str()), nullptr, &status);
    fits_write_date(f, &status);
    // Has to agree with the row order written below; readFits relies on this key to turn the
    // picture the right way up again.
    char rowOrder[] = "BOTTOM-UP";
    fits_update_key(f, TSTRING, "ROWORDER", rowOrder, "first row is the bottom of the picture",
                    &status);
    if (r.referenceIndex && *r.referenceIndex < r.frames.size()) {
      const std::string ref = fileName(r.frames[*r.referenceIndex].file);
      fits_update_key(f, TSTRING, "STACKREF", const_cast<char*>(ref.c_str()), "reference frame",
                      &status);
    }
    std::string reject = r.rejection == Rejection::winsorized ? "winsorized"
                         : r.rejection == Rejection::esd      ? "esd"
                                                              : "none";
    fits_update_key(f, TSTRING, "REJECT", const_cast<char*>(reject.c_str()), "outlier rejection",
                    &status);
    // Planes, rows bottom up.
    std::vector<float> row(static_cast<std::size_t>(r.width));
    for (int c = 0; c < r.channels && !status; ++c)
      for (int y = 0; y < r.height && !status; ++y) {
        // File row 0 takes the last image row: with a height of 100, y = 0 reads row 99.
        const float* src =
            r.pixels.data() + static_cast<std::size_t>(r.height - 1 - y) * r.width * r.channels;
        for (int x = 0; x < r.width; ++x)
          row[x] = src[static_cast<std::size_t>(x) * r.channels + c];
        // FITS pixel coordinates start at 1, in the order x, y, plane.
        long first[3] = {1, y + 1, c + 1};
        fits_write_pix(f, TFLOAT, first, r.width, row.data(), &status);
      }
    // Closed before the status is judged, because buffered data is flushed here and may fail to
    // reach the disk. The file is closed even if an earlier call failed.
    fits_close_file(f, &status);
    if (status) {
      error = "the file cannot be written (" + fitsMessage(status) + ")";
      return false;
    }
    return true;
  });
}

bool writeTiff16(const fs::path& path, const StackResult& r, std::string& error) {
  if (r.pixels.empty()) {
    error = "there is no stack to write";
    return false;
  }
  return writeReplacing(path, error, [&](const fs::path& tmp) {
    TIFF* t = openTiff(tmp, "w");
    // Leaves error unset, so writeReplacing supplies the message about the folder.
    if (!t) return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(r.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(r.height));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(r.channels));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(16));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
                 r.channels == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // Comes after width, samples and depth, from which libtiff works out the default number of
    // rows per strip.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    const std::string software = std::string("Telvane ") + TELVANE_VERSION_TEXT;
    TIFFSetField(t, TIFFTAG_SOFTWARE, software.c_str());
    const std::size_t n = static_cast<std::size_t>(r.width) * r.channels;
    std::vector<std::uint16_t> row(n);
    bool ok = true;
    for (int y = 0; y < r.height && ok; ++y) {
      const float* src = r.pixels.data() + n * y;
      for (std::size_t i = 0; i < n; ++i)
        row[i] = static_cast<std::uint16_t>(std::clamp(src[i], 0.0f, 1.0f) * 65535.0f + 0.5f);
      ok = TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0) >= 0;
    }
    // Closes on both paths, writing out the directory, before writeReplacing renames or removes
    // the file.
    TIFFClose(t);
    return ok;
  });
}

bool writePreviewPng(const fs::path& path, const Preview& p, std::string& error) {
  if (p.rgb.empty()) {
    error = "there is no preview to write";
    return false;
  }
  return writeReplacing(path, error, [&](const fs::path& tmp) {
    // libpng's simplified API expects the structure zeroed, with the version set, before use.
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(p.width);
    img.height = static_cast<png_uint_32>(p.height);
    img.format = PNG_FORMAT_RGB;
    const bool ok =
        png_image_write_to_file(&img, tmp.c_str(), 0, p.rgb.data(), p.width * 3, nullptr);
    png_image_free(&img);
    return ok;
  });
}

}  // namespace stack
