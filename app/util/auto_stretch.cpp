#include "util/auto_stretch.h"

#include <algorithm>
#include <cmath>

namespace auto_stretch {

double mtf(double m, double x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  if (m <= 0) return 1;
  if (m >= 1) return 0;
  return (m - 1) * x / ((2 * m - 1) * x - m);
}

namespace {
// The value below which half of `count` values lie (the lower median of an even count).
int medianBin(const std::array<std::uint64_t, 256>& histogram, std::uint64_t count) {
  const std::uint64_t half = (count + 1) / 2;
  std::uint64_t seen = 0;
  for (int v = 0; v < 256; ++v) {
    seen += histogram[size_t(v)];
    if (seen >= half) return v;
  }
  return 255;
}
}  // namespace

ChannelStats statsOf(const std::array<std::uint64_t, 256>& histogram) {
  std::uint64_t count = 0;
  for (std::uint64_t n : histogram) count += n;
  if (count == 0) return {};
  const int median = medianBin(histogram, count);
  std::array<std::uint64_t, 256> deviations{};
  for (int v = 0; v < 256; ++v) deviations[size_t(std::abs(v - median))] += histogram[size_t(v)];
  const int mad = medianBin(deviations, count);
  return {median / 255.0, mad == 0 ? 0.5 / 255.0 : mad / 255.0};
}

Params paramsFor(const std::vector<ChannelStats>& channels) {
  if (channels.empty()) return {};
  double median = 0;
  double shadows = 0;
  for (const ChannelStats& c : channels) {
    median += c.median;
    shadows += c.median - kShadowsClip * kMadToSigma * std::max(c.mad, 0.5 / 255.0);
  }
  median /= double(channels.size());
  // A sky clipped to black holds nothing to bring out: stretching it would only paint the
  // compression's noise.
  if (median < 1 / 255.0) return {};
  shadows = std::clamp(shadows / double(channels.size()), 0.0, 1.0);
  // The background after the shadows are clipped, on the rescaled range.
  const double background = shadows < 1 ? (median - shadows) / (1 - shadows) : 1;
  if (background >= kTargetBackground || median >= kTargetBackground) return {};
  // mtf(m, background) = target has the solution m = mtf(target, background).
  return {shadows, mtf(kTargetBackground, std::max(background, 1e-6))};
}

double apply(const Params& params, double x) {
  if (params.isIdentity()) return std::clamp(x, 0.0, 1.0);
  if (x <= params.shadows) return 0;
  return mtf(params.midtones, (x - params.shadows) / (1 - params.shadows));
}

std::array<std::uint8_t, 256> table(const Params& params) {
  std::array<std::uint8_t, 256> out{};
  for (int v = 0; v < 256; ++v)
    out[size_t(v)] =
        std::uint8_t(std::lround(std::clamp(apply(params, v / 255.0), 0.0, 1.0) * 255));
  return out;
}

}  // namespace auto_stretch
