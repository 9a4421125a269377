#pragma once

#include "dng_writer.h"
#include "mosaic.h"

#include <optional>
#include <string>

namespace image_utils {

enum class OutputFormat { tiff, png, jpeg, dng };

// The format named by the last extension of `path` (case-insensitive): tif, tiff, png, jpg,
// jpeg, raw, dng. None for any other.
std::optional<OutputFormat> formatForPath(const std::string& path);

// Writes `image` as `format` to a temporary file beside `path` and renames it onto `path` when
// complete; on failure the temporary file is removed and `path` is untouched.
bool writeImageAtomically(const std::string& path, OutputFormat format, const RgbImage& image,
                          const dng::Metadata& meta);

}  // namespace image_utils
