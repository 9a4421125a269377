#pragma once

#include <array>
#include <cstdint>
#include <string>

// What every DNG written here says, whichever TIFF writer writes it (libtiff in dng_writer.cpp,
// our own in tiff_writer.cpp): the same tags with the same values.
namespace dng {

struct Metadata {
  std::string make = "Telvane";
  std::string model = "Telvane Simulator";
  // The white balance the camera chose, as the neutral colour in camera RGB (1/multiplier).
  std::array<float, 3> asShotNeutral{1, 1, 1};
  bool hasAsShotNeutral = true;
};

inline constexpr char kSoftware[] = "Telvane";
inline constexpr std::uint8_t kVersion[4] = {1, 4, 0, 0};
inline constexpr std::uint8_t kBackwardVersion[4] = {1, 1, 0, 0};
inline constexpr std::uint16_t kPhotometricCfa = 32803;
inline constexpr std::uint16_t kPhotometricLinearRaw = 34892;
inline constexpr std::uint16_t kIlluminantD65 = 21;
// XYZ (D65) to linear sRGB: camera RGB is declared to have the sRGB primaries, which is what
// the simulator renders and the nearest honest statement for a converted picture.
inline constexpr float kXyzToSrgb[9] = {3.2404542f,  -1.5371385f, -0.4985314f,
                                        -0.9692660f, 1.8760108f,  0.0415560f,
                                        0.0556434f,  -0.2040259f, 1.0572252f};

// UniqueCameraModel: make and model.
inline std::string uniqueCameraModel(const Metadata& meta) {
  return meta.make + " " + meta.model;
}

}  // namespace dng
