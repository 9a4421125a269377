#pragma once

#include "dng_tags.h"

#include <cstdint>
#include <functional>
#include <string>

// DNG files written with libtiff. Shared by the RAW library (its "raw" output) and the
// simulator (its RAW pictures), so both sides write the same well-formed tags.
namespace dng {

// One Bayer mosaic, 16-bit samples, row after row. `pattern` names the colours of the 2 x 2
// sites in reading order, e.g. "RGGB". Returns false (and removes nothing) when it fails.
bool writeBayer(const std::string& path, int width, int height, const std::uint16_t* samples,
                const char pattern[4], std::uint16_t black, std::uint16_t white,
                const Metadata& meta);

// A linear RGB picture: `rowAt(y)` returns row y as interleaved 16-bit R, G, B samples.
bool writeLinearRgb(const std::string& path, int width, int height,
                    const std::function<const std::uint16_t*(int)>& rowAt, const Metadata& meta);

}  // namespace dng
