#include "backend.h"
#include "develop.h"
#include "file_io.h"
#include "image_utils.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <new>
#include <string>
#include <system_error>

namespace image_utils {
namespace {

namespace fs = std::filesystem;

fs::path temporaryBeside(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  const auto stamp =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::string suffix(1, '.');
  suffix.append(std::to_string(stamp));
  suffix.push_back('-');
  suffix.append(std::to_string(counter++));
  suffix.append(".part");
  fs::path name(u8".");
  name += target.filename();
  name += suffix;
  return target.parent_path() / name;
}

thread_local std::string lastReason;

int failWith(int code, std::string why) {
  lastReason = std::move(why);
  return code;
}

std::string systemMessage(int error) {
  return std::error_code(error, std::generic_category()).message();
}

std::string folderName(const fs::path& target) {
  const fs::path folder = target.parent_path();
  return folder.empty() ? std::string("the current folder") : "the folder " + pathToUtf8(folder);
}

// Whether a new file can be made beside `target` (a probe made and removed at once), so a
// folder that is missing or closed to writing is named before the picture is developed.
bool canWriteBeside(const fs::path& target, std::string& why) {
  std::error_code ec;
  const fs::path folder = target.parent_path().empty() ? fs::path(u8".") : target.parent_path();
  if (!fs::is_directory(folder, ec)) {
    why = fs::exists(folder, ec) ? pathToUtf8(folder) + " is not a folder"
                                 : folderName(target) + " does not exist";
    return false;
  }
  const fs::path probe = temporaryBeside(target);
  errno = 0;
  if (!openFile(probe, "wb")) {
    why = folderName(target) + " cannot be written (" + systemMessage(errno ? errno : EACCES) + ")";
    return false;
  }
  fs::remove(probe, ec);
  return true;
}

// The largest picture each format holds: classic TIFF ends at 4 GB, JPEG at 65500 pixels a side
// (libjpeg's limit; the portable build keeps to it too so both builds agree).
bool fitsFormat(OutputFormat format, int width, int height, std::string& why) {
  const auto size = std::to_string(width) + " x " + std::to_string(height);
  switch (format) {
    case OutputFormat::tiff:
    case OutputFormat::dng:
      if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 6 + 65536 >
          4294967295ull) {
        why = "the picture (" + size + ") is too large for a " +
              (format == OutputFormat::dng ? "DNG" : "TIFF") + " file (over 4 GB)";
        return false;
      }
      return true;
    case OutputFormat::jpeg:
      if (width > 65500 || height > 65500) {
        why =
            "the picture (" + size + ") is too large for a JPEG file (at most 65500 pixels a side)";
        return false;
      }
      return true;
    case OutputFormat::png:
      return true;
  }
  return true;
}

// Writes to a temporary file beside `target` and renames it onto `target` when complete; on
// failure the temporary file is removed, `target` is untouched and `why` says what went wrong.
bool writeAtomically(const Backend& backend, const fs::path& target, OutputFormat format,
                     const RgbImage& image, const dng::Metadata& meta, std::string& why) {
  if (target.filename().empty()) {
    why = "the output path names no file";
    return false;
  }
  const fs::path temp = temporaryBeside(target);
  errno = 0;
  bool ok = backend.write(temp, format, image, meta);
  const int error = errno;
  std::error_code ec;
  if (!ok) {
    why = "writing " + pathToUtf8(target.filename()) + " failed" +
          (error ? " (" + systemMessage(error) + ")" : std::string());
  } else {
    fs::rename(temp, target, ec);
    ok = !ec;
    if (!ok) why = "the finished file could not take its name (" + ec.message() + ")";
  }
  if (!ok) fs::remove(temp, ec);
  return ok;
}

}  // namespace

const char* lastFailure() {
  return lastReason.c_str();
}

std::string pathToUtf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path pathFromUtf8(const std::string& utf8) {
  std::u8string text(utf8.size(), u8'\0');
  std::transform(utf8.begin(), utf8.end(), text.begin(),
                 [](char c) { return static_cast<char8_t>(c); });
  return fs::path(text);
}

std::optional<OutputFormat> formatForPath(const fs::path& path) {
  const std::u8string wide = path.extension().u8string();
  if (wide.size() < 2 || wide.size() > 8) return std::nullopt;
  std::string ext;
  for (std::size_t i = 1; i < wide.size(); ++i)
    ext.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(wide[i]))));
  if (ext == "tif" || ext == "tiff") return OutputFormat::tiff;
  if (ext == "png") return OutputFormat::png;
  if (ext == "jpg" || ext == "jpeg") return OutputFormat::jpeg;
  if (ext == "raw" || ext == "dng") return OutputFormat::dng;
  return std::nullopt;
}

int convert(const Backend& backend, const char* in, const char* out, int flag) {
  lastReason.clear();
  if (!in || !out || !*in || !*out)
    return failWith(IMAGE_UTILS_BAD_ARGUMENT, "no input or no output path was given");
  try {
    const fs::path input = pathFromUtf8(in);
    const fs::path output = pathFromUtf8(out);
    const std::optional<OutputFormat> format = formatForPath(output);
    if (!format)
      return failWith(IMAGE_UTILS_BAD_ARGUMENT,
                      "the output name ends in no known format (tif, tiff, png, jpg, jpeg, raw, "
                      "dng)");
    const bool isp = flag != 0;
    // Writing onto the input would replace the RAW picture with its own conversion.
    std::error_code ec;
    if (fs::equivalent(input, output, ec))
      return failWith(IMAGE_UTILS_BAD_ARGUMENT, "the output would replace the input itself");

    dng::Metadata meta;
    meta.model = "RAW conversion";
    {
      const std::unique_ptr<RawReader> source = backend.makeReader();
      switch (source->open(input)) {
        case RawReader::Status::ok:
          break;
        case RawReader::Status::cannotRead:
          return failWith(IMAGE_UTILS_CANNOT_READ,
                          source->reason().empty() ? reason::kNotRaw : source->reason());
        case RawReader::Status::unsupported:
          return failWith(IMAGE_UTILS_UNSUPPORTED,
                          source->reason().empty() ? reason::kLayout : source->reason());
      }
      const Mosaic& mosaic = source->mosaic();
      std::string why;
      if (!fitsFormat(*format, mosaic.width, mosaic.height, why) || !canWriteBeside(output, why))
        return failWith(IMAGE_UTILS_CANNOT_WRITE, why);
      if (*format == OutputFormat::dng && !isp) {
        // Linear camera RGB: tell RAW editors which colour the camera saw as neutral.
        const auto mul = whiteBalance(mosaic);
        float least = mul[0];
        for (float m : mul) least = m < least ? m : least;
        for (int c = 0; c < 3; ++c)
          meta.asShotNeutral[static_cast<std::size_t>(c)] =
              least / mul[static_cast<std::size_t>(c)];
      }
      // The writer takes the rows as the workers make them: the demosaic of the next band
      // overlaps the encoding and writing of the last, and the whole picture is never held.
      DevelopedRows rows(mosaic, DevelopOptions{.applyIsp = isp});
      return writeAtomically(backend, output, *format, rows.image(), meta, why)
                 ? IMAGE_UTILS_OK
                 : failWith(IMAGE_UTILS_CANNOT_WRITE, why);
    }
  } catch (const std::bad_alloc&) {
    return failWith(IMAGE_UTILS_INTERNAL_ERROR, "there is not enough memory for the picture");
  } catch (const std::exception& e) {
    return failWith(IMAGE_UTILS_INTERNAL_ERROR, std::string("an unexpected error: ") + e.what());
  } catch (...) {
    return failWith(IMAGE_UTILS_INTERNAL_ERROR, "an unexpected error");
  }
}

}  // namespace image_utils
