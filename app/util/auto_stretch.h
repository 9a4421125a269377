#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The astronomical auto-stretch of a picture, as astronomy software's "auto stretch" does it
// (PixInsight's screen transfer function, Siril's autostretch): a night picture is dark sky with a
// few bright stars, its faint nebula a few levels above the background. The stretch takes the
// picture's own background (the median) and noise (the median absolute deviation, normalised to
// a standard deviation), clips the shadows at median − 2.8 · noise and bends the midtones so that
// the background lands at a quarter of the range. One set of parameters for all channels
// (linked), so the colours keep their balance. Values are on 0..1.
namespace auto_stretch {

constexpr double kShadowsClip = 2.8;        // in units of the normalised MAD, below the median
constexpr double kTargetBackground = 0.25;  // where the background lands
constexpr double kMadToSigma = 1.4826;      // MAD → standard deviation of normal noise

// The midtones transfer function with balance `m`: 0 → 0, m → 0.5, 1 → 1.
double mtf(double m, double x);

// The background and noise of one channel.
struct ChannelStats {
  double median = 0;
  double mad = 0;  // median absolute deviation (not normalised)
  bool operator==(const ChannelStats&) const = default;
};

// Median and MAD of 8-bit values given as a histogram (value → count), on 0..1. The MAD is at
// least half a level: a flat 8-bit sky has no measurable spread, and a zero would make the
// stretch a step.
ChannelStats statsOf(const std::array<std::uint64_t, 256>& histogram);

struct Params {
  double shadows = 0;     // values at or below become 0
  double midtones = 0.5;  // the balance of mtf; 0.5 with shadows 0 is no change
  bool operator==(const Params&) const = default;
  bool isIdentity() const { return shadows == 0 && midtones == 0.5; }
};

// The linked parameters for the channels' statistics. A picture whose background is already at
// or above the target (a day or moon picture) is left as it is: the stretch only brightens; so is
// one whose sky is clipped to black (median below one level): there is nothing to bring out.
Params paramsFor(const std::vector<ChannelStats>& channels);

// The stretched value of `x`.
double apply(const Params& params, double x);
// The stretch of 8-bit values as a table.
std::array<std::uint8_t, 256> table(const Params& params);

}  // namespace auto_stretch
