#pragma once

#include "backend.h"
#include "dng_writer.h"

namespace image_utils {

// The LibRaw build's writers: TIFF with libtiff, PNG with libpng, JPEG with libjpeg-turbo, DNG
// with dng_writer (libtiff).
bool writeWithLibraries(const std::filesystem::path& path, OutputFormat format,
                        const RgbImage& image, const dng::Metadata& meta);

}  // namespace image_utils
