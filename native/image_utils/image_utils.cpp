#include "image_utils.h"

#include "develop.h"
#include "image_writers.h"
#include "raw_source.h"

#include <filesystem>
#include <new>

using namespace image_utils;

extern "C" IMAGE_UTILS_EXPORT int demosaic_start(const char* in, const char* out, int flag) {
  if (!in || !out || !*in || !*out) return IMAGE_UTILS_BAD_ARGUMENT;
  try {
    const std::optional<OutputFormat> format = formatForPath(out);
    if (!format) return IMAGE_UTILS_BAD_ARGUMENT;
    const bool isp = flag != 0;
    // Writing onto the input would replace the RAW picture with its own conversion.
    std::error_code ec;
    if (std::filesystem::equivalent(in, out, ec)) return IMAGE_UTILS_BAD_ARGUMENT;

    RgbImage image;
    dng::Metadata meta;
    meta.model = "RAW conversion";
    {
      RawSource source;
      switch (source.open(in)) {
        case RawSource::Status::ok:
          break;
        case RawSource::Status::cannotRead:
          return IMAGE_UTILS_CANNOT_READ;
        case RawSource::Status::unsupported:
          return IMAGE_UTILS_UNSUPPORTED;
      }
      if (*format == OutputFormat::dng && !isp) {
        // Linear camera RGB: tell RAW editors which colour the camera saw as neutral.
        const auto mul = whiteBalance(source.mosaic());
        float least = mul[0];
        for (float m : mul) least = m < least ? m : least;
        for (int c = 0; c < 3; ++c)
          meta.asShotNeutral[static_cast<std::size_t>(c)] =
              least / mul[static_cast<std::size_t>(c)];
      }
      develop(source.mosaic(), DevelopOptions{.applyIsp = isp}, image);
    }  // the RAW buffers go before the file is written
    return writeImageAtomically(out, *format, image, meta) ? IMAGE_UTILS_OK
                                                           : IMAGE_UTILS_CANNOT_WRITE;
  } catch (const std::bad_alloc&) {
    return IMAGE_UTILS_INTERNAL_ERROR;
  } catch (...) {
    return IMAGE_UTILS_INTERNAL_ERROR;
  }
}
