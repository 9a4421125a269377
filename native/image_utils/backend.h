#pragma once

#include "dng_tags.h"
#include "mosaic.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// What differs between the library's two builds: how a RAW file is read into a mosaic and how
// the result is written. Everything between (white balance, demosaic, gamma, tiling) and the
// entry's rules (arguments, the temporary name and the rename) are shared.
//   - libraw_backend.cpp: LibRaw opens and unpacks; libtiff, libpng and libjpeg-turbo write
//     (libtelvane_image_utils.so).
//   - portable_backend.cpp: our own DNG reader and TIFF/DNG/PNG writers, zlib for PNG's deflate
//     and stb_image_write for JPEG (image_utils_w_x64.dll, cross-compiled with MinGW, where
//     none of the former libraries exist; also built here for the tests).
namespace image_utils {

enum class OutputFormat { tiff, png, jpeg, dng };

// Why a file was refused, in words that complete "IMG_0001.dng could not be converted: ".
namespace reason {
inline constexpr char kEmpty[] = "the file is empty";
inline constexpr char kNotDng[] = "it is not a DNG picture";
inline constexpr char kNotRaw[] = "it is not a RAW picture this build reads";
inline constexpr char kDamaged[] = "the file is damaged";
inline constexpr char kCutShort[] = "the file is cut short";
inline constexpr char kNotBayer[] = "its RAW data is not a Bayer mosaic of red, green and blue";
inline constexpr char kLayout[] = "its RAW data is stored in a way this build does not read";
}  // namespace reason

// A RAW file opened for reading; `mosaic()` is valid while the reader lives.
class RawReader {
 public:
  enum class Status { ok, cannotRead, unsupported };

  virtual ~RawReader() = default;
  // `cannotRead`: not a RAW file this build reads, or a damaged one; `unsupported`: a readable
  // RAW file whose sensor is not a 2 x 2 Bayer mosaic of red, green and blue (or whose data
  // layout this build does not decode).
  virtual Status open(const std::filesystem::path& path) = 0;
  virtual const Mosaic& mosaic() const = 0;
  // Why `open` failed, for a person ("the file is cut short"); empty when the reader has
  // nothing more precise than its Status.
  const std::string& reason() const { return _reason; }

 protected:
  Status fail(Status status, std::string reason) {
    _reason = std::move(reason);
    return status;
  }

 private:
  std::string _reason;
};

struct Backend {
  std::unique_ptr<RawReader> (*makeReader)() = nullptr;
  // Writes `image` as `format` to `path` (a new file); false when it fails.
  bool (*write)(const std::filesystem::path& path, OutputFormat format, const RgbImage& image,
                const dng::Metadata& meta) = nullptr;
};

const Backend& libRawBackend();
const Backend& portableBackend();

// The entry's work with the given backend (demosaic_start's contract, image_utils.h).
int convert(const Backend& backend, const char* in, const char* out, int flag);
// Why the calling thread's latest convert failed (demosaic_last_error's contract).
const char* lastFailure();

// The format named by the last extension of `path` (case-insensitive): tif, tiff, png, jpg,
// jpeg, raw, dng. None for any other.
std::optional<OutputFormat> formatForPath(const std::filesystem::path& path);

// A UTF-8 path as a filesystem path (on Windows a narrow string would be read in the ANSI code
// page).
std::filesystem::path pathFromUtf8(const std::string& utf8);
std::string pathToUtf8(const std::filesystem::path& path);

}  // namespace image_utils
