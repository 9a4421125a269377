#include "backend.h"
#include "develop.h"
#include "image_utils.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <new>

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

// Writes to a temporary file beside `target` and renames it onto `target` when complete; on
// failure the temporary file is removed and `target` is untouched.
bool writeAtomically(const Backend& backend, const fs::path& target, OutputFormat format,
                     const RgbImage& image, const dng::Metadata& meta) {
  if (target.filename().empty()) return false;
  const fs::path temp = temporaryBeside(target);
  bool ok = backend.write(temp, format, image, meta);
  std::error_code ec;
  if (ok) {
    fs::rename(temp, target, ec);
    ok = !ec;
  }
  if (!ok) fs::remove(temp, ec);
  return ok;
}

}  // namespace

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
  if (!in || !out || !*in || !*out) return IMAGE_UTILS_BAD_ARGUMENT;
  try {
    const fs::path input = pathFromUtf8(in);
    const fs::path output = pathFromUtf8(out);
    const std::optional<OutputFormat> format = formatForPath(output);
    if (!format) return IMAGE_UTILS_BAD_ARGUMENT;
    const bool isp = flag != 0;
    // Writing onto the input would replace the RAW picture with its own conversion.
    std::error_code ec;
    if (fs::equivalent(input, output, ec)) return IMAGE_UTILS_BAD_ARGUMENT;

    dng::Metadata meta;
    meta.model = "RAW conversion";
    {
      const std::unique_ptr<RawReader> source = backend.makeReader();
      switch (source->open(input)) {
        case RawReader::Status::ok:
          break;
        case RawReader::Status::cannotRead:
          return IMAGE_UTILS_CANNOT_READ;
        case RawReader::Status::unsupported:
          return IMAGE_UTILS_UNSUPPORTED;
      }
      if (*format == OutputFormat::dng && !isp) {
        // Linear camera RGB: tell RAW editors which colour the camera saw as neutral.
        const auto mul = whiteBalance(source->mosaic());
        float least = mul[0];
        for (float m : mul) least = m < least ? m : least;
        for (int c = 0; c < 3; ++c)
          meta.asShotNeutral[static_cast<std::size_t>(c)] =
              least / mul[static_cast<std::size_t>(c)];
      }
      // The writer takes the rows as the workers make them: the demosaic of the next band
      // overlaps the encoding and writing of the last, and the whole picture is never held.
      DevelopedRows rows(source->mosaic(), DevelopOptions{.applyIsp = isp});
      return writeAtomically(backend, output, *format, rows.image(), meta)
                 ? IMAGE_UTILS_OK
                 : IMAGE_UTILS_CANNOT_WRITE;
    }
  } catch (const std::bad_alloc&) {
    return IMAGE_UTILS_INTERNAL_ERROR;
  } catch (...) {
    return IMAGE_UTILS_INTERNAL_ERROR;
  }
}

}  // namespace image_utils
